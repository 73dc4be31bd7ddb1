// A mounted exFAT volume: the device it lies on, its geometry, the cache of
// the sectors of its FAT, allocation bitmap and directories, its up-case
// table, where its bitmap lies, the free-cluster count, and the dirty flag
// of the run.  Every change is written straight through to the device, so
// the cache never holds what the image does not; file data is never cached
// (a data write drops the sectors it covers).  It knows clusters, the FAT
// and the bitmap; entry sets and files are exfat_directory's and
// exfat_files'.
#pragma once

#include <cstdint>

#include "platform/dos.h"
#include <string>
#include <vector>

#include "exfat/exfat_boot.h"
#include "fat/image_device.h"
#include "fat/sector_cache.h"

constexpr uint64_t EXFAT_CACHE_BYTES = 2u << 20;
// No directory is larger: a longer one is read no further.
constexpr uint64_t EXFAT_MAX_DIRECTORY_BYTES = 256u << 20;

// A run of clusters that follow one another on the volume.
struct ClusterRun {
    uint32_t first;
    uint32_t count;
};

struct ExfatVolume {
    ImageDevice device;
    ExfatGeometry geometry;
    SectorCache cache;               // sectors numbered from the volume's first
    std::vector<uint16_t> upcase;    // 65,536 entries: the up-case of each UTF-16 unit
    std::vector<ClusterRun> bitmap;  // the clusters of the allocation bitmap
    bool system_known = false;       // bitmap and up-case table read since the last forget
    uint64_t free_clusters = 0;
    bool free_known = false;
    uint32_t next_free = 2;   // where the search for a free cluster starts
    bool dirty_set = false;   // this run set VolumeDirty and has not cleared it
    bool was_dirty = false;   // the volume was dirty when the run found it
    uint32_t generation = 0;  // moves on with every forget
};

// Sets up the cache once device and geometry are in place, and reads the
// bitmap's place and the up-case table.  False with the reason when the
// root directory holds no usable bitmap; a root that cannot be read is
// tried again at each file service.
[[nodiscard]] bool volume_init(ExfatVolume* v, std::string* reason);

// Reads the bitmap's place and the up-case table again after a forget:
// 0, or DRIVE_CRITICAL when they cannot be read.
[[nodiscard]] DosError volume_system(ExfatVolume* v);

inline uint64_t exfat_cluster_offset(const ExfatVolume& v, uint32_t cluster) {
    const ExfatGeometry& g = v.geometry;
    return (static_cast<uint64_t>(g.heap_offset) + static_cast<uint64_t>(cluster - 2) * g.sectors_per_cluster) *
           g.bytes_per_sector;
}

inline bool exfat_cluster_valid(const ExfatVolume& v, uint64_t cluster) {
    return cluster >= 2 && cluster <= static_cast<uint64_t>(v.geometry.cluster_count) + 1;
}

// Metadata bytes (within one sector) at byte `offset` of the volume,
// through the cache.  False when the sector cannot be read or written.
[[nodiscard]] bool volume_read_meta(ExfatVolume* v, uint64_t offset, void* out, uint32_t count);
[[nodiscard]] bool volume_write_meta(ExfatVolume* v, uint64_t offset, const void* in, uint32_t count);

// File data was written at [offset, offset + count): no cached sector there may stay.
void volume_data_written(ExfatVolume* v, uint64_t offset, uint64_t count);

// The FAT entry of a cluster (in the active FAT), and its change.
[[nodiscard]] bool fat_get(ExfatVolume* v, uint32_t cluster, uint32_t* next);
[[nodiscard]] bool fat_set(ExfatVolume* v, uint32_t cluster, uint32_t next);

// The bitmap bit of a cluster, and its change (which keeps the free count).
[[nodiscard]] bool bitmap_get(ExfatVolume* v, uint32_t cluster, bool* used);
[[nodiscard]] bool bitmap_set(ExfatVolume* v, uint32_t cluster, bool used);

// The first free cluster from `from` on (round the volume once): 0 when
// the volume is full; false when the bitmap cannot be read.
[[nodiscard]] bool bitmap_find_free(ExfatVolume* v, uint32_t from, uint32_t* cluster);

// Counts the free clusters once (a read of the whole bitmap); false when
// the bitmap cannot be read.
[[nodiscard]] bool volume_count_free(ExfatVolume* v);

// Sets VolumeDirty at the first write of the run (re-reading sector 0, so
// that an absolute write is never undone): false when it cannot be written.
[[nodiscard]] bool volume_mark_dirty(ExfatVolume* v);

// The run's changes are on the device: VolumeDirty cleared again (when
// this run set it) and PercentInUse brought up to date.  0 or the host's
// error number.
[[nodiscard]] int volume_clean(ExfatVolume* v);

// Forgets everything read from the device (after an absolute sector
// write or a disk reset).  Allocates nothing.
void volume_forget(ExfatVolume* v);
