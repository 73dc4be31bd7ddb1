// Directory drives: a host directory shown as a DOS drive; here the drive
// as a whole (opening it, free space, layout, disk reset).
#include "drives/dir_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "drives/dir_drive_class.h"
#include "platform/little_endian.h"

void DirDrive::free_space(uint16_t* sectors_per_cluster, uint16_t* free_clusters, uint16_t* bytes_per_sector,
                          uint16_t* total_clusters)
{
    struct statvfs vfs;
    uint64_t free_bytes = 0, total_bytes = 0;
    if (fstatvfs(root_->get(), &vfs) == 0) {
        free_bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
        total_bytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    }
    *sectors_per_cluster = 64;
    *bytes_per_sector = 512;
    *free_clusters = static_cast<uint16_t>(std::min<uint64_t>(free_bytes / 32768, 65535));
    *total_clusters = static_cast<uint16_t>(std::min<uint64_t>(total_bytes / 32768, 65535));
}

unsigned DirDrive::cluster_shift() const
{
    struct statvfs vfs;
    uint64_t block = 4096;
    if (fstatvfs(root_->get(), &vfs) == 0 && vfs.f_bsize > 0)
        block = vfs.f_bsize;
    unsigned shift = 0;
    while (shift < 6 && (512ull << (shift + 1)) <= block)
        shift++;
    return shift;
}

void DirDrive::drive_params(uint8_t drive_number, uint8_t out[18])
{
    unsigned shift = cluster_shift();
    unsigned sectors = 1u << shift;
    std::memset(out, 0, 18);
    out[0] = drive_number;
    out[1] = 0;
    put_le16(out + 2, 512);
    out[4] = static_cast<uint8_t>(sectors - 1);
    out[5] = static_cast<uint8_t>(shift);
    put_le16(out + 6, 1);       // first FAT sector
    out[8] = 2;                 // FAT copies
    put_le16(out + 9, 16);      // root entries
    put_le16(out + 11, 4);      // first data sector
    put_le16(out + 13, 65525);  // highest cluster
    out[15] = 1;                // sectors per FAT
    put_le16(out + 16, 3);      // first root sector
}

void DirDrive::flush()
{
    for (DirFile* f : open_files_)
        if (f->written)
            fdatasync(f->fd);
}

std::unique_ptr<Drive> open_dir_drive(const std::string& host_path, std::string* reason)
{
    int fd = ::open(host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *reason = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<DirDrive>(fd, st.st_dev);
}
