/*
 * Reads the partitions of an image, from an MBR or a GPT, into one numbered list with absolute
 * start sectors. read_partitions takes the four entries of sector 0 and goes one of two ways: a
 * protective entry hands over to read_gpt, which builds the list from the GPT alone; otherwise the
 * primary entries are listed and each extended partition's chain is followed. Finding no table is
 * a success with an empty list; only a GPT that fails its checks is an error. Sector numbers are
 * scaled by a unit that the table records as sector_bytes.
 */
#include "fat/partition_table.h"

#include <algorithm>
#include <cstring>

#include "platform/little_endian.h"

namespace {

constexpr uint8_t GPT_PROTECTIVE = 0xEE;
constexpr uint8_t MBR_EXFAT_TYPE = 0x07;  // shared with NTFS
constexpr uint32_t GPT_MIN_ENTRY_BYTES = 128;
constexpr uint32_t GPT_MAX_ENTRY_BYTES = 4096;
// Bounds the memory read_gpt_entries takes on the word of a header; the usual 128 entries of 128
// bytes need 16,384.
constexpr uint64_t GPT_MAX_ARRAY_BYTES = 1u << 20;

// Type GUIDs as GPT stores them (the first three fields little-endian).
constexpr uint8_t GPT_BASIC_DATA[16] = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                                        0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};
constexpr uint8_t GPT_EFI_SYSTEM[16] = {0x28, 0x73, 0x2A, 0xC1, 0x1F, 0xF8, 0xD2, 0x11,
                                        0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B};

bool is_extended_type(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

// A short read counts as a failure, so callers never look at a half-filled buffer.
bool read_at(const ImageDevice& device, uint64_t offset, uint8_t* out, size_t count) {
    return offset < device.host_bytes && device_read_raw(device, offset, out, count) == count;
}

// The logical partitions of the extended partition [start, start + sectors),
// numbered on from *number.
void read_extended_chain(const ImageDevice& device, uint32_t unit, uint64_t start, uint64_t sectors, uint32_t* number,
                         PartitionTable* table) {
    std::vector<uint64_t> visited;
    uint64_t ebr = start;
    uint8_t sector[512];
    // Three things end a damaged chain: the count of sectors visited, the bounds of the extended
    // partition, and the search for a sector seen before.
    while (visited.size() < MBR_MAX_LOGICAL && ebr >= start && ebr < start + sectors) {
        if (std::find(visited.begin(), visited.end(), ebr) != visited.end()) {
            return;  // the chain comes round again
        }
        visited.push_back(ebr);
        if (!read_at(device, ebr * unit, sector, sizeof sector) || sector[510] != 0x55 || sector[511] != 0xAA) {
            return;
        }
        const uint8_t* data = sector + 446;
        const uint8_t* link = sector + 446 + 16;
        uint32_t data_sectors = get_le32(data + 12);
        // A sector with an empty data entry uses up no number, but its link is still followed.
        if (data[4] != 0 && data_sectors != 0) {
            // The data start counts from the sector that describes it, while the link below counts
            // from the start of the whole extended partition. With that at 1000 and this sector at
            // 5000, a data offset of 63 gives 5063 and a link of 8000 leads to 9000.
            table->partitions.push_back(Partition{(*number)++, ebr + get_le32(data + 8), data_sectors,
                                                  is_fat_partition_type(data[4]), data[4] == MBR_EXFAT_TYPE});
        }
        uint32_t next = get_le32(link + 8);
        if (!is_extended_type(link[4]) || next == 0) {
            return;
        }
        ebr = start + next;
    }
}

// Filled from the disk before the last checks are made, so the values count only when
// read_gpt_header returned true.
struct GptHeader {
    uint64_t entries_lba;
    uint32_t entry_count;
    uint32_t entry_bytes;
    uint32_t entries_crc;
    uint64_t alternate_lba;
};

// Reads and checks the GPT header at `lba`: signature, size, CRC, its own
// place, a sane entry array.
bool read_gpt_header(const ImageDevice& device, uint32_t unit, uint64_t lba, GptHeader* h) {
    std::vector<uint8_t> s(unit);
    if (!read_at(device, lba * unit, s.data(), s.size()) || memcmp(s.data(), "EFI PART", 8) != 0) {
        return false;
    }
    uint32_t header_bytes = get_le32(&s[12]);
    // The fields read below end at byte 92, and no more than one sector was read for the checksum
    // to cover.
    if (header_bytes < 92 || header_bytes > unit) {
        return false;
    }
    uint32_t crc = get_le32(&s[16]);
    // The stored checksum was computed with its own four bytes as zero, so they are cleared once
    // the value is taken.
    memset(&s[16], 0, 4);
    // A header names the sector it lies in, so one copied to another place is refused even though
    // its checksum holds.
    if (gpt_crc32(s.data(), header_bytes) != crc || get_le64(&s[24]) != lba) {
        return false;
    }
    h->alternate_lba = get_le64(&s[32]);
    h->entries_lba = get_le64(&s[72]);
    h->entry_count = get_le32(&s[80]);
    h->entry_bytes = get_le32(&s[84]);
    h->entries_crc = get_le32(&s[88]);
    // The smallest size keeps the reads up to byte 48 of an entry inside it. The product is taken
    // in 64 bits: 33,554,432 entries of 128 bytes would come to 0 in 32.
    return h->entry_bytes >= GPT_MIN_ENTRY_BYTES && h->entry_bytes <= GPT_MAX_ENTRY_BYTES && h->entry_bytes % 8 == 0 &&
           static_cast<uint64_t>(h->entry_count) * h->entry_bytes <= GPT_MAX_ARRAY_BYTES;
}

// The entry array a header describes, when its CRC holds.
bool read_gpt_entries(const ImageDevice& device, uint32_t unit, const GptHeader& h, std::vector<uint8_t>* entries) {
    entries->assign(static_cast<size_t>(h.entry_count) * h.entry_bytes, 0);
    // An array of no entries is not read at all, and passes only if the header gives its checksum
    // as 0.
    if (!entries->empty() && !read_at(device, h.entries_lba * unit, entries->data(), entries->size())) {
        return false;
    }
    return gpt_crc32(entries->data(), entries->size()) == h.entries_crc;
}

bool read_gpt(const ImageDevice& device, uint32_t unit, PartitionTable* table) {
    GptHeader h{};
    std::vector<uint8_t> entries;
    uint64_t last_lba = device.host_bytes / unit - 1;
    bool ok = read_gpt_header(device, unit, 1, &h) && read_gpt_entries(device, unit, h, &entries);
    if (!ok) {
        // The backup in the last sector is tried when either the first header or its entry array
        // fails. It brings its own array position, so a damaged first array does not matter to it.
        ok = read_gpt_header(device, unit, last_lba, &h) && read_gpt_entries(device, unit, h, &entries);
    }
    if (!ok) {
        return false;
    }
    // The table is first touched here, after all checks, so a failed try with one sector size
    // leaves it clean for the next.
    table->scheme = PartitionScheme::Gpt;
    table->sector_bytes = unit;
    table->partitions.clear();
    for (uint32_t i = 0; i < h.entry_count; i++) {
        const uint8_t* e = entries.data() + static_cast<size_t>(i) * h.entry_bytes;
        static const uint8_t unused[16] = {};
        uint64_t first = get_le64(e + 32);
        uint64_t last = get_le64(e + 40);
        // An all-zero type marks an unused slot. An end before the start would make the sector
        // count below wrap round.
        if (memcmp(e, unused, 16) == 0 || last < first) {
            continue;
        }
        bool basic = memcmp(e, GPT_BASIC_DATA, 16) == 0;
        // Basic data partitions may hold FAT or exFAT and get both marks; an EFI system partition
        // is marked for FAT only.
        bool fat = basic || memcmp(e, GPT_EFI_SYSTEM, 16) == 0;
        // The last sector belongs to the partition, so 2048 to 4095 makes 2048 sectors. The number
        // is the slot's, and skipped slots leave gaps.
        table->partitions.push_back(Partition{i + 1, first, last - first + 1, fat, basic});
    }
    return true;
}

}  // namespace

bool read_partition_table(const uint8_t* sector, size_t length, PartitionEntry entries[4]) {
    if (length < 512 || sector[510] != 0x55 || sector[511] != 0xAA) {
        return false;
    }
    bool any = false;
    for (int i = 0; i < 4; i++) {
        const uint8_t* e = sector + 446 + 16 * i;
        // A volume's boot sector ends in the same two signature bytes, so the status byte of each
        // entry helps to tell a table from boot code. On this return the entries may be partly
        // filled.
        if (e[0] != 0x00 && e[0] != 0x80) {
            return false;
        }
        entries[i].type = e[4];
        entries[i].first = get_le32(e + 8);
        entries[i].sectors = get_le32(e + 12);
        if (entries[i].type != 0 && entries[i].sectors != 0) {
            any = true;
        }
    }
    // Four empty entries count as no table.
    return any;
}

bool is_fat_partition_type(uint8_t type) {
    return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0B || type == 0x0C || type == 0x0E;
}

bool read_partitions(const ImageDevice& device, PartitionTable* table, std::string* reason) {
    *table = PartitionTable{};
    uint8_t sector[512];
    PartitionEntry entries[4];
    if (!read_at(device, 0, sector, sizeof sector) || !read_partition_table(sector, sizeof sector, entries)) {
        return true;
    }
    uint32_t unit = device.host_sector_bytes;
    bool protective = false;
    for (const PartitionEntry& e : entries) {
        protective = protective || e.type == GPT_PROTECTIVE;
    }
    if (protective) {
        // An image file does not say its sector size: a disk of 4 KB sectors
        // has its GPT header at byte 4,096.
        if (read_gpt(device, unit, table) || (unit == 512 && read_gpt(device, 4096, table))) {
            return true;
        }
        *reason = "a GPT partition table whose headers fail their checks";
        return false;
    }
    table->scheme = PartitionScheme::Mbr;
    table->sector_bytes = unit;
    for (uint32_t i = 0; i < 4; i++) {
        if (entries[i].type != 0 && entries[i].sectors != 0) {
            // An extended partition is listed too, under its own slot number but with neither
            // mark, so the automatic choice passes over it.
            table->partitions.push_back(Partition{i + 1, entries[i].first, entries[i].sectors,
                                                  is_fat_partition_type(entries[i].type),
                                                  entries[i].type == MBR_EXFAT_TYPE});
        }
    }
    // Logical partitions count from 5 however few primary slots are used, and one counter runs
    // through all the chains.
    uint32_t number = 5;
    for (const PartitionEntry& e : entries) {
        if (is_extended_type(e.type) && e.sectors != 0) {
            read_extended_chain(device, unit, e.first, e.sectors, &number, table);
        }
    }
    return true;
}

uint32_t gpt_crc32(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < length; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++) {
            // The subtraction turns the low bit into a mask: 1 gives all ones and lets the
            // polynomial in, 0 gives 0 and leaves just the shift.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
    }
    return ~crc;
}
