// The image drive: the DOS file services of drive.h over a FAT volume.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "drives/drive.h"
#include "fat/fat_files.h"
#include "fat/fat_paths.h"
#include "fat/fat_volume.h"
#include "fat/open_nodes.h"
#include "platform/dos.h"

class ImageDrive;

// A handle that outlives its drive (a drive table cleared first) ends quietly.
using ImageDriveLink = DriveLink<ImageDrive>;
using ImageFile = NodeHandle<ImageDrive, FatFileNode>;

class ImageDrive : public Drive {
public:
    // Takes an open device and a layout already checked against the limits.
    ImageDrive(ImageDevice&& device, const FatLayout& layout);
    ~ImageDrive() override;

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

    [[nodiscard]] DosError read_sectors(uint32_t first, uint32_t count, std::span<uint8_t> buffer) override;
    [[nodiscard]] DosError write_sectors(uint32_t first, uint32_t count, std::span<const uint8_t> buffer) override;
    [[nodiscard]] int flush() override;

    // A handle's end: the node goes when its last handle does.
    void release(FatFileNode* node);

private:
    // Finds the live entry a path names: 0, 2, 3, DRIVE_CRITICAL, or 5 for
    // the root.  A last component that is no 8.3 name gives `bad_name` (3
    // where the path names an entry to make).
    [[nodiscard]] DosError find_entry(const std::string& path, PathTarget* target, uint8_t entry[32], EntryPlace* place,
                                      DosError bad_name = DosError::file_not_found);
    FatFileNode* open_node_at(const EntryPlace& place);
    std::unique_ptr<DriveFile> new_handle(const EntryPlace& place, const uint8_t entry[32], FileAccess access);
    // Writes fail as on a write-protected disk when the image is read-only.
    bool can_write() const { return volume_.device.writable; }
    // After a failed FAT or directory write, what memory holds may be ahead
    // of the disk: read everything again.
    [[nodiscard]] DosError settle(DosError result);
    // The directory a search's path names, remembered from the search's last
    // call while neither a rename nor a forget came between, so that each
    // step of a search does not walk the directories above it again.
    [[nodiscard]] DosError search_directory(const std::string& path, uint32_t* dir);

    FatVolume volume_;
    struct {
        std::string path;
        uint32_t dir = 0;
        uint32_t generation = 0;
        uint32_t renames = 0;
        bool known = false;
    } searched_;
    uint32_t renames_ = 0;
    std::vector<std::unique_ptr<FatFileNode>> nodes_;
    std::shared_ptr<ImageDriveLink> link_;
};
