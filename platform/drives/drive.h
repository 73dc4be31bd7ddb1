// The inside of the platform: what one drive kind provides to the DOS layer.
//
// The DOS layer (dos/) owns handles, search records, current
// directories and the resolution of DOS paths; it hands each drive
// canonical paths: upper case, components joined by '\', beginning with
// '\' (the root is "\"), no "." or ".." left, at most 63 characters after
// the drive.  A drive kind answers with DOS error codes, or DRIVE_CRITICAL
// for a failure that takes the critical-error path.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/dos.h"

constexpr DosError DRIVE_CRITICAL = DosError{0xFFFF};

// The device attribute word (IOCTL 4409h) of a remote drive.
constexpr uint16_t DRIVE_REMOTE = 0x1000;

// The components of a canonical path: "\DIR\NAME.EXT" gives "DIR" and
// "NAME.EXT", the root none.
std::vector<std::string> drive_path_parts(const std::string& path);

// What a file is opened for: reading, writing, or both.
enum class FileAccess : uint8_t { read, write, both };

constexpr bool access_reads(FileAccess access) { return access != FileAccess::write; }
constexpr bool access_writes(FileAccess access) { return access != FileAccess::read; }

// One open file of a drive.  The DOS layer keeps the position and hands it in.
struct DriveFile {
    virtual ~DriveFile() = default;
};

// One entry found by a search.
struct DriveEntry {
    char name[13];  // "NAME.EXT", upper case, zero-terminated
    uint8_t attribute;
    uint16_t time;
    uint16_t date;
    uint32_t size;
};

// The layout of a drive's volume, what the drive parameter block (1Fh,
// 32h) and the extended one (7302h) describe.
struct DriveLayout {
    uint32_t bytes_per_sector = 512;
    uint32_t sectors_per_cluster = 1;
    uint32_t reserved_sectors = 0;  // the first sector of FAT copy 0
    uint32_t fat_count = 0;
    uint32_t root_entries = 0;  // 0 on FAT32, whose root is a cluster chain
    uint32_t first_data_sector = 0;
    uint32_t max_cluster = 0;  // data clusters + 1
    uint32_t fat_sectors = 0;  // of one copy
    uint32_t first_root_sector = 0;
    uint32_t total_sectors = 0;  // sectors the absolute services reach; 0 for none
    uint8_t media = 0xF8;
    uint32_t root_cluster = 0;             // FAT32; 0 otherwise
    uint16_t fat_flags = 0;                // FAT32: bit 7 no mirroring, bits 0-3 the active copy
    uint16_t fsinfo_sector = 0xFFFF;       // FAT32: FFFFh none
    uint16_t backup_boot_sector = 0xFFFF;  // FAT32: FFFFh none
    uint32_t next_free = 0xFFFFFFFF;       // where the search for a free cluster starts; FFFFFFFFh unknown
    uint32_t free_clusters = 0xFFFFFFFF;   // as far as known without a count; FFFFFFFFh unknown
};

// The layout a drive gives that has no sectors to reach (a host directory,
// memory): a made-up volume of the cluster size it has, one FAT sector, 16
// root entries and data from sector 4, so that a program may round a file
// to its clusters.
DriveLayout sectorless_layout(uint32_t sectors_per_cluster, uint32_t max_cluster);

class Drive {
public:
    virtual ~Drive() = default;

    virtual bool is_image() const = 0;

    // Files.
    [[nodiscard]] virtual DosError open(const std::string& path, FileAccess access,
                                        std::unique_ptr<DriveFile>* file) = 0;
    [[nodiscard]] virtual DosError create(const std::string& path, uint8_t attribute,
                                          std::unique_ptr<DriveFile>* file) = 0;
    [[nodiscard]] virtual DosError read(DriveFile& file, uint32_t position, void* buffer, uint32_t count,
                                        uint32_t* done) = 0;
    // Writes at the position; a count of 0 cuts the file there.  A full disk
    // makes it move fewer bytes than asked, with result 0.
    [[nodiscard]] virtual DosError write(DriveFile& file, uint32_t position, const void* buffer, uint32_t count,
                                         uint32_t* done) = 0;
    virtual uint32_t size(DriveFile& file) = 0;
    // The bytes the file holds on the drive from its start: what may be
    // written over without the drive taking space for it.  An image drive
    // gives the clusters of the file's chain (of a damaged chain, those
    // before the damage), whatever the size in its entry says; a directory
    // drive the host file's size rounded up to whole blocks when the host
    // holds those blocks, else the size.  A drive that keeps no room beyond
    // a file's bytes gives its size, which is what this does.
    [[nodiscard]] virtual DosError held_bytes(DriveFile& file, uint32_t* bytes) {
        *bytes = size(file);
        return DosError::ok;
    }
    // Closing a file that was written puts its data on the device.
    [[nodiscard]] virtual DosError close(DriveFile& file) = 0;
    [[nodiscard]] virtual DosError get_time(DriveFile& file, uint16_t* time, uint16_t* date) = 0;
    [[nodiscard]] virtual DosError set_time(DriveFile& file, uint16_t time, uint16_t date) = 0;

    // Names.
    [[nodiscard]] virtual DosError remove(const std::string& path) = 0;
    // Within this drive; never replaces an existing entry.
    [[nodiscard]] virtual DosError rename(const std::string& old_path, const std::string& new_path) = 0;
    [[nodiscard]] virtual DosError get_attributes(const std::string& path, uint8_t* attribute) = 0;
    [[nodiscard]] virtual DosError set_attributes(const std::string& path, uint8_t attribute) = 0;

    // Searches.  `dir` is a directory path, `pattern` the 11-byte name form
    // with '?' wildcards.  `cursor` is the drive's own resume token: empty
    // for the first call; the drive updates it with each entry it returns.
    // Result 0 with the entry, 18 when nothing more matches, 3 when `dir` is
    // no directory.
    [[nodiscard]] virtual DosError find(const std::string& dir, const char pattern[11], uint8_t mask,
                                        std::string* cursor, DriveEntry* entry) = 0;

    // Space and layout, in full 32-bit figures; the DOS layer makes the
    // records of the DOS calls from them (and decides which ones a DOS 3.30
    // record can hold).  Free space counts clusters of the volume.
    virtual void free_space(uint32_t* sectors_per_cluster, uint32_t* free_clusters, uint32_t* bytes_per_sector,
                            uint32_t* total_clusters) = 0;
    virtual void layout(DriveLayout* out) = 0;
    virtual uint16_t ioctl_attributes() const = 0;  // DRIVE_REMOTE, or 0 for a local drive
    // False for a volume that only the later forms reach (exFAT): the DOS
    // 3.30 drive parameters and the 16-bit absolute sector form fail on it,
    // and its free space (36h) is counted in 32 KB clusters, as for large
    // volumes.
    virtual bool dos330_forms() const { return true; }

    // The long name behind the last component of a path, on a drive whose
    // names are aliases of long names (exFAT), for the host tools: 0 with
    // it (UTF-8), 2 or 3 as a search would fail, or 1 when the drive's
    // names are the DOS names themselves.
    [[nodiscard]] virtual DosError long_name(const std::string&, std::string*) { return DosError::function; }

    // Absolute sectors from `first` (relative to the volume); 0 or an error
    // code.  Directory drives always fail.  The drive checks that `buffer`
    // holds `count` of its sectors and refuses a shorter one, moving nothing.
    [[nodiscard]] virtual DosError read_sectors(uint32_t first, uint32_t count, std::span<uint8_t> buffer) = 0;
    [[nodiscard]] virtual DosError write_sectors(uint32_t first, uint32_t count, std::span<const uint8_t> buffer) = 0;

    // Disk reset and every way out: everything written reaches the device.
    // 0, or the host's error number when what was written could not be put
    // on the device (the host may have lost it).
    [[nodiscard]] virtual int flush() = 0;
};

// The drive table, filled by host_start from DOSDRIVE_*: nullptr for a
// letter with no drive.  0 = A.
Drive* drive_at(int drive);
