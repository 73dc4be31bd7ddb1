// Memory drives: a drive whose files live in the program's memory, such as
// the browser page's drive C:, which holds the files of the show the page
// opened.
//
// The host hands the drive its files before the program starts; the
// program then sees one root directory of 8.3 names with the DOS services
// of any drive: files are read, written, created, cut, renamed and deleted
// in memory, and nothing outlives the run.  There are no subdirectories
// (DOS 3.30 gives a program no call to make one here) and no sectors: the
// absolute sector calls fail as on a network drive, and the drive answers
// as a remote one, like a directory drive.
//
// A host may also give the drive a way to fetch a file on first need: a
// file the program opens that the drive does not hold is asked for once, by
// its DOS name, while the program waits (the browser page fetches it from
// the show's folder on its site); what comes is added as a handed file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "drives/drive.h"

// What a memory drive holds at most, all files together: 8 MB, in 16,384
// clusters of 512 bytes.
constexpr uint32_t MEMORY_DRIVE_BYTES = 8u * 1024 * 1024;

// A file the host fetched for the drive: its bytes and DOS time stamp.
struct MemoryFetched {
    std::vector<uint8_t> bytes;
    uint16_t time = 0, date = 0;
};

// Fetches the file of a DOS name for the drive: true and the file, or false
// when the host has none by that name.  It is asked once a name.
using MemoryFetch = bool (*)(const std::string& dos_name, MemoryFetched* file);

struct MemoryEntry {
    std::vector<uint8_t> bytes;
    uint8_t attribute = 0;
    uint16_t time = 0, date = 0;
    unsigned open_count = 0;  // handles open on it
};

class MemoryDrive : public Drive {
public:
    // Adds a file the host hands in, under its host name: a valid 8.3 name
    // as it is upper-cased, any other name under an alias as a directory
    // drive gives it.  `time` and `date` are its DOS time stamp.  Gives 0 and
    // the DOS name, or 5 when there is no room for it (no alias left, or the
    // drive would hold more than MEMORY_DRIVE_BYTES).
    [[nodiscard]] DosError add_file(const std::string& host_name, const uint8_t* bytes, size_t size, uint16_t time,
                                    uint16_t date, std::string* dos_name);
    // Where files the drive does not hold are fetched from when the program
    // opens them (nullptr, the default: nowhere).
    void set_fetch(MemoryFetch fetch) { fetch_ = fetch; }

    bool is_image() const override { return false; }
    [[nodiscard]] DosError open(const std::string& path, FileAccess access, std::unique_ptr<DriveFile>* file) override;
    [[nodiscard]] DosError create(const std::string& path, uint8_t attribute,
                                  std::unique_ptr<DriveFile>* file) override;
    [[nodiscard]] DosError read(DriveFile& file, uint32_t position, void* buffer, uint32_t count,
                                uint32_t* done) override;
    [[nodiscard]] DosError write(DriveFile& file, uint32_t position, const void* buffer, uint32_t count,
                                 uint32_t* done) override;
    uint32_t size(DriveFile& file) override;
    [[nodiscard]] DosError close(DriveFile& file) override;
    [[nodiscard]] DosError get_time(DriveFile& file, uint16_t* time, uint16_t* date) override;
    [[nodiscard]] DosError set_time(DriveFile& file, uint16_t time, uint16_t date) override;
    [[nodiscard]] DosError remove(const std::string& path) override;
    [[nodiscard]] DosError rename(const std::string& old_path, const std::string& new_path) override;
    [[nodiscard]] DosError get_attributes(const std::string& path, uint8_t* attribute) override;
    [[nodiscard]] DosError set_attributes(const std::string& path, uint8_t attribute) override;
    [[nodiscard]] DosError find(const std::string& dir, const char pattern[11], uint8_t mask, std::string* cursor,
                                DriveEntry* entry) override;
    void free_space(uint32_t* sectors_per_cluster, uint32_t* free_clusters, uint32_t* bytes_per_sector,
                    uint32_t* total_clusters) override;
    void layout(DriveLayout* out) override;
    uint16_t ioctl_attributes() const override { return DRIVE_REMOTE; }
    [[nodiscard]] DosError read_sectors(uint32_t first, uint32_t count, std::span<uint8_t> buffer) override;
    [[nodiscard]] DosError write_sectors(uint32_t first, uint32_t count, std::span<const uint8_t> buffer) override;
    [[nodiscard]] int flush() override { return 0; }

private:
    // The entry a canonical path names: 0, 2 when the root holds no such
    // file, 3 for a path through a directory the drive does not have, 5 for
    // the root itself.
    [[nodiscard]] DosError locate(const std::string& path, std::string* name, MemoryEntry** entry);
    // The bytes the files hold, rounded up to whole clusters.
    uint64_t used_bytes() const;
    // The file of a DOS name that the drive does not hold, fetched when the
    // host has it and it fits: 0 and the entry, or the DOS error.
    [[nodiscard]] DosError fetch(const std::string& name, MemoryEntry** entry);

    std::map<std::string, MemoryEntry> files_;  // by DOS name, in byte order
    MemoryFetch fetch_ = nullptr;
    std::set<std::string> asked_;  // the names fetch_ was asked for
};
