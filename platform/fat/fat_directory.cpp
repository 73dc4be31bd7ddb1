/*
 * Walks FAT directories and finds, adds, rewrites and erases their 32-byte entries. Searches run
 * on dir_walk_next, which turns an entry's index into a device offset, by plain arithmetic in the
 * fixed root of FAT12 and FAT16 and along the cluster chain elsewhere. It hands back the entry
 * with its EntryPlace, by which dir_read_entry and dir_write_entry reach it again. The walk passes
 * erased entries and the end mark on like others, so its callers judge them.
 */
#include "fat/fat_directory.h"

#include <cstring>

#include "drives/drive.h"
#include "fat/fat_names.h"
#include "platform/dos.h"
#include "platform/little_endian.h"

uint32_t entry_cluster(const FatLayout& layout, const uint8_t* e) {
    // Only FAT32 keeps the upper half of the cluster number in the entry; for the others it counts
    // as 0, and set_entry_cluster leaves those bytes alone.
    uint32_t high = layout.fat_bits == 32 ? get_le16(e + DIR_START_HIGH_AT) : 0;
    return (high << 16) | get_le16(e + DIR_START_AT);
}

uint32_t entry_size(const uint8_t* e) { return get_le32(e + DIR_SIZE_AT); }

uint16_t entry_time(const uint8_t* e) { return get_le16(e + DIR_TIME_AT); }

uint16_t entry_date(const uint8_t* e) { return get_le16(e + DIR_DATE_AT); }

void set_entry_cluster(const FatLayout& layout, uint8_t* e, uint32_t cluster) {
    if (layout.fat_bits == 32) {
        put_le16(e + DIR_START_HIGH_AT, static_cast<uint16_t>(cluster >> 16));
    }
    put_le16(e + DIR_START_AT, static_cast<uint16_t>(cluster));
}

void set_entry_size(uint8_t* e, uint32_t size) { put_le32(e + DIR_SIZE_AT, size); }

void set_entry_time(uint8_t* e, uint16_t time, uint16_t date) {
    put_le16(e + DIR_TIME_AT, time);
    put_le16(e + DIR_DATE_AT, date);
}

bool entry_is_file_or_dir(const uint8_t* e) {
    // The volume bit is also set in long-name entries, so this one test leaves out both labels and
    // long names.
    return e[0] != DIR_ENTRY_END && e[0] != DIR_ENTRY_ERASED && (e[DIR_ATTRIBUTE_AT] & DOS_ATTR_VOLUME) == 0;
}

void dir_walk_start(DirWalk* walk, FatVolume* volume, uint32_t dir, uint32_t index) {
    dir_walk_resume(walk, volume, dir, index, 0, 0);
}

// Takes up a walk at a remembered spot: `cluster` is the one at position `ordinal` of the chain. A
// value that is no chain cluster becomes 0, which makes dir_walk_next start from the directory's
// first cluster.
void dir_walk_resume(DirWalk* walk, FatVolume* volume, uint32_t dir, uint32_t index, uint32_t ordinal,
                     uint32_t cluster) {
    walk->volume = volume;
    walk->dir = dir;
    walk->index = index;
    walk->ordinal = ordinal;
    walk->cluster = fat_map_is_next(volume->fat, cluster) ? cluster : 0;
    walk->last_cluster = 0;
    walk->capped = false;
    // No sector starts at this offset, so the first step has to read.
    walk->buffer_offset = UINT64_MAX;
    walk->buffer.resize(volume->layout.bytes_per_sector);
}

DosError dir_walk_next(DirWalk* walk, uint8_t entry[32], EntryPlace* place) {
    FatVolume* v = walk->volume;
    const FatLayout& l = v->layout;
    uint64_t offset = 0;
    uint64_t extent_end = 0;
    if (walk->dir == ROOT_DIRECTORY && l.fat_bits != 32) {
        // The fixed root has a set number of entries and no chain; last_cluster stays 0, as there
        // is nothing to extend.
        if (walk->index >= l.root_entries) {
            return DosError::no_more_files;
        }
        offset =
            static_cast<uint64_t>(l.first_root_sector) * l.bytes_per_sector + static_cast<uint64_t>(walk->index) * 32;
        extent_end = static_cast<uint64_t>(l.first_root_sector + l.root_sectors) * l.bytes_per_sector;
    } else {
        if (walk->index >= FAT_MAX_DIR_ENTRIES) {
            // Tells dir_free_slot that the size limit ended the walk and not the end of the chain.
            walk->capped = true;
            return DosError::no_more_files;
        }
        uint32_t start = walk->dir == ROOT_DIRECTORY ? l.root_cluster : walk->dir;
        uint32_t per_cluster = l.cluster_bytes / 32;
        // With 2048-byte clusters, 64 entries fit in each: index 130 is in the chain's cluster 2,
        // entry 2, at byte 64.
        uint32_t need = walk->index / per_cluster;
        // A chain can only be followed forwards, so a position past the wanted one starts again at
        // the first cluster.
        if (walk->cluster == 0 || walk->ordinal > need) {
            if (!fat_map_is_next(v->fat, start)) {
                return DosError::no_more_files;
            }
            walk->cluster = start;
            walk->ordinal = 0;
        }
        while (walk->ordinal < need) {
            uint32_t next = 0;
            if (fat_map_get(&v->fat, walk->cluster, &next) != FatMapResult::ok) {
                return DRIVE_CRITICAL;
            }
            if (!fat_map_is_next(v->fat, next)) {
                // Remembered for grow_directory, which links a new cluster behind it.
                walk->last_cluster = walk->cluster;
                return DosError::no_more_files;
            }
            walk->cluster = next;
            walk->ordinal++;
        }
        offset = cluster_offset(*v, walk->cluster) + static_cast<uint64_t>(walk->index % per_cluster) * 32;
        extent_end = cluster_offset(*v, walk->cluster) + l.cluster_bytes;
    }
    uint64_t sector_offset = offset - offset % l.bytes_per_sector;
    // The sector is kept between steps: with 512-byte sectors, one read serves 16 entries.
    if (walk->buffer_offset != sector_offset) {
        if (!volume_read_directory(v, sector_offset, walk->buffer.data(), l.bytes_per_sector, extent_end)) {
            // After a failed read the buffer may hold anything, so it must not match a later step.
            walk->buffer_offset = UINT64_MAX;
            return DRIVE_CRITICAL;
        }
        walk->buffer_offset = sector_offset;
    }
    memcpy(entry, walk->buffer.data() + (offset - sector_offset), 32);
    place->dir = walk->dir;
    place->index = walk->index;
    place->offset = offset;
    // The index moves only on success. After an error the same entry can be tried again, and at
    // the end of a chain the index equals the number of entries the chain holds.
    walk->index++;
    return DosError::ok;
}

DosError dir_find(FatVolume* volume, uint32_t dir, const uint8_t name[11], uint8_t entry[32], EntryPlace* place) {
    DirWalk walk;
    dir_walk_start(&walk, volume, dir, 0);
    for (;;) {
        DosError r = dir_walk_next(&walk, entry, place);
        if (r == DosError::no_more_files) {
            return DosError::file_not_found;
        }
        if (r != DosError::ok) {
            return r;
        }
        // The end mark closes the directory, so whatever lies after it is not searched.
        if (entry[0] == DIR_ENTRY_END) {
            return DosError::file_not_found;
        }
        if (entry_is_file_or_dir(entry) && name11_equal(entry, name)) {
            return DosError::ok;
        }
    }
}

namespace {

// Adds one cleared cluster to the end of a subdirectory's chain.
DosError grow_directory(FatVolume* v, uint32_t last_cluster, uint32_t first_index, EntryPlace* place) {
    // The steps run in a fixed order: take a cluster, clear it, link it to the chain, commit the
    // map. Clearing comes before linking, as old bytes in the cluster would otherwise show up as
    // entries.
    uint32_t c = 0;
    if (fat_map_allocate(&v->fat, &c) != FatMapResult::ok) {
        return DRIVE_CRITICAL;
    }
    // Success with cluster 0 means the volume has no free one.
    if (c == 0) {
        return DosError::access_denied;
    }
    std::vector<uint8_t> zero(v->layout.cluster_bytes, 0);
    uint64_t moved = 0;
    volume_data_written(v, cluster_offset(*v, c), zero.size());
    if (device_write(v->device, cluster_offset(*v, c), zero.data(), zero.size(), &moved) != DeviceResult::ok) {
        (void)fat_map_set(&v->fat, c, FAT_MAP_FREE);  // the failure above is the answer
        return DRIVE_CRITICAL;
    }
    if (fat_map_set(&v->fat, last_cluster, c) != FatMapResult::ok) {
        (void)fat_map_set(&v->fat, c, FAT_MAP_FREE);  // the failure above is the answer
        return DRIVE_CRITICAL;
    }
    if (fat_map_commit(&v->fat) != FatMapResult::ok) {
        return DRIVE_CRITICAL;
    }
    // The directory is not known here; dir_free_slot fills it in.
    place->dir = 0;
    place->index = first_index;
    place->offset = cluster_offset(*v, c);
    return DosError::ok;
}

// Rotates the sum right by one bit and adds the next byte, modulo 256: 81h turns to C0h before the
// addition. Long-name entries carry this value, which ties them to their short entry.
uint8_t short_name_checksum(const uint8_t* name) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; i++) {
        sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name[i]);
    }
    return sum;
}

void blank_long_name(uint8_t* e) {
    for (int at : LONG_NAME_UNIT_AT) {
        // Each unit is UTF-16 with the low byte first, so a space is 20h, 00h.
        e[at] = ' ';
        e[at + 1] = 0;
    }
}

}  // namespace

DosError dir_free_slot(FatVolume* volume, uint32_t dir, EntryPlace* place) {
    DirWalk walk;
    dir_walk_start(&walk, volume, dir, 0);
    uint8_t entry[32];
    for (;;) {
        DosError r = dir_walk_next(&walk, entry, place);
        if (r == DosError::no_more_files) {
            break;
        }
        if (r != DosError::ok) {
            return r;
        }
        if (entry[0] == DIR_ENTRY_END || entry[0] == DIR_ENTRY_ERASED) {
            return DosError::ok;
        }
    }
    // A directory can grow only when the walk reached the end of a real chain. The fixed root, one
    // at the size limit and one whose chain never began are refused.
    bool fixed_root = dir == ROOT_DIRECTORY && volume->layout.fat_bits != 32;
    if (fixed_root || walk.capped || walk.last_cluster == 0) {
        return DosError::access_denied;
    }
    // The walk stopped one past the last entry, which is the index of the new cluster's first: 128
    // after two full clusters of 64.
    DosError r = grow_directory(volume, walk.last_cluster, walk.index, place);
    place->dir = dir;
    return r;
}

DosError dir_read_entry(FatVolume* volume, const EntryPlace& place, uint8_t entry[32]) {
    return volume_read_directory(volume, place.offset, entry, 32, place.offset + 32) ? DosError::ok : DRIVE_CRITICAL;
}

DosError dir_write_entry(FatVolume* volume, const EntryPlace& place, const uint8_t entry[32]) {
    return volume_write_directory(volume, place.offset, entry, 32) ? DosError::ok : DRIVE_CRITICAL;
}

// The short entry must still have its whole name when this runs, since the checksum is taken from
// it.
DosError dir_erase_long_name(FatVolume* volume, const EntryPlace& place, bool blank) {
    if (place.index == 0) {
        return DosError::ok;
    }
    uint8_t entry[32];
    DosError r = dir_read_entry(volume, place, entry);
    if (r != DosError::ok) {
        return r;
    }
    uint8_t checksum = short_name_checksum(entry);

    // The long-name entries of a name stand directly before its short entry,
    // numbered 1, 2, ... backwards, the last one flagged 40h.
    uint32_t from = place.index > 20 ? place.index - 20 : 0;
    std::vector<uint8_t> before;
    std::vector<EntryPlace> places;
    DirWalk walk;
    dir_walk_start(&walk, volume, place.dir, from);
    // The walk only goes forwards, so the entries are gathered first and then gone through from
    // the back.
    while (walk.index < place.index) {
        uint8_t e[32];
        EntryPlace p;
        r = dir_walk_next(&walk, e, &p);
        if (r != DosError::ok) {
            // The short entry was just read at a higher index, so a directory that ends before it
            // is inconsistent and counts as a disk failure.
            return r == DosError::no_more_files ? DRIVE_CRITICAL : r;
        }
        before.insert(before.end(), e, e + 32);
        places.push_back(p);
    }
    uint8_t expected = 1;
    // A 30-character name takes three entries, met from the back as 1, 2 and 3 with the last flag
    // on 3. The first that does not match in number or checksum ends the loop, which leaves pieces
    // of other names untouched.
    for (size_t j = places.size(); j-- > 0;) {
        uint8_t* e = before.data() + 32 * j;
        if (e[DIR_ATTRIBUTE_AT] != DIR_ATTR_LONG_NAME || e[0] == DIR_ENTRY_ERASED || e[0] == DIR_ENTRY_END ||
            (e[0] & LONG_NAME_ORDINAL) != expected || e[LONG_NAME_CHECKSUM_AT] != checksum) {
            break;
        }
        // Read before the erase mark overwrites the byte that holds the flag.
        bool last = (e[0] & LONG_NAME_LAST) != 0;
        e[0] = DIR_ENTRY_ERASED;
        if (blank) {
            blank_long_name(e);
        }
        r = dir_write_entry(volume, places[j], e);
        if (r != DosError::ok) {
            return r;
        }
        if (last) {
            break;
        }
        expected++;
    }
    return DosError::ok;
}

DosError dir_erase(FatVolume* volume, const EntryPlace& place, bool blank) {
    // The long name goes first: the erase mark replaces the short name's first byte, and the
    // checksum would no longer match.
    DosError r = dir_erase_long_name(volume, place, blank);
    if (r != DosError::ok) {
        return r;
    }
    uint8_t entry[32];
    r = dir_read_entry(volume, place, entry);
    if (r != DosError::ok) {
        return r;
    }
    entry[0] = DIR_ENTRY_ERASED;
    if (blank) {
        // Together with the mark this covers the 11 name bytes; attribute, times, start cluster
        // and size stay.
        memset(entry + 1, ' ', 10);
    }
    return dir_write_entry(volume, place, entry);
}
