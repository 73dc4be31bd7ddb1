// The host side of an image drive: the image file or block device, held
// open and locked for the run, and the byte-exact transfers to and from the
// volume's sectors.  Every transfer stops at the first sector that fails: a
// listed bad sector, a sector at or past the volume's end, or one the host
// cannot give (a truncated image file).
#pragma once

#include <cstdint>
#include <string>

#include "fat/bad_sectors.h"

enum class DeviceResult : uint8_t {
    ok = 0,
    bad_sector,       // a listed bad sector, or outside the volume or the host file
    write_protected,  // the image could only be opened for reading
    io_error,         // the host reported an error
};

// What an open device is: plain fields, copied whole by a move.
struct ImageDeviceState {
    int fd = -1;
    int held = -1;         // the run's entry for this host file (see device_open)
    bool claimed = false;  // device_claim took the volume
    bool writable = false;
    bool block_device = false;
    uint64_t host_bytes = 0;           // size of the host file or device
    uint32_t host_sector_bytes = 512;  // a block device's logical sector; 512 for a file
    uint64_t base = 0;                 // byte offset of the volume (its partition)
    uint64_t volume_bytes = 0;         // bytes of the volume that may be reached from `base`
    uint32_t sector_bytes = 512;       // bytes per logical sector of the volume
    uint32_t volume_sectors = 0;       // logical sectors of the volume
    bool unsynced = false;             // written to since it was last put on the device
    BadSectorList bad;
};

// An open device, owned by the one record that holds it: its destructor
// closes it (device_close), and a move hands the descriptor, the run's hold
// on the host file and the claim of the volume on, leaving the source closed.
struct ImageDevice : ImageDeviceState {
    ImageDevice() = default;
    ImageDevice(const ImageDevice&) = delete;
    ImageDevice& operator=(const ImageDevice&) = delete;
    ImageDevice(ImageDevice&& other) noexcept;
    ImageDevice& operator=(ImageDevice&& other) noexcept;
    ~ImageDevice();
};

// Opens and locks the host path: a regular file or a block device (opened
// exclusively).  Read and write where the host allows it, else read only.
// A file this run already holds for another drive is shared (the lock is
// the run's, once); device_claim then keeps the volumes apart.  On failure
// gives false with the reason.
[[nodiscard]] bool device_open(const std::string& path, ImageDevice* device, std::string* reason);

// Claims the device's volume (base .. base + volume_bytes) for one drive:
// false, with the reason, when another drive of this run has a volume that
// overlaps it on the same host file.
[[nodiscard]] bool device_claim(ImageDevice* device, std::string* reason);

// Closes, and unlocks with the host file's last drive.  Safe to call twice;
// the device's destructor calls it.
void device_close(ImageDevice* device);

// Reads raw bytes of the host at an absolute byte offset, before the volume
// is known (boot sector, partition table).  Gives the count read.
size_t device_read_raw(const ImageDevice& device, uint64_t offset, void* buffer, size_t count);

// Sets where the volume lies and how large its sectors are.  `limit_bytes`
// bounds the volume (its partition's size), or 0 for no bound but the host's.
void device_set_volume(ImageDevice* device, uint64_t base, uint32_t sector_bytes, uint32_t volume_sectors,
                       uint64_t limit_bytes);

// Transfers `count` bytes at byte `offset` of the volume.  `*moved` is the
// number of bytes moved: everything before the first failing sector.
[[nodiscard]] DeviceResult device_read(const ImageDevice& device, uint64_t offset, void* buffer, uint64_t count,
                                       uint64_t* moved);
[[nodiscard]] DeviceResult device_write(ImageDevice& device, uint64_t offset, const void* buffer, uint64_t count,
                                        uint64_t* moved);

// Puts everything written on the device; nothing to do (and no system
// call) when nothing was written since the last time.
// 0, or the host's error number when the device could not take what was
// written (writing it back failed).
[[nodiscard]] int device_sync(ImageDevice& device);
