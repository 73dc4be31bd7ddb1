/*
 * Serves the metadata of an exFAT volume: the FAT, the allocation bitmap, the up-case table and
 * the flags in sector 0. volume_init sets up the sector cache and walks the root directory, which
 * yields the cluster runs of the bitmap and the up-case table; the bitmap functions then find a
 * cluster's bit through those runs. A metadata write first marks the volume dirty, then goes to
 * the device, then is told to the cache. volume_clean takes the mark away again after a sync.
 * volume_forget discards what was read, and volume_system walks the root again after it.
 */
#include "exfat/exfat_volume.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "drives/drive.h"
#include "platform/little_endian.h"

namespace {

// The most bitmap bytes volume_count_free reads at once, and the size of its buffer.
constexpr size_t COUNT_CHUNK = 65536;

// The clusters of a system file's FAT chain from `first`, enough for
// `bytes`: false when the chain is cut short, leaves the volume or loops.
bool system_runs(ExfatVolume* v, uint32_t first, uint64_t bytes, std::vector<ClusterRun>* runs) {
    runs->clear();
    // Rounds up to whole clusters: 5000 bytes in clusters of 4096 need 9095 / 4096 = 2. A length
    // of 0 needs none and succeeds with no runs.
    uint64_t need = (bytes + v->geometry.cluster_bytes - 1) / v->geometry.cluster_bytes;
    uint32_t cluster = first;
    for (uint64_t have = 0; have < need; have++) {
        // A chain longer than the volume has clusters must have come back on itself, so counting
        // ends a loop without a record of the clusters visited.
        if (!exfat_cluster_valid(*v, cluster) || have > v->geometry.cluster_count) {
            return false;
        }
        // Neighbouring clusters are joined: the chain 5, 6, 7, 20 becomes the runs {5, 3} and {20,
        // 1}.
        if (!runs->empty() && runs->back().first + runs->back().count == cluster) {
            runs->back().count++;
        } else {
            runs->push_back(ClusterRun{cluster, 1});
        }
        // The FAT entry of the last cluster needed is not read, so a chain that goes on past
        // `bytes` is accepted.
        if (have + 1 < need && !fat_get(v, cluster, &cluster)) {
            return false;
        }
    }
    return true;
}

// The volume byte of byte `at` of a file laid out in `runs`.
uint64_t run_offset(const ExfatVolume& v, const std::vector<ClusterRun>& runs, uint64_t at) {
    // With 4096-byte clusters and the runs {5, 3} and {20, 1}, byte 12300 has index 3 and
    // remainder 12. The first run takes 3 off the index, which leaves byte 12 of cluster 20.
    uint64_t index = at / v.geometry.cluster_bytes;
    for (const ClusterRun& r : runs) {
        if (index < r.count) {
            return exfat_cluster_offset(v, static_cast<uint32_t>(r.first + index)) + at % v.geometry.cluster_bytes;
        }
        index -= r.count;
    }
    // Reached only when `at` lies past the last run. The value is also the offset of the volume's
    // first byte, so it cannot serve as an error: `at` has to lie within the runs.
    return 0;
}

// The default up-case of a table that cannot be read: ASCII letters only.
void ascii_upcase(std::vector<uint16_t>* table) {
    table->resize(EXFAT_UPCASE_UNITS);
    for (uint32_t c = 0; c < EXFAT_UPCASE_UNITS; c++) {
        (*table)[c] = static_cast<uint16_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
}

// Reads and expands the up-case table; the ASCII default when it fails its
// checksum or cannot be read.
void read_upcase(ExfatVolume* v, uint32_t first, uint64_t bytes, uint32_t checksum) {
    std::vector<ClusterRun> runs;
    std::vector<uint8_t> raw;
    // The length is checked before the chain is walked and the buffer sized, so a damaged length
    // cannot ask for a huge allocation.
    bool ok = bytes >= 2 && bytes <= EXFAT_MAX_UPCASE_BYTES && system_runs(v, first, bytes, &runs);
    if (ok) {
        raw.resize(bytes);
        for (uint64_t at = 0; ok && at < bytes;) {
            uint64_t off = run_offset(*v, runs, at);
            // Reads stop at each cluster's end, because the next cluster of the table may lie
            // elsewhere on the volume.
            uint64_t n = std::min<uint64_t>(bytes - at, v->geometry.cluster_bytes - at % v->geometry.cluster_bytes);
            uint64_t moved = 0;
            ok = device_read(v->device, off, raw.data() + at, n, &moved) == DeviceResult::ok;
            at += n;
        }
    }
    // The default goes in first, which leaves a complete table on the early return below and under
    // the expansion.
    ascii_upcase(&v->upcase);
    if (!ok || exfat_table_checksum(raw.data(), raw.size()) != checksum) {
        return;
    }
    exfat_expand_upcase(raw.data(), raw.size(), v->upcase.data());
}

// What the walk of the root came to. volume_init refuses a volume only for NoBitmap, while
// volume_system answers both failures with the same error.
enum class SystemRead { Found, Unreadable, NoBitmap };

// Follows the root's cluster chain entry by entry until the end mark, the end of the chain or the
// size limit. system_known is set only on success, so after a failure volume_system walks the root
// again.
SystemRead read_system(ExfatVolume* v) {
    const ExfatGeometry& g = v->geometry;
    uint32_t cluster = g.root_cluster;
    bool have_bitmap = false;
    bool have_upcase = false;
    uint32_t upcase_first = 0;
    uint64_t upcase_bytes = 0;
    uint32_t upcase_sum = 0;
    // With two FATs there is a bitmap for each. The low bit of a bitmap entry's flags has to match
    // the FAT in use, or allocation would work on the other FAT's bitmap.
    uint32_t active = (g.fat_count == 2 && (g.volume_flags & EXFAT_FLAG_ACTIVE_FAT) != 0) ? 1 : 0;
    bool end = false;
    // Bounds the walk, so a root chain that loops still ends. With 32,768-byte clusters the
    // directory limit gives 8192 + 1 clusters, unless the volume has fewer.
    uint64_t most = std::min<uint64_t>(g.cluster_count, EXFAT_MAX_DIRECTORY_BYTES / g.cluster_bytes + 1);
    for (uint64_t walked = 0; !end && walked < most; walked++) {
        if (!exfat_cluster_valid(*v, cluster)) {
            break;
        }
        uint64_t base = exfat_cluster_offset(*v, cluster);
        for (uint32_t at = 0; !end && at < g.cluster_bytes; at += EXFAT_ENTRY_BYTES) {
            uint8_t e[EXFAT_ENTRY_BYTES];
            if (!volume_read_meta(v, base + at, e, EXFAT_ENTRY_BYTES)) {
                return SystemRead::Unreadable;
            }
            if (e[0] == EXFAT_ENTRY_END) {
                end = true;
            } else if (e[0] == EXFAT_ENTRY_BITMAP && (e[EXFAT_BITMAP_FLAGS_AT] & EXFAT_FLAG_ACTIVE_FAT) == active &&
                       !have_bitmap) {
                uint64_t bytes = get_le64(e + EXFAT_SYSTEM_LENGTH_AT);
                // The bitmap needs a bit for each cluster: 1001 clusters take 126 bytes. An entry
                // that is too short or has a broken chain leaves have_bitmap false, and a later
                // matching entry can still serve.
                have_bitmap = bytes >= (static_cast<uint64_t>(g.cluster_count) + 7) / 8 &&
                              system_runs(v, get_le32(e + EXFAT_SYSTEM_FIRST_CLUSTER_AT), bytes, &v->bitmap);
            } else if (e[0] == EXFAT_ENTRY_UPCASE && !have_upcase) {
                // The first up-case entry counts. Its table is read only after the walk, once a
                // bitmap is known to exist.
                have_upcase = true;
                upcase_sum = get_le32(e + EXFAT_UPCASE_CHECKSUM_AT);
                upcase_first = get_le32(e + EXFAT_SYSTEM_FIRST_CLUSTER_AT);
                upcase_bytes = get_le64(e + EXFAT_SYSTEM_LENGTH_AT);
            }
        }
        uint32_t next = 0;
        // Only the end mark is tested here; other values that are no cluster number stop the walk
        // at the check on top of the loop.
        if (!end && (!fat_get(v, cluster, &next) || next == EXFAT_FAT_END)) {
            break;
        }
        cluster = next;
    }
    if (!have_bitmap) {
        return SystemRead::NoBitmap;
    }
    if (have_upcase) {
        read_upcase(v, upcase_first, upcase_bytes, upcase_sum);
    } else {
        ascii_upcase(&v->upcase);
    }
    v->system_known = true;
    return SystemRead::Found;
}

// The volume byte of the bitmap byte that holds cluster `cluster`'s bit.
uint64_t bitmap_byte(const ExfatVolume& v, uint32_t cluster) { return run_offset(v, v.bitmap, (cluster - 2) / 8); }

}  // namespace

bool volume_init(ExfatVolume* v, std::string* reason) {
    const ExfatGeometry& g = v->geometry;
    // The cache has to stand before read_system, whose reads all go through it.
    sector_cache_init(&v->cache, g.bytes_per_sector, g.volume_sectors, EXFAT_CACHE_BYTES);
    // Kept from before the run's own marking, so volume_clean can tell a volume that was already
    // dirty from one this run marked.
    v->was_dirty = (g.volume_flags & EXFAT_FLAG_DIRTY) != 0;
    // A root that cannot be read (a damaged disk) still makes a drive: its
    // sectors stay reachable, and its file services fail as a damaged
    // disk's do.  A root that holds no bitmap is no exFAT volume to serve.
    if (read_system(v) == SystemRead::NoBitmap) {
        *reason = "an exFAT volume whose allocation bitmap cannot be found";
        return false;
    }
    return true;
}

DosError volume_system(ExfatVolume* v) {
    if (v->system_known) {
        return DosError::ok;
    }
    return read_system(v) == SystemRead::Found ? DosError::ok : DRIVE_CRITICAL;
}

// Serves the bytes from the cached sector and fills a slot on a miss. The range must not cross a
// sector's end, because only one sector is looked up and copied from.
bool volume_read_meta(ExfatVolume* v, uint64_t offset, void* out, uint32_t count) {
    uint32_t bps = v->geometry.bytes_per_sector;
    uint64_t sector = offset / bps;
    int slot = sector_cache_find(&v->cache, sector);
    if (slot < 0) {
        slot = sector_cache_claim(&v->cache, sector);
        // With no slot to be had, the bytes asked for are read straight from the device and
        // nothing is cached.
        if (slot < 0) {
            uint64_t moved = 0;
            return device_read(v->device, offset, out, count, &moved) == DeviceResult::ok;
        }
        uint64_t moved = 0;
        if (device_read(v->device, sector * bps, sector_cache_bytes(&v->cache, slot), bps, &moved) !=
            DeviceResult::ok) {
            // The slot was claimed for this sector but its bytes are not the sector's, so it must
            // not pass for data at the next lookup.
            v->cache.slots[slot].state = SectorSlotState::empty;
            return false;
        }
        v->cache.slots[slot].state = SectorSlotState::data;
    }
    // With 512-byte sectors, offset 1030 is sector 2, byte 6.
    memcpy(out, sector_cache_bytes(&v->cache, slot) + offset % bps, count);
    return true;
}

bool volume_write_meta(ExfatVolume* v, uint64_t offset, const void* in, uint32_t count) {
    // The mark goes before the change: if the run breaks off in between, the volume is already
    // known to be in use.
    if (!volume_mark_dirty(v)) {
        return false;
    }
    uint64_t moved = 0;
    bool ok = device_write(v->device, offset, in, count, &moved) == DeviceResult::ok;
    // The cache hears of a failed write too, as it is then uncertain what the device holds.
    sector_cache_written(&v->cache, offset, in, count, ok);
    return ok;
}

void volume_data_written(ExfatVolume* v, uint64_t offset, uint64_t count) {
    sector_cache_drop_bytes(&v->cache, offset, count);
}

namespace {

// Entries are four bytes wide. With fat_offset 128, fat_length 64, 512-byte sectors and the second
// FAT active, cluster 10 lies at (128 + 64) * 512 + 40 = 98344.
uint64_t fat_entry_offset(const ExfatVolume& v, uint32_t cluster) {
    const ExfatGeometry& g = v.geometry;
    uint32_t active = (g.fat_count == 2 && (g.volume_flags & EXFAT_FLAG_ACTIVE_FAT) != 0) ? 1 : 0;
    return (static_cast<uint64_t>(g.fat_offset) + static_cast<uint64_t>(active) * g.fat_length) * g.bytes_per_sector +
           static_cast<uint64_t>(cluster) * 4;
}

}  // namespace

bool fat_get(ExfatVolume* v, uint32_t cluster, uint32_t* next) {
    uint8_t b[4];
    if (!exfat_cluster_valid(*v, cluster) || !volume_read_meta(v, fat_entry_offset(*v, cluster), b, 4)) {
        return false;
    }
    *next = get_le32(b);
    return true;
}

bool fat_set(ExfatVolume* v, uint32_t cluster, uint32_t next) {
    uint8_t b[4];
    put_le32(b, next);
    // The validity check comes first and keeps a bad cluster number from writing outside the FAT
    // or marking the volume dirty.
    return exfat_cluster_valid(*v, cluster) && volume_write_meta(v, fat_entry_offset(*v, cluster), b, 4);
}

// Cluster 2 is bit 0 of the bitmap, so cluster 13 is bit 11: byte 1, bit 3, counted from the low
// end.
bool bitmap_get(ExfatVolume* v, uint32_t cluster, bool* used) {
    uint8_t b = 0;
    if (!exfat_cluster_valid(*v, cluster) || !volume_read_meta(v, bitmap_byte(*v, cluster), &b, 1)) {
        return false;
    }
    *used = (b >> ((cluster - 2) % 8) & 1) != 0;
    return true;
}

bool bitmap_set(ExfatVolume* v, uint32_t cluster, bool used) {
    uint8_t b = 0;
    // For clusters 0 and 1 the subtraction inside wraps round; the result is used only once the
    // cluster has passed the check below.
    uint64_t at = bitmap_byte(*v, cluster);
    if (!exfat_cluster_valid(*v, cluster) || !volume_read_meta(v, at, &b, 1)) {
        return false;
    }
    uint8_t bit = static_cast<uint8_t>(1u << ((cluster - 2) % 8));
    bool was = (b & bit) != 0;
    // A bit that already has the wanted value costs no write, does not mark the volume dirty and
    // leaves the free count alone, so freeing a cluster twice counts once.
    if (was == used) {
        return true;
    }
    b = static_cast<uint8_t>(used ? (b | bit) : (b & ~bit));
    if (!volume_write_meta(v, at, &b, 1)) {
        return false;
    }
    // The count moves only after the write succeeded. While it is unknown there is nothing to
    // keep, as volume_count_free will read the new bit.
    if (v->free_known) {
        v->free_clusters = used ? v->free_clusters - 1 : v->free_clusters + 1;
    }
    return true;
}

bool bitmap_find_free(ExfatVolume* v, uint32_t from, uint32_t* cluster) {
    const ExfatGeometry& g = v->geometry;
    *cluster = 0;
    // Success with cluster 0 means a full volume; a known count of 0 spares the search.
    if (v->free_known && v->free_clusters == 0) {
        return true;
    }
    uint32_t bps = g.bytes_per_sector;
    uint64_t total = g.cluster_count;
    // Bit numbers run from 0, two below cluster numbers. A `from` outside the volume starts the
    // search at the first cluster.
    uint64_t start = exfat_cluster_valid(*v, from) ? from - 2 : 0;
    std::vector<uint8_t> sector(bps);
    // A sector of the bitmap at a time: bits from `start` to the end, then from 0 to `start`.
    for (uint64_t pass = 0; pass < 2; pass++) {
        uint64_t bit = pass == 0 ? start : 0;
        uint64_t stop = pass == 0 ? total : start;
        while (bit < stop) {
            uint64_t byte = bit / 8;
            uint64_t in_sector = byte % bps;
            // Clusters are whole sectors, so a sector of the bitmap never spans two runs and one
            // lookup places all of it.
            uint64_t off = run_offset(*v, v->bitmap, byte - in_sector);
            if (!volume_read_meta(v, off, sector.data(), bps)) {
                return false;
            }
            // The first bit past this sector, or `stop` if that comes sooner. With 512-byte
            // sectors, bit 5000 is in byte 625, whose sector ends at bit 1024 * 8 = 8192.
            uint64_t sector_end = std::min<uint64_t>(stop, (byte - in_sector + bps) * 8);
            for (; bit < sector_end; bit++) {
                uint64_t i = bit / 8 - (byte - in_sector);
                // A full byte is passed over in one step, 7 here and 1 from the loop. It must
                // start on a byte and lie wholly before sector_end, or the jump would run past the
                // range.
                if (sector[i] == 0xFF && bit % 8 == 0 && bit + 8 <= sector_end) {
                    bit += 7;
                    continue;
                }
                if ((sector[i] >> (bit % 8) & 1) == 0) {
                    *cluster = static_cast<uint32_t>(bit + 2);
                    return true;
                }
            }
        }
    }
    return true;
}

// Reads the bitmap past the cache, which spares the cached sectors and gives the same answer,
// since each bitmap change is written through to the device. A failed read leaves the count
// unknown, to be tried again.
bool volume_count_free(ExfatVolume* v) {
    if (v->free_known) {
        return true;
    }
    uint64_t total = v->geometry.cluster_count;
    uint64_t bytes = (total + 7) / 8;
    std::vector<uint8_t> chunk(COUNT_CHUNK);
    uint64_t used = 0;
    for (uint64_t at = 0; at < bytes;) {
        // Within one cluster of the bitmap at a time.
        uint64_t n =
            std::min<uint64_t>({bytes - at, COUNT_CHUNK, v->geometry.cluster_bytes - at % v->geometry.cluster_bytes});
        uint64_t moved = 0;
        if (device_read(v->device, run_offset(*v, v->bitmap, at), chunk.data(), n, &moved) != DeviceResult::ok) {
            return false;
        }
        for (uint64_t i = 0; i < n; i++) {
            uint8_t b = chunk[i];
            // The spare bits of the last byte belong to no cluster and may be set. With 1003
            // clusters only the low three bits of byte 125 count.
            if (at + i == bytes - 1 && total % 8 != 0) {
                b = static_cast<uint8_t>(b & ((1u << (total % 8)) - 1));  // bits past the last cluster
            }
            used += static_cast<uint64_t>(__builtin_popcount(b));
        }
        at += n;
    }
    // The minimum keeps the unsigned subtraction from wrapping.
    v->free_clusters = total - std::min(used, total);
    v->free_known = true;
    return true;
}

namespace {

// Changes the flags (and percent in use) of sector 0 as it is now on the
// device.
bool write_flags(ExfatVolume* v, bool dirty, bool percent) {
    // Room for 4096 bytes, the largest sector exFAT allows.
    uint8_t sector[4096];
    uint32_t bps = v->geometry.bytes_per_sector;
    uint64_t moved = 0;
    if (device_read(v->device, 0, sector, bps, &moved) != DeviceResult::ok) {
        return false;
    }
    uint16_t flags = get_le16(sector + EXFAT_VOLUME_FLAGS_AT);
    uint16_t wanted = static_cast<uint16_t>(dirty ? (flags | EXFAT_FLAG_DIRTY) : (flags & ~EXFAT_FLAG_DIRTY));
    uint8_t old_percent = sector[EXFAT_PERCENT_IN_USE_AT];
    uint8_t new_percent = old_percent;
    uint64_t total = v->geometry.cluster_count;
    // A stored 0xFF is left alone, and without a known free count the old figure stays. With 1000
    // clusters and 250 free the new value is 75, rounded down.
    if (percent && v->free_known && old_percent != 0xFF && total != 0) {
        new_percent = static_cast<uint8_t>((total - v->free_clusters) * 100 / total);
    }
    // Nothing would change, so the boot sector is not written.
    if (wanted == flags && new_percent == old_percent) {
        return true;
    }
    // Only these bytes of the sector change.
    uint8_t patch[8];
    // Eight bytes from the flags on take in the percent byte as well; those in between go back as
    // they were just read.
    memcpy(patch, sector + EXFAT_VOLUME_FLAGS_AT, sizeof patch);
    put_le16(patch, wanted);
    patch[EXFAT_PERCENT_IN_USE_AT - EXFAT_VOLUME_FLAGS_AT] = new_percent;
    // The cached copy goes before the write, so whether it succeeds or fails no old sector 0 is
    // served afterwards.
    sector_cache_drop(&v->cache, 0);
    return device_write(v->device, EXFAT_VOLUME_FLAGS_AT, patch, sizeof patch, &moved) == DeviceResult::ok;
}

}  // namespace

bool volume_mark_dirty(ExfatVolume* v) {
    // With a backup geometry dirty_set stays false, so volume_clean does not write the flags
    // either.
    if (v->dirty_set || v->geometry.from_backup) {
        return true;  // a damaged main boot region is left as it is
    }
    // The sync puts the flag on the device ahead of the first change it announces. If either step
    // fails dirty_set stays false, and the next write tries again.
    if (!write_flags(v, true, false) || device_sync(v->device) != 0) {
        return false;
    }
    v->dirty_set = true;
    return true;
}

// The order matters: the run's changes are synced first, then the flag is cleared, then that is
// synced. If the first sync fails the flag stays set on the device.
int volume_clean(ExfatVolume* v) {
    int error = device_sync(v->device);
    if (error != 0 || !v->dirty_set) {
        return error;
    }
    // A volume the run found dirty stays dirty: its checker has yet to see it.
    if (!write_flags(v, v->was_dirty, true)) {
        return EIO;
    }
    // From here the next metadata write marks the volume again.
    v->dirty_set = false;
    return device_sync(v->device);
}

// Only marks things as unknown: the bitmap runs and the up-case table keep their old contents
// until read_system replaces them, and dirty_set stays, as the flag on the device is still this
// run's to clear.
void volume_forget(ExfatVolume* v) {
    sector_cache_forget(&v->cache);
    v->system_known = false;
    v->free_known = false;
    v->generation++;
}
