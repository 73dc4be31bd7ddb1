/*
 * Gives drives locked access to host files and moves bytes between buffers and a volume's sectors.
 * A process-wide table holds one entry for each host file in use, with the locked descriptor, a
 * user count and the claimed byte ranges; a device refers to its entry by index. The calls go in
 * order: device_open, raw reads to find the volume, device_set_volume, device_claim, then
 * transfers, and device_close undoes the hold. Reads and writes share one loop, which first cuts
 * the request down to the sectors that may be reached.
 */
#include "fat/image_device.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The host files this run holds: each is opened and locked once; every
// drive on it works through a duplicate of that descriptor.
struct HeldImage {
    dev_t dev = 0;
    ino_t ino = 0;
    // The table's own duplicate, apart from the drives' descriptors, so that the lock outlasts
    // whichever drive opened the file first.
    int fd = -1;
    bool writable = false;
    // Zero marks the slot as free for add_held to use again.
    int users = 0;
    std::vector<std::pair<uint64_t, uint64_t>> volumes;  // claimed [begin, end)
};

// Never destroyed: the drive table is a static too, and its drives close
// their devices when it goes, which may be after this would have gone (a
// program that ends with exit()).
std::vector<HeldImage>& held_images() {
    static auto* images = new std::vector<HeldImage>;
    return *images;
}

// Looks the file up by device and inode, so two paths or hard links to one file find the same
// entry. Free slots are passed over by their user count.
int find_held(dev_t dev, ino_t ino) {
    std::vector<HeldImage>& images = held_images();
    for (size_t i = 0; i < images.size(); i++) {
        if (images[i].users > 0 && images[i].dev == dev && images[i].ino == ino) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Fills a free slot before growing the table. Entries are not moved or erased, because open
// devices keep their index in `held`; a reference into the table, however, may dangle after
// push_back.
int add_held(dev_t dev, ino_t ino, int fd, bool writable) {
    std::vector<HeldImage>& images = held_images();
    for (size_t i = 0; i < images.size(); i++) {
        if (images[i].users == 0) {
            images[i] = HeldImage{dev, ino, fd, writable, 1, {}};
            return static_cast<int>(i);
        }
    }
    images.push_back(HeldImage{dev, ino, fd, writable, 1, {}});
    return static_cast<int>(images.size() - 1);
}

// The number of bytes from `offset`, at most `count`, that lie in sectors
// that may be transferred.
uint64_t reachable_bytes(const ImageDevice& d, uint64_t offset, uint64_t count) {
    if (count == 0) {
        return 0;
    }
    uint64_t sector_bytes = d.sector_bytes;
    // The limit is the smallest of the volume's nominal size, its bounded size and what the host
    // file holds past `base`.
    uint64_t limit = static_cast<uint64_t>(d.volume_sectors) * sector_bytes;
    if (d.volume_bytes < limit) {
        limit = d.volume_bytes;
    }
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
    // The last byte decides the last sector, hence the minus one; count is above zero here, so it
    // cannot wrap.
    uint64_t last = (offset + count - 1) / sector_bytes;
    uint32_t good = good_sectors_from(d.bad, first, static_cast<uint32_t>(last - first + 1));
    if (good == last - first + 1) {
        return count;
    }
    // Example: 1500 bytes at offset 100 touch sectors 0 to 3. If good_sectors_from gives 2, the
    // good part ends at byte 1024 and 924 bytes may move.
    uint64_t good_end = (static_cast<uint64_t>(first) + good) * sector_bytes;
    // When the very first sector is bad, good_end lies at or before the offset, and the
    // subtraction would wrap without this test.
    return good_end > offset ? good_end - offset : 0;
}

}  // namespace

// Fills `device` without closing what it held, so it must be handed a closed or fresh one. A file
// already in the table is duplicated from there, since opening it anew and locking it would
// collide with the run's own lock.
bool device_open(const std::string& path, ImageDevice* device, std::string* reason) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        *reason = std::string("cannot open the image: ") + strerror(errno);
        return false;
    }
    int held = find_held(st.st_dev, st.st_ino);
    int fd = -1;
    bool writable = false;
    if (held >= 0) {
        fd = fcntl(held_images()[held].fd, F_DUPFD_CLOEXEC, 0);
        writable = held_images()[held].writable;
        if (fd < 0) {
            *reason = std::string("cannot open the image: ") + strerror(errno);
            return false;
        }
    } else {
        bool block = S_ISBLK(st.st_mode);
        // On Linux, O_EXCL without O_CREAT makes the open of a block device fail with EBUSY while
        // it is mounted or otherwise held exclusively.
        int flags = O_CLOEXEC | (block ? O_EXCL : 0);
        fd = open(path.c_str(), O_RDWR | flags);
        writable = fd >= 0;
        // Just the errors that speak of missing write permission lead to a second, read-only try;
        // others, such as a missing file or a busy device, are reported as they are.
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            fd = open(path.c_str(), O_RDONLY | flags);
        }
        if (fd < 0) {
            *reason = errno == EBUSY ? std::string("the device is in use")
                                     : std::string("cannot open the image: ") + strerror(errno);
            return false;
        }
        // The path may name something else by now than at the stat above, so the opened file
        // itself is examined, and its identity and size are used from here on.
        if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
            close(fd);
            *reason = "not a regular file or block device";
            return false;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Saved first, because close may change errno before the reason is composed.
            int e = errno;
            close(fd);
            *reason = e == EWOULDBLOCK ? "the image is in use by another program"
                                       : std::string("cannot lock the image: ") + strerror(e);
            return false;
        }
        // A flock lock belongs to the open file description, which duplicates share: closing one
        // of the two descriptors does not drop it.
        int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0) {
            close(fd);
            *reason = std::string("cannot open the image: ") + strerror(errno);
            return false;
        }
        held = add_held(st.st_dev, st.st_ino, own, writable);
        // add_held counts one user already; back to zero, so that the increment below serves both
        // the new and the shared case and gives 1 here.
        held_images()[held].users = 0;
    }
    held_images()[held].users++;

    uint64_t size = static_cast<uint64_t>(st.st_size);
    uint32_t sector_bytes = 512;
    if (S_ISBLK(st.st_mode)) {
        uint64_t bytes = 0;
        if (ioctl(fd, BLKGETSIZE64, &bytes) == 0) {
            size = bytes;
        } else {
            // Moving the file position does no harm to other drives on this description, as pread
            // and pwrite carry their own offsets.
            off_t end = lseek(fd, 0, SEEK_END);
            size = end > 0 ? static_cast<uint64_t>(end) : 0;
        }
        int logical = 0;
        // An answer outside 512 to 65536 is ignored and the size stays 512.
        if (ioctl(fd, BLKSSZGET, &logical) == 0 && logical >= 512 && logical <= 65536) {
            sector_bytes = static_cast<uint32_t>(logical);
        }
    }
    device->fd = fd;
    device->held = held;
    device->writable = writable;
    device->block_device = S_ISBLK(st.st_mode);
    device->host_bytes = size;
    device->host_sector_bytes = sector_bytes;
    device->base = 0;
    device->volume_bytes = 0;
    device->sector_bytes = 512;
    // With no sectors yet, device_read and device_write reach nothing until device_set_volume has
    // run; device_read_raw works at once.
    device->volume_sectors = 0;
    return true;
}

// Needs the final base and volume_bytes, so device_set_volume comes first and the base must not
// change afterwards: device_close finds the claim by it.
bool device_claim(ImageDevice* device, std::string* reason) {
    HeldImage& image = held_images()[device->held];
    uint64_t begin = device->base;
    uint64_t end = device->base + device->volume_bytes;
    for (const auto& v : image.volumes) {
        // The ranges are half-open, so neighbouring partitions pass: [0, 1000) and [1000, 2000) do
        // not overlap, as 1000 < 1000 is false.
        if (begin < v.second && v.first < end) {
            *reason = "the volume is already a drive of this run";
            return false;
        }
    }
    image.volumes.emplace_back(begin, end);
    device->claimed = true;
    return true;
}

// Moving the plain integers only copies them. The source has to be reset, or its destructor would
// close the descriptor and give up the claim that now belong here.
ImageDevice::ImageDevice(ImageDevice&& other) noexcept : ImageDeviceState(std::move(other)) {
    other.fd = -1;
    other.held = -1;
    other.claimed = false;
}

ImageDevice& ImageDevice::operator=(ImageDevice&& other) noexcept {
    if (this != &other) {
        // What this device held is released first; overwriting the fields would leak its
        // descriptor and leave its user counted in the table.
        device_close(this);
        static_cast<ImageDeviceState&>(*this) = std::move(static_cast<ImageDeviceState&>(other));
        other.fd = -1;
        other.held = -1;
        other.claimed = false;
    }
    return *this;
}

ImageDevice::~ImageDevice() { device_close(this); }

void device_close(ImageDevice* device) {
    // The descriptor also serves as the mark of an open device, which makes a second close and the
    // closing of a moved-from device do nothing.
    if (device->fd < 0) {
        return;
    }
    close(device->fd);
    device->fd = -1;
    if (device->held < 0) {
        return;
    }
    HeldImage& image = held_images()[device->held];
    for (size_t i = 0; device->claimed && i < image.volumes.size(); i++) {
        // Claims of non-empty volumes on one file do not overlap, so the start alone identifies
        // this one.
        if (image.volumes[i].first == device->base) {
            image.volumes.erase(image.volumes.begin() + static_cast<long>(i));
            break;
        }
    }
    device->claimed = false;
    // Every device that device_open succeeded on counts here, whether or not it went on to claim a
    // volume.
    image.users--;
    if (image.users == 0) {
        // The last drive on the file: the lock goes with the run's descriptor.
        flock(image.fd, LOCK_UN);
        close(image.fd);
        // Resetting the slot in place leaves other devices' indexes valid.
        image = HeldImage{};
    }
    device->held = -1;
}

// Uses neither the volume's base nor its bad sectors. End of file and a host error both just end
// the loop, so the caller has to compare the count with what it asked for.
size_t device_read_raw(const ImageDevice& device, uint64_t offset, void* buffer, size_t count) {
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
                       uint64_t limit_bytes) {
    device->base = base;
    device->sector_bytes = sector_bytes;
    device->volume_sectors = volume_sectors;
    uint64_t bytes = static_cast<uint64_t>(volume_sectors) * sector_bytes;
    // Example: 100 sectors of 512 bytes make 51200; a limit of 40960 wins, a limit of 60000 or 0
    // leaves 51200.
    device->volume_bytes = (limit_bytes != 0 && limit_bytes < bytes) ? limit_bytes : bytes;
}

namespace {

// Moves the reachable part of `count` bytes at `offset` with `transfer`
// (a pread or pwrite of `n` bytes at buffer offset `done`, host offset
// `at`), going on after a short transfer or EINTR.
template <typename Transfer>
DeviceResult transfer_bytes(const ImageDevice& d, uint64_t offset, uint64_t count, uint64_t* moved, Transfer transfer) {
    // Cutting the request beforehand lets the loop treat any stop as a host error, while a
    // shortfall without one is reported as bad_sector after the good part has moved.
    uint64_t allowed = reachable_bytes(d, offset, count);
    uint64_t done = 0;
    while (done < allowed) {
        ssize_t n = transfer(done, allowed - done, static_cast<off_t>(d.base + offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as an error too: the bytes asked for should exist, and going on could loop
        // forever.
        if (n <= 0) {
            *moved = done;
            return DeviceResult::io_error;
        }
        done += static_cast<uint64_t>(n);
    }
    *moved = done;
    return done == count ? DeviceResult::ok : DeviceResult::bad_sector;
}

}  // namespace

DeviceResult device_read(const ImageDevice& d, uint64_t offset, void* buffer, uint64_t count, uint64_t* moved) {
    auto* out = static_cast<uint8_t*>(buffer);
    return transfer_bytes(d, offset, count, moved,
                          [&](uint64_t done, uint64_t n, off_t at) { return pread(d.fd, out + done, n, at); });
}

DeviceResult device_write(ImageDevice& d, uint64_t offset, const void* buffer, uint64_t count, uint64_t* moved) {
    *moved = 0;
    if (!d.writable) {
        return count == 0 ? DeviceResult::ok : DeviceResult::write_protected;
    }
    // Set before the transfer, because a write that fails halfway may still have left bytes to be
    // synced.
    d.unsynced = d.unsynced || count != 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    return transfer_bytes(d, offset, count, moved,
                          [&](uint64_t done, uint64_t n, off_t at) { return pwrite(d.fd, in + done, n, at); });
}

int device_sync(ImageDevice& device) {
    if (device.fd < 0 || !device.unsynced) return 0;
    // Cleared before the result is known, so a failure is returned by this call; the next one
    // gives 0 unless something was written in between.
    device.unsynced = false;
    return fdatasync(device.fd) == 0 ? 0 : errno;
}
