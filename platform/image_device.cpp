/*
 * Opens a disk image or block device under an exclusive lock and moves bytes between it and
 * memory. device_read_raw takes offsets from the start of the host file, while device_read and
 * device_write take offsets within the volume that device_set_volume has placed. Until that call
 * the volume has no sectors, so the latter two move nothing. Both ask reachable_bytes how far a
 * transfer may go and report in `moved` the bytes done, even when they fail.
 */
#include "platform/image_device.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The number of bytes from `offset`, at most `count`, that lie in sectors
// that may be transferred.
uint64_t reachable_bytes(const ImageDevice& d, uint64_t offset, uint64_t count)
{
    // Without this, offset + count - 1 below would wrap round for offset 0.
    if (count == 0) {
        return 0;
    }
    uint64_t sector_bytes = d.sector_bytes;
    // The limit becomes the smallest of three: the volume's sectors, its byte length, and what the
    // host file holds from `base` on.
    uint64_t limit = static_cast<uint64_t>(d.volume_sectors) * sector_bytes;
    if (d.volume_bytes < limit) {
        limit = d.volume_bytes;
    }
    // Comparing `base` with the host's size first keeps the unsigned subtraction from wrapping.
    if (d.base < d.host_bytes && d.host_bytes - d.base < limit) {
        limit = d.host_bytes - d.base;
    } else if (d.base >= d.host_bytes) {
        limit = 0;
    }
    // Only whole sectors count: a sector cut short by the host fails.
    limit -= limit % sector_bytes;
    if (offset >= limit) {
        return 0;
    }
    uint64_t room = limit - offset;
    if (count > room) {
        count = room;
    }
    uint32_t first = static_cast<uint32_t>(offset / sector_bytes);
    // With 512-byte sectors, offset 700 and count 2,000 touch sectors 1 to 5. If sector 3 is bad,
    // `good` is 2, the good part ends at byte 1,536, and 836 bytes may be moved.
    uint64_t last = (offset + count - 1) / sector_bytes;
    uint32_t good = good_sectors_from(d.bad, first, static_cast<uint32_t>(last - first + 1));
    if (good == last - first + 1) {
        return count;
    }
    uint64_t good_end = (static_cast<uint64_t>(first) + good) * sector_bytes;
    // When the first sector itself is bad, `good_end` is that sector's start, which is not past
    // `offset`, so the result is 0.
    return good_end > offset ? good_end - offset : 0;
}

}  // namespace

// Fills in `device` only on success; each failure after the open closes the descriptor and sets
// `reason`.
bool device_open(const std::string& path, ImageDevice* device, std::string* reason)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        *reason = std::string("cannot open the image: ") + strerror(errno);
        return false;
    }
    bool block = S_ISBLK(st.st_mode);
    // On Linux, O_EXCL without O_CREAT makes opening a block device fail with EBUSY while the
    // system uses it, as when it is mounted.
    int flags = O_CLOEXEC | (block ? O_EXCL : 0);
    int fd = open(path.c_str(), O_RDWR | flags);
    bool writable = fd >= 0;
    // Only a refusal of write access leads to a second, read-only attempt; other errors keep their
    // errno for the message.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = open(path.c_str(), O_RDONLY | flags);
    }
    if (fd < 0) {
        if (errno == EBUSY) {
            *reason = "the device is in use";
        } else {
            *reason = std::string("cannot open the image: ") + strerror(errno);
        }
        return false;
    }
    // Checks the file actually opened, since the path may have come to name another one after the
    // first stat.
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        close(fd);
        *reason = "not a regular file or block device";
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved because close may change errno before the message is made.
        int e = errno;
        close(fd);
        *reason = e == EWOULDBLOCK ? "the image is in use by another program"
                                   : std::string("cannot lock the image: ") + strerror(e);
        return false;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    // st_size does not give a block device's size, so the device is asked, and failing that the
    // end is found by seeking. The moved file position does no harm: pread and pwrite take their
    // own offsets.
    if (S_ISBLK(st.st_mode)) {
        uint64_t bytes = 0;
        if (ioctl(fd, BLKGETSIZE64, &bytes) == 0) {
            size = bytes;
        } else {
            off_t end = lseek(fd, 0, SEEK_END);
            size = end > 0 ? static_cast<uint64_t>(end) : 0;
        }
    }
    device->fd = fd;
    device->writable = writable;
    device->block_device = S_ISBLK(st.st_mode);
    device->host_bytes = size;
    device->base = 0;
    device->volume_bytes = 0;
    device->sector_bytes = 512;
    device->volume_sectors = 0;
    return true;
}

void device_close(ImageDevice* device)
{
    if (device->fd >= 0) {
        flock(device->fd, LOCK_UN);
        close(device->fd);
        device->fd = -1;
    }
}

// Ignores the volume's bounds and the bad-sector list. It stops early at the end of the file or on
// an error, so the caller must compare the result with `count`.
size_t device_read_raw(const ImageDevice& device, uint64_t offset, void* buffer, size_t count)
{
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
        ssize_t n = pread(device.fd, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

void device_set_volume(ImageDevice* device, uint64_t base, uint32_t sector_bytes, uint32_t volume_sectors,
                       uint64_t limit_bytes)
{
    device->base = base;
    device->sector_bytes = sector_bytes;
    device->volume_sectors = volume_sectors;
    uint64_t bytes = static_cast<uint64_t>(volume_sectors) * sector_bytes;
    // A limit of 0 means none. 1,000 sectors of 512 bytes make 512,000 bytes; a limit of 300,000
    // shortens that, one of 600,000 does not.
    device->volume_bytes = (limit_bytes != 0 && limit_bytes < bytes) ? limit_bytes : bytes;
}

DeviceResult device_read(const ImageDevice& d, uint64_t offset, void* buffer, uint64_t count, uint64_t* moved)
{
    uint64_t allowed = reachable_bytes(d, offset, count);
    uint64_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < allowed) {
        ssize_t n = pread(d.fd, out + done, allowed - done, static_cast<off_t>(d.base + offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Reading 0 bytes inside the allowed range means the file ended sooner than its recorded
        // size, and counts as an I/O error.
        if (n <= 0) {
            *moved = done;
            return DEVICE_IO;
        }
        done += static_cast<uint64_t>(n);
    }
    *moved = done;
    // A request that was cut short gives DEVICE_BAD_SECTOR, whether a bad sector or the end of the
    // volume cut it; the bytes before that point have been read.
    return done == count ? DEVICE_OK : DEVICE_BAD_SECTOR;
}

DeviceResult device_write(const ImageDevice& d, uint64_t offset, const void* buffer, uint64_t count,
                          uint64_t* moved)
{
    *moved = 0;
    // Comes before the range check, so a read-only device answers DEVICE_PROTECTED even for an
    // offset outside the volume.
    if (!d.writable) {
        return count == 0 ? DEVICE_OK : DEVICE_PROTECTED;
    }
    uint64_t allowed = reachable_bytes(d, offset, count);
    uint64_t done = 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (done < allowed) {
        ssize_t n = pwrite(d.fd, in + done, allowed - done, static_cast<off_t>(d.base + offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            *moved = done;
            return DEVICE_IO;
        }
        done += static_cast<uint64_t>(n);
    }
    *moved = done;
    return done == count ? DEVICE_OK : DEVICE_BAD_SECTOR;
}

void device_sync(const ImageDevice& device)
{
    // A device opened read-only is skipped, as device_write never changes it.
    if (device.fd >= 0 && device.writable) {
        fdatasync(device.fd);
    }
}
