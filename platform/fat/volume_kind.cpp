/*
 * Names a volume by comparing bytes at fixed offsets from its start. foreign_volume goes through a
 * table of signatures and takes the first match; the ext family comes last, as its one magic
 * number covers three file systems that only the superblock's feature flags tell apart. Reads that
 * fail or come up short count as no match, so the worst outcome is an empty string.
 */
#include "fat/volume_kind.h"

#include <cstring>

#include "platform/little_endian.h"

namespace {

// The `n` bytes at `offset` of the volume equal `magic`.
bool has(const ImageDevice& device, uint64_t base, uint64_t offset, const char* magic, size_t n) {
    // The buffer bounds n to 16; the longest signature in the table has 10 bytes.
    uint8_t bytes[16];
    return base + offset < device.host_bytes && device_read_raw(device, base + offset, bytes, n) == n &&
           memcmp(bytes, magic, n) == 0;
}

// ext2, ext3 or ext4, from the feature flags of the superblock at byte 1,024.
std::string ext_kind(const ImageDevice& device, uint64_t base) {
    // Just long enough to take in the last flag word, at bytes 100 to 103.
    uint8_t sb[104];
    if (device_read_raw(device, base + 1024, sb, sizeof sb) != sizeof sb) {
        return "";
    }
    uint32_t compat = get_le32(sb + 92);
    uint32_t incompat = get_le32(sb + 96);
    uint32_t ro_compat = get_le32(sb + 100);
    // Extents, 64-bit, flexible groups; huge files, group checksums, ...
    if ((incompat & (0x40 | 0x80 | 0x200)) != 0 || (ro_compat & (0x08 | 0x10 | 0x20 | 0x40 | 0x400)) != 0) {
        return "an ext4 file system";
    }
    // Flag 0x04 is the journal, which ext3 adds to ext2.
    return (compat & 0x04) != 0 ? "an ext3 file system" : "an ext2 file system";
}

}  // namespace

std::string foreign_volume(const ImageDevice& device, uint64_t base) {
    struct Signature {
        uint64_t offset;
        const char* magic;
        size_t length;
        const char* name;
    };
    static const Signature signatures[] = {
        {3, "NTFS    ", 8, "an NTFS volume"},
        {3, "EXFAT   ", 8, "an exFAT volume"},
        {0, "XFSB", 4, "an XFS file system"},
        {0x10040, "_BHRfS_M", 8, "a Btrfs file system"},
        {0, "LUKS\xba\xbe", 6, "a LUKS encrypted volume"},
        {4086, "SWAPSPACE2", 10, "a Linux swap area"},
        {4086, "SWAP-SPACE", 10, "a Linux swap area"},
        {0x8001, "CD001", 5, "an ISO 9660 file system"},
        {1024, "H+", 2, "an HFS+ volume"},
        {1024, "HX", 2, "an HFS+ volume"},
        {0, "hsqs", 4, "a SquashFS file system"},
        {1024, "\x10\x20\xf5\xf2", 4, "an F2FS file system"},
    };
    for (const Signature& s : signatures) {
        if (has(device, base, s.offset, s.magic, s.length)) {
            return s.name;
        }
    }
    // The ext magic number EF53h, stored low byte first, at byte 56 of the superblock: 1,024 + 56
    // = 1,080.
    if (has(device, base, 1080, "\x53\xef", 2)) {
        return ext_kind(device, base);
    }
    return "";
}
