// An exFAT volume opened below the file system: the FAT and bitmap in use,
// the volume's own root entries and its up-case table.
#include <algorithm>
#include <cstring>

#include "platform/little_endian.h"
#include "utillib/exfat.h"

namespace {}  // namespace

// Turns clusters into sector runs in the same order, so that an offset in the region is an offset
// in the file. With 64 sectors to a cluster, clusters 5, 6, 9 give a run of 128 sectors and one of
// 64.
std::vector<SectorExtent> exfat_cluster_extents(const ExfatLayout& g, const std::vector<uint32_t>& clusters) {
    std::vector<SectorExtent> extents;
    for (uint32_t c : clusters) {
        uint64_t sector = exfat_cluster_sector(g, c);
        // The second test keeps the 32-bit count from wrapping; a longer run simply starts a new
        // extent.
        if (!extents.empty() && extents.back().first + extents.back().count == sector &&
            extents.back().count <= 0xFFFFFFFFu - g.sectors_per_cluster) {
            extents.back().count += g.sectors_per_cluster;
        } else {
            extents.push_back({sector, g.sectors_per_cluster});
        }
    }
    return extents;
}

namespace {

// Reads the bytes of a chain into `out` (`bytes` of them).
int read_chain_bytes(ExfatVolumeInfo* v, const std::vector<uint32_t>& clusters, uint64_t bytes,
                     std::vector<uint8_t>* out) {
    // A region of its own, dropped on return. Reading byte by byte costs few disk calls because
    // neighbouring bytes share a window.
    ExfatRegion region{};
    region_init(&region, v->drive, v->geometry.bytes_per_sector, exfat_cluster_extents(v->geometry, clusters), bytes);
    out->resize(static_cast<size_t>(bytes));
    for (uint64_t i = 0; i < bytes; ++i) {
        const uint8_t* b = region_byte(&region, i);
        if (b == nullptr) return 1;
        (*out)[static_cast<size_t>(i)] = *b;
    }
    return 0;
}

}  // namespace

// Reads one entry of the active FAT. A cluster outside the volume and a failed read both come back
// as the end mark; for a failed read `v->fat.failed` is set as well.
uint32_t exfat_fat_get(ExfatVolumeInfo* v, uint32_t cluster) {
    if (!exfat_cluster_in_volume(v->geometry, cluster)) return EXFAT_FAT_END;
    const uint8_t* b = region_byte(&v->fat, static_cast<uint64_t>(cluster) * 4);
    if (b == nullptr) return EXFAT_FAT_END;
    return get_le32(b);  // a window holds whole sectors, so the four bytes lie together
}

// Bit 0 of byte 0 stands for cluster 2, so cluster 13 is bit 11: byte 1, bit 3. What cannot be
// read or lies outside the volume counts as used, so it is never taken for free space.
int exfat_cluster_used(ExfatVolumeInfo* v, uint32_t cluster) {
    if (!exfat_cluster_in_volume(v->geometry, cluster)) return 1;
    const uint8_t* b = region_byte(&v->bitmap, (cluster - 2) / 8);
    if (b == nullptr) return 1;
    return (*b >> ((cluster - 2) % 8)) & 1;
}

// Sets the bit in memory; region_flush on the bitmap puts it on the disk. The FAT is not touched.
void exfat_mark_used(ExfatVolumeInfo* v, uint32_t cluster) {
    if (!exfat_cluster_in_volume(v->geometry, cluster)) return;
    uint8_t* b = region_byte_for_change(&v->bitmap, (cluster - 2) / 8);
    if (b != nullptr) *b = static_cast<uint8_t>(*b | (1u << ((cluster - 2) % 8)));
}

// Searches downwards and returns the highest free cluster not above `from`. 0 means none was found
// or the bitmap could not be read; it cannot be mistaken for a cluster, as they start at 2.
uint32_t exfat_free_at_or_below(ExfatVolumeInfo* v, uint32_t from) {
    from = std::min(from, exfat_max_cluster(v->geometry));
    uint32_t c = from;
    while (c >= 2) {
        uint32_t bit = c - 2;
        const uint8_t* b = region_byte(&v->bitmap, bit / 8);
        if (b == nullptr) return 0;
        // A byte whose clusters are all in use is passed over at once.
        if (*b == 0xFF && bit % 8 == 7) {
            // Bit 7 of a byte belongs to clusters 9, 17, 25 and so on. Below 10 this is cluster 9,
            // the top of byte 0, so nothing is left; from 17 the step of 8 leads to 9.
            if (c < 10) return 0;
            c -= 8;
            continue;
        }
        if (((*b >> (bit % 8)) & 1) == 0) return c;
        --c;
    }
    return 0;
}

// Collects a chain and returns true when its end mark comes within `limit` clusters; a chain of
// exactly `limit` still passes. On false, `clusters` holds the part that was walked.
bool exfat_chain(ExfatVolumeInfo* v, uint32_t first, uint64_t limit, std::vector<uint32_t>* clusters) {
    clusters->clear();
    uint32_t c = first;
    while (clusters->size() < limit) {
        // Checked for `first` and for each link, so an entry of 0 or a bad-cluster mark in
        // mid-chain fails here.
        if (!exfat_cluster_in_volume(v->geometry, c)) return false;
        clusters->push_back(c);
        uint32_t next = exfat_fat_get(v, c);
        if (next == EXFAT_FAT_END) return true;
        // A cluster that points to itself is caught at once; longer loops run until `limit` stops
        // them.
        if (next == c) return false;
        c = next;
    }
    return false;
}

// Returns 0 when the volume is ready, 1 when exfat_probe finds no usable geometry, and 2 when the
// root, bitmap or up-case table is unsound. The steps build on each other: the FAT region needs
// the geometry, and the root directory and both tables are found through the FAT. After a failure
// `*v` is partly filled.
int exfat_open(char letter, ExfatVolumeInfo* v) {
    if (exfat_probe(letter, &v->geometry) != 1) return 1;
    const ExfatLayout& g = v->geometry;
    v->letter = letter;
    v->drive = static_cast<uint8_t>(letter - 'A');
    // With FAT offset 2048, length 8192 and the second FAT active, this is sector 10240.
    uint64_t fat_first = g.fat_offset + static_cast<uint64_t>(g.active_fat) * g.fat_length;
    region_init(&v->fat, v->drive, g.bytes_per_sector, {{fat_first, g.fat_length}},
                (static_cast<uint64_t>(g.cluster_count) + 2) * 4);

    ExfatDirectory root;
    // The 0 makes the read follow the FAT, as no length is known for the root.
    if (exfat_read_directory(v, g.root_cluster, 0, &root) != 0) return 2;
    bool have_bitmap = false;
    bool have_upcase = false;
    v->own_entries.clear();
    for (size_t at = 0; at + EXFAT_ENTRY_BYTES <= root.bytes.size(); at += EXFAT_ENTRY_BYTES) {
        const uint8_t* e = root.bytes.data() + at;
        if (e[0] == EXFAT_ENTRY_END) break;
        // With two FATs there can be two bitmaps; the one whose flag matches the active FAT is
        // used. The other is still kept in `own_entries`.
        if (e[0] == EXFAT_ENTRY_BITMAP && (e[EXFAT_BITMAP_FLAGS_AT] & EXFAT_FLAG_ACTIVE_FAT) == g.active_fat &&
            !have_bitmap) {
            have_bitmap = true;
            v->bitmap_cluster = get_le32(e + EXFAT_SYSTEM_FIRST_CLUSTER_AT);
            v->bitmap_bytes = get_le64(e + EXFAT_SYSTEM_LENGTH_AT);
        } else if (e[0] == EXFAT_ENTRY_UPCASE && !have_upcase) {
            have_upcase = true;
            v->upcase_checksum = get_le32(e + EXFAT_UPCASE_CHECKSUM_AT);
            v->upcase_cluster = get_le32(e + EXFAT_SYSTEM_FIRST_CLUSTER_AT);
            v->upcase_bytes = get_le64(e + EXFAT_SYSTEM_LENGTH_AT);
        } else if (e[0] != EXFAT_ENTRY_LABEL && e[0] != EXFAT_ENTRY_GUID && e[0] != EXFAT_ENTRY_BITMAP) {
            continue;
        }
        // Keeps the raw entries that belong to the volume itself, in root order. File sets and a
        // second up-case entry were passed over above.
        v->own_entries.insert(v->own_entries.end(), e, e + EXFAT_ENTRY_BYTES);
    }
    if (!have_bitmap || !have_upcase) return 2;
    // One bit for each cluster, rounded up: 1,000,000 clusters need 125,000 bytes.
    if (v->bitmap_bytes < (static_cast<uint64_t>(g.cluster_count) + 7) / 8) return 2;
    if (v->upcase_bytes == 0 || v->upcase_bytes > EXFAT_MAX_UPCASE_BYTES) return 2;

    std::vector<uint32_t> clusters;
    uint64_t limit = (v->bitmap_bytes + g.cluster_bytes - 1) / g.cluster_bytes;
    // The chain must be exactly as long as the size calls for, so that each byte of the bitmap has
    // a sector behind it.
    if (!exfat_chain(v, v->bitmap_cluster, limit, &clusters) || clusters.size() != limit) return 2;
    region_init(&v->bitmap, v->drive, g.bytes_per_sector, exfat_cluster_extents(g, clusters), v->bitmap_bytes);

    limit = (v->upcase_bytes + g.cluster_bytes - 1) / g.cluster_bytes;
    if (!exfat_chain(v, v->upcase_cluster, limit, &clusters) || clusters.size() != limit) return 2;
    if (read_chain_bytes(v, clusters, v->upcase_bytes, &v->upcase_raw) != 0) return 2;
    // The checksum covers the table as stored, so it is tested before the table is expanded.
    if (exfat_table_checksum(v->upcase_raw.data(), v->upcase_raw.size()) != v->upcase_checksum) return 2;
    // Room for the full table must be there before the expansion, which writes through a bare
    // pointer; exfat_upcased also depends on this size.
    v->upcase.resize(EXFAT_UPCASE_UNITS);
    exfat_expand_upcase(v->upcase_raw.data(), v->upcase_raw.size(), v->upcase.data());
    return 0;
}
