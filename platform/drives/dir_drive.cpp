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

// Free space in clusters of 32 KB (64 sectors of 512 bytes), whatever the
// host's block size: the DOS layer's 16-bit answer caps these counts.
void DirDrive::free_space(uint32_t* sectors_per_cluster, uint32_t* free_clusters, uint32_t* bytes_per_sector,
                          uint32_t* total_clusters) {
    struct statvfs vfs;
    uint64_t free_bytes = 0, total_bytes = 0;
    if (fstatvfs(root_->get(), &vfs) == 0) {
        free_bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
        total_bytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    }
    *sectors_per_cluster = 64;
    *bytes_per_sector = 512;
    *free_clusters = static_cast<uint32_t>(std::min<uint64_t>(free_bytes / 32768, 0xFFFFFFFFu));
    *total_clusters = static_cast<uint32_t>(std::min<uint64_t>(total_bytes / 32768, 0xFFFFFFFFu));
}

unsigned DirDrive::cluster_shift() const {
    struct statvfs vfs;
    uint64_t block = 4096;
    if (fstatvfs(root_->get(), &vfs) == 0 && vfs.f_bsize > 0) block = vfs.f_bsize;
    unsigned shift = 0;
    while (shift < 6 && (512ull << (shift + 1)) <= block) shift++;
    return shift;
}

// A made-up layout whose cluster is the host file system's block (512
// bytes to 32 KB), so that a file can be rounded to its clusters; there are
// no sectors to reach.
void DirDrive::layout(DriveLayout* out) { *out = sectorless_layout(1u << cluster_shift(), 65525); }

int DirDrive::flush() {
    int error = 0;
    for (DirFile* f : open_files_)
        if (f->written && fdatasync(f->fd.get()) != 0 && error == 0) error = errno;
    return error;
}

std::unique_ptr<Drive> open_dir_drive(const std::string& host_path, std::string* reason) {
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
