// The exFAT drive: the DOS file services of drive.h over an exFAT volume,
// every name seen through its 8.3 DOS name (dos_aliases.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "drives/drive.h"
#include "exfat/exfat_directory.h"
#include "exfat/exfat_volume.h"
#include "fat/open_nodes.h"

class ExfatDrive;

// An open file, shared by every handle on it: where its set lies and what
// it says, and its clusters.
struct ExfatNode {
    ExfatDir parent;    // the directory that holds its set
    uint64_t slot = 0;  // the set's first slot there
    ExfatSet set;
    ExfatChain chain;
    bool chain_known = false;
    uint32_t generation = 0;  // of the volume when set and chain were read
    int opens = 0;
    bool written = false;
    bool time_set = false;  // a time was set through the handle: writes keep it
};

using ExfatDriveLink = DriveLink<ExfatDrive>;
using ExfatFile = NodeHandle<ExfatDrive, ExfatNode>;

// A path resolved to its parent directory's listing and, when it exists,
// its entry there.
struct ExfatTarget {
    ExfatListing* parent = nullptr;
    long index = -1;       // in parent->sets; -1 when no entry has the name
    bool is_root = false;  // the path is "\"
    bool name_valid = false;
    std::string name;  // the last component as given
};

// What a path given to a change must name.
enum class ExfatWanted { existing, new_entry };

class ExfatDrive : public Drive {
public:
    explicit ExfatDrive(ExfatVolume&& volume);
    ~ExfatDrive() override;

    bool is_image() const override { return true; }

    [[nodiscard]] DosError open(const std::string& path, FileAccess access, std::unique_ptr<DriveFile>* file) override;
    [[nodiscard]] DosError create(const std::string& path, uint8_t attribute,
                                  std::unique_ptr<DriveFile>* file) override;
    [[nodiscard]] DosError read(DriveFile& file, uint32_t position, void* buffer, uint32_t count,
                                uint32_t* done) override;
    [[nodiscard]] DosError write(DriveFile& file, uint32_t position, const void* buffer, uint32_t count,
                                 uint32_t* done) override;
    uint32_t size(DriveFile& file) override;
    [[nodiscard]] DosError held_bytes(DriveFile& file, uint32_t* bytes) override;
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
    uint16_t ioctl_attributes() const override { return 0; }
    bool dos330_forms() const override { return false; }
    [[nodiscard]] DosError long_name(const std::string& path, std::string* name) override;

    [[nodiscard]] DosError read_sectors(uint32_t first, uint32_t count, std::span<uint8_t> buffer) override;
    [[nodiscard]] DosError write_sectors(uint32_t first, uint32_t count, std::span<const uint8_t> buffer) override;
    [[nodiscard]] int flush() override;

    void release(ExfatNode* node);

private:
    // Walks a path to its parent's listing and the entry of its last
    // component: 0, 3 (a missing or bad directory on the way), DRIVE_CRITICAL.
    [[nodiscard]] DosError resolve(const std::string& path, ExfatTarget* target);
    // The same for a path that names an entry other than the root, one that
    // exists or one to make: 0, DosError::access_denied for the root,
    // DosError::file_not_found for no such entry, DosError::path_not_found for a
    // new name that is no DOS name, or the failed walk's error, settled.
    [[nodiscard]] DosError resolve_entry(const std::string& path, ExfatWanted wanted, ExfatTarget* target);
    // The directory a path names: 0, 3, DRIVE_CRITICAL.
    [[nodiscard]] DosError directory_at(const std::string& path, ExfatDir* dir);
    // The listing of a directory, read again when the volume changed under it.
    [[nodiscard]] DosError listing(const ExfatDir& dir, ExfatListing** out);
    // After a change to a directory's sets, its listing is read again.
    void changed(const ExfatDir& dir);
    // Begins a change: 0, or DRIVE_CRITICAL when the image is read-only or
    // the volume's dirty flag cannot be set.
    [[nodiscard]] DosError begin_write();
    [[nodiscard]] DosError settle(DosError result);
    // Writes the `count` entries of a set into slots the listing gives (the
    // directory grown when it has none free) and lists it as `entry`, whose
    // slot it sets; `dir` is the directory as it then stands.  0, or the
    // error, settled.
    [[nodiscard]] DosError add_set(ExfatListing* l, ExfatListed* entry, const uint8_t* entries, uint32_t count,
                                   ExfatDir* dir);

    ExfatNode* node_at(uint32_t dir_first, uint64_t slot);
    std::unique_ptr<DriveFile> new_handle(const ExfatListing& parent, const ExfatListed& entry, FileAccess access);
    // The node's set and chain as they are now on the volume.
    [[nodiscard]] DosError refresh(ExfatNode* node);
    [[nodiscard]] DosError load_chain(ExfatNode* node);
    // Writes the node's set back into its directory.
    [[nodiscard]] DosError store(ExfatNode* node);
    [[nodiscard]] DosError truncate(ExfatNode* node, uint64_t length);

    ExfatVolume volume_;
    std::vector<std::unique_ptr<ExfatListing>> listings_;
    uint32_t use_clock_ = 0;
    std::vector<std::unique_ptr<ExfatNode>> nodes_;
    std::shared_ptr<ExfatDriveLink> link_;
};
