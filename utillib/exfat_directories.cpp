// Whole exFAT directories in memory and the entry sets of their files.
#include <algorithm>
#include <cstring>

#include "platform/cp437.h"
#include "platform/little_endian.h"
#include "utillib/exfat.h"

namespace {

// With 512-byte sectors this is 2048 sectors a call, well within the 16-bit SectorCount.
constexpr uint32_t TRANSFER_BYTES = 1u << 20;

// Moves `count` sectors from `sector` on in calls of at most a megabyte: 0,
// or 1 when a read failed or `into` does not hold them.
int read_run(uint8_t drive, uint32_t bps, uint64_t sector, uint64_t count, std::span<uint8_t> into) {
    if (count * bps > into.size()) return 1;
    // At least one sector a call, or the loop below would never move on.
    uint32_t per_call = std::max<uint32_t>(1, TRANSFER_BYTES / bps);
    size_t at = 0;
    while (count != 0) {
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, per_call));
        // FirstSector takes 32 bits, so the last sector of the piece has to fit as well as the
        // first.
        if (sector + n - 1 > 0xFFFFFFFFu) return 1;
        size_t bytes = static_cast<size_t>(n) * bps;
        if (read_sectors(drive, FirstSector{static_cast<uint32_t>(sector)}, SectorCount{static_cast<uint16_t>(n)},
                         into.subspan(at, bytes)) != 0)
            return 1;
        at += bytes;
        sector += n;
        count -= n;
    }
    return 0;
}

}  // namespace

// Loads a whole directory: `clusters` lists where it lies and `bytes` holds its contents in the
// same order, which exfat_write_directory_bytes relies on. A nonzero `contiguous_bytes` means the
// clusters follow one another and the FAT is not consulted; zero means the chain is followed from
// `first`. Returns 1 on failure, when `*d` may be partly filled.
int exfat_read_directory(ExfatVolumeInfo* v, uint32_t first, uint64_t contiguous_bytes, ExfatDirectory* d) {
    const ExfatLayout& g = v->geometry;
    d->first_cluster = first;
    d->clusters.clear();
    d->bytes.clear();
    // The size limit in clusters, at least one. It also ends the walk of a chain that loops.
    uint64_t limit = std::max<uint64_t>(1, EXFAT_DIRECTORY_LIMIT / g.cluster_bytes);
    if (contiguous_bytes != 0) {
        // Rounded up to whole clusters: 40000 bytes in 32768-byte clusters take 2.
        uint64_t count = (contiguous_bytes + g.cluster_bytes - 1) / g.cluster_bytes;
        if (count > limit || !exfat_cluster_in_volume(g, first) || !exfat_cluster_in_volume(g, first + count - 1))
            return 1;
        for (uint64_t i = 0; i < count; ++i) d->clusters.push_back(static_cast<uint32_t>(first + i));
    } else if (!exfat_chain(v, first, limit, &d->clusters)) {
        return 1;
    }
    d->bytes.resize(d->clusters.size() * static_cast<size_t>(g.cluster_bytes));
    size_t i = 0;
    // Neighbouring clusters are read as one run. For clusters 5, 6, 7, 20 the first pass reads
    // three clusters to the start of `bytes`, the second reads cluster 20 to the place of the
    // fourth.
    while (i < d->clusters.size()) {
        size_t end = i + 1;
        while (end < d->clusters.size() && d->clusters[end] == d->clusters[end - 1] + 1) ++end;
        if (read_run(v->drive, g.bytes_per_sector, exfat_cluster_sector(g, d->clusters[i]),
                     static_cast<uint64_t>(end - i) * g.sectors_per_cluster,
                     std::span<uint8_t>(d->bytes).subspan(i * static_cast<size_t>(g.cluster_bytes))) != 0)
            return 1;
        i = end;
    }
    return 0;
}

// Writes back the sectors that hold `count` bytes from `offset`, taken from `d.bytes`, so the
// caller changes the bytes in memory first. Whole sectors go out: with 512-byte sectors, 64 bytes
// at offset 1000 start the loop at 512 and write the sectors at 512 and 1024. A failure returns 1
// at once, with earlier sectors already written.
int exfat_write_directory_bytes(ExfatVolumeInfo* v, const ExfatDirectory& d, uint64_t offset, uint32_t count) {
    const ExfatLayout& g = v->geometry;
    uint32_t bps = g.bytes_per_sector;
    uint64_t end = std::min<uint64_t>(offset + count, d.bytes.size());
    for (uint64_t at = offset / bps * bps; at < end; at += bps) {
        // The index into `clusters` comes from the position in `bytes`, so the two must still
        // match as exfat_read_directory left them.
        uint64_t cluster_index = at / g.cluster_bytes;
        uint64_t sector =
            exfat_cluster_sector(g, d.clusters[static_cast<size_t>(cluster_index)]) + (at % g.cluster_bytes) / bps;
        if (sector > 0xFFFFFFFFu || write_sectors(v->drive, FirstSector{static_cast<uint32_t>(sector)}, SectorCount{1},
                                                  std::span<const uint8_t>(d.bytes).subspan(at)) != 0)
            return 1;
    }
    return 0;
}

// Checks the entry set that starts at `offset` and fills `*set`: 1 when it is sound, 0 otherwise.
// `erased` chooses between live sets and deleted ones, whose entries have the in-use bit cleared.
// The caller may use `*set` only after a 1, since the last check comes after some fields are
// filled.
int exfat_entry_set_at(const ExfatDirectory& d, uint64_t offset, bool erased, ExfatEntrySet* set) {
    if (offset + EXFAT_ENTRY_BYTES > d.bytes.size()) return 0;
    const uint8_t* e = d.bytes.data() + offset;
    uint8_t in_use = erased ? 0 : EXFAT_IN_USE;
    // The file entry's type is 85h when live and 05h when erased.
    if (e[0] != (EXFAT_ENTRY_FILE & ~EXFAT_IN_USE) + in_use) return 0;
    uint32_t secondaries = e[EXFAT_SET_COUNT_AT];
    // A set needs at least a stream entry and one name entry after the file entry.
    if (secondaries < 2 || secondaries > EXFAT_MAX_SET - 1) return 0;
    uint32_t entries = secondaries + 1;
    // The count comes from the disk, so the whole set must be shown to lie in the buffer before
    // the loop reads its entries.
    if (offset + static_cast<uint64_t>(entries) * EXFAT_ENTRY_BYTES > d.bytes.size()) return 0;
    for (uint32_t k = 1; k < entries; ++k) {
        uint8_t type = e[k * EXFAT_ENTRY_BYTES];
        // Secondary entries (C0h-FFh in use), each with the bit as the file entry has it.
        if ((type & EXFAT_IN_USE) != in_use || (type & EXFAT_SECONDARY) == 0) return 0;
    }
    const uint8_t* stream = e + EXFAT_ENTRY_BYTES;
    // The in-use bit is set before comparing, so one test serves live and erased sets; the loop
    // above has already checked the bit itself.
    if ((stream[0] | EXFAT_IN_USE) != EXFAT_ENTRY_STREAM) return 0;
    uint32_t name_length = stream[EXFAT_STREAM_NAME_LENGTH_AT];
    // A name entry holds 15 units, so a 16-unit name needs (16 + 14) / 15 = 2 entries and, with
    // the stream entry, at least 3 secondaries.
    uint32_t name_entries = (name_length + EXFAT_NAME_UNITS - 1) / EXFAT_NAME_UNITS;
    if (name_length == 0 || 1 + name_entries > secondaries) return 0;
    for (uint32_t k = 0; k < name_entries; ++k)
        if ((e[(2 + k) * EXFAT_ENTRY_BYTES] | EXFAT_IN_USE) != EXFAT_ENTRY_NAME) return 0;
    // The checksum ties the entries together: a set whose entries were partly overwritten by
    // another file's is dropped here.
    if (exfat_set_checksum(e, entries, true) != get_le16(e + EXFAT_SET_CHECKSUM_AT)) return 0;

    set->offset = offset;
    set->entries = entries;
    set->attributes = get_le16(e + EXFAT_FILE_ATTRIBUTES_AT);
    set->modified = get_le32(e + EXFAT_FILE_MODIFIED_AT);
    set->flags = stream[EXFAT_STREAM_FLAGS_AT];
    set->first_cluster = get_le32(stream + EXFAT_STREAM_FIRST_CLUSTER_AT);
    set->data_length = get_le64(stream + EXFAT_STREAM_DATA_LENGTH_AT);
    // An erased set whose valid length runs past its length describes no file
    // that can be given back.  (A live one is taken as the drive lists it.)
    if (erased && get_le64(stream + EXFAT_STREAM_VALID_LENGTH_AT) > set->data_length) return 0;
    set->name.clear();
    for (uint32_t i = 0; i < name_length; ++i) {
        // Names start at entry 2, after the file and stream entries. Unit 17 lies in entry 2 + 17
        // / 15 = 3, at position 2 there.
        const uint8_t* units = e + (2 + i / EXFAT_NAME_UNITS) * EXFAT_ENTRY_BYTES + EXFAT_NAME_UNITS_AT;
        set->name.push_back(static_cast<char16_t>(get_le16(units + 2 * (i % EXFAT_NAME_UNITS))));
    }
    return 1;
}

// Gives one byte for each character, with '?' for what the code page lacks. A surrogate pair
// counts as one character, so it becomes a single '?'.
std::string exfat_name_as_cp437(const std::u16string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        uint32_t unit = name[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            ++i;  // one character outside the code page
            out.push_back('?');
        } else if (unit >= 0x20 && unit < 0x7F) {
            out.push_back(static_cast<char>(unit));
        } else {
            int byte = cp437_from_unicode(unit);
            // A lookup result below 80h is not used: printable ASCII was handled above, and
            // control characters must not reach the output.
            out.push_back(byte >= 0x80 ? static_cast<char>(byte) : '?');
        }
    }
    return out;
}

// Joins surrogate pairs before encoding, so a character beyond FFFFh becomes one four-byte
// sequence and not two of three bytes.
std::string exfat_name_as_utf8(const std::u16string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        uint32_t c = name[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            // D83Dh DE00h gives 10000h + F400h + 200h = 1F600h, which is written as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Maps each 16-bit unit by itself, so the length stays the same. Names are fit to be compared
// without regard to case after both went through the same volume's table.
std::u16string exfat_upcased(const ExfatVolumeInfo& v, const std::u16string& name) {
    std::u16string out = name;
    // Each possible unit is an index, so a table of another size is not used and the name comes
    // back unchanged.
    if (v.upcase.size() == 65536)
        for (char16_t& unit : out) unit = static_cast<char16_t>(v.upcase[unit]);
    return out;
}
