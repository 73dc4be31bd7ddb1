// The passes of the disk wiper over an exFAT volume.
#include "exfat_wipe.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine.h"
#include "ordinal.h"
#include "platform/little_endian.h"
#include "utillib/console.h"
#include "utillib/exfat.h"
#include "utillib/fat.h"
#include "utillib/frame.h"

namespace {

constexpr uint32_t CALL_BYTES = 1u << 20;

struct ExfatWipe {
    bool active;
    bool system_known;  // the bitmap and up-case table were found (the root could be read)
    ExfatVolumeInfo volume;
    std::vector<uint32_t> bitmap_clusters;  // the chains the empty volume keeps
    std::vector<uint32_t> upcase_clusters;
    std::vector<uint8_t> buffer;  // CALL_BYTES, or one sector more when sectors are larger
};

ExfatWipe wipe;

const ExfatLayout& geometry() { return wipe.volume.geometry; }
uint8_t drive_number() { return wipe.volume.drive; }
uint32_t sector_bytes() { return geometry().bytes_per_sector; }
uint32_t sectors_per_call() {
    return std::max<uint32_t>(1, static_cast<uint32_t>(wipe.buffer.size()) / sector_bytes());
}

uint32_t first_scope_cluster(const DiskWipeSettings& settings) {
    uint32_t max = exfat_max_cluster(geometry());
    return settings.erased_only ? exfat_free_at_or_below(&wipe.volume, max) : max;
}

uint32_t next_scope_cluster(const DiskWipeSettings& settings, uint32_t cluster) {
    if (cluster <= 2) return 0;
    return settings.erased_only ? exfat_free_at_or_below(&wipe.volume, cluster - 1) : cluster - 1;
}

// Sectors from `first` on, in calls from (or into) the buffer.  0, or 1
// when a call failed.
int move_sectors(uint64_t first, uint64_t count, bool write) {
    while (count != 0) {
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, sectors_per_call()));
        if (first + n - 1 > 0xFFFFFFFFu) return 1;
        int failed = write ? write_sectors(drive_number(), FirstSector{static_cast<uint32_t>(first)},
                                           SectorCount{static_cast<uint16_t>(n)}, wipe.buffer)
                           : read_sectors(drive_number(), FirstSector{static_cast<uint32_t>(first)},
                                          SectorCount{static_cast<uint16_t>(n)}, wipe.buffer);
        if (failed != 0) return 1;
        first += n;
        count -= n;
    }
    return 0;
}

// A cluster read back and compared, call by call: 0 the same, 1 a read
// failed, 2 a difference (reported).
int verify_cluster(const DiskWipeSettings& settings, uint32_t cluster, uint8_t value) {
    uint64_t first = exfat_cluster_sector(geometry(), cluster);
    uint64_t count = geometry().sectors_per_cluster;
    while (count != 0) {
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, sectors_per_call()));
        if (first + n - 1 > 0xFFFFFFFFu || read_sectors(drive_number(), FirstSector{static_cast<uint32_t>(first)},
                                                        SectorCount{static_cast<uint16_t>(n)}, wipe.buffer) != 0)
            return 1;
        if (compare_bytes(settings, wipe.buffer.data(), value, n * sector_bytes(), cluster) != 0) return 2;
        first += n;
        count -= n;
    }
    return 0;
}

void show_progress(const DiskWipeSettings& settings, uint32_t cluster) {
    if (settings.log) return;
    put_char('\r');
    put_number(cluster);
    put_text("  \b\b");
}

// Scope clusters that follow each other: `count` of them from `high` down,
// as many as one call moves (one when a cluster is a call or more), and
// the scope's cluster after them.
struct Run {
    uint32_t high;
    uint32_t count;
    uint32_t next;
};

Run next_run(const DiskWipeSettings& settings, uint32_t high) {
    uint32_t most = std::max<uint32_t>(1, static_cast<uint32_t>(wipe.buffer.size()) / geometry().cluster_bytes);
    Run run = {high, 1, next_scope_cluster(settings, high)};
    while (run.count < most && run.next != 0 && run.next == high - run.count) {
        ++run.count;
        run.next = next_scope_cluster(settings, run.next);
    }
    return run;
}

uint64_t run_first_sector(const Run& run) { return exfat_cluster_sector(geometry(), run.high - run.count + 1); }

void report_sector_error(const char* operation, uint64_t sector) {
    put_line_end();
    put_error_operation(operation);
    put_text(" the system portion: sector ");
    put_number(static_cast<uint32_t>(sector));
    put_line_end();
    exit_code = 1;
}

// The sectors outside the heap that the entire disk takes, highest first:
// those after the heap, then those before it down to the boot region.
struct SystemSpan {
    uint64_t low, high;  // [low, high)
};

std::vector<SystemSpan> system_spans() {
    const ExfatLayout& g = geometry();
    uint64_t heap_end = g.heap_offset + static_cast<uint64_t>(g.cluster_count) * g.sectors_per_cluster;
    std::vector<SystemSpan> spans;
    uint64_t volume_end = std::min<uint64_t>(g.volume_sectors, 0x100000000ull);
    if (volume_end > heap_end) spans.push_back({heap_end, volume_end});
    if (g.heap_offset > EXFAT_BOTH_BOOT_REGIONS) spans.push_back({EXFAT_BOTH_BOOT_REGIONS, g.heap_offset});
    return spans;
}

// The system sectors from the buffer, in calls from the highest down; a
// call that fails is done again sector by sector, each failure reported.
void write_system_sectors() {
    for (const SystemSpan& span : system_spans()) {
        uint64_t high = span.high;
        while (high > span.low) {
            uint64_t n = std::min<uint64_t>(high - span.low, sectors_per_call());
            uint64_t first = high - n;
            if (move_sectors(first, n, true) != 0) {
                for (uint64_t s = high; s-- > first;)
                    if (move_sectors(s, 1, true) != 0) report_sector_error("writing", s);
            }
            high = first;
        }
    }
}

void verify_system_sectors(const DiskWipeSettings& settings, uint8_t value) {
    for (const SystemSpan& span : system_spans()) {
        uint64_t high = span.high;
        while (high > span.low) {
            uint64_t n = std::min<uint64_t>(high - span.low, sectors_per_call());
            uint64_t first = high - n;
            bool whole = n > 1 && move_sectors(first, n, false) == 0;
            for (uint64_t s = high; s-- > first;) {
                const uint8_t* bytes = wipe.buffer.data() + static_cast<size_t>(s - first) * sector_bytes();
                if (!whole) {
                    if (move_sectors(s, 1, false) != 0) {
                        report_sector_error("reading", s);
                        continue;
                    }
                    bytes = wipe.buffer.data();
                }
                // The first difference ends the check of the system area.
                if (compare_bytes(settings, bytes, value, sector_bytes(), 0) != 0) return;
            }
            high = first;
        }
    }
}

// Writes the bytes a region of `sectors` sectors is to hold, a call at a
// time: `fill` gives the bytes from the region's byte `offset` on into the
// zeroed buffer.  Failures are reported with the sector they began at.
template <typename Fill> void write_region(const ExfatRegion& region, uint64_t sectors, Fill fill) {
    uint64_t first = 0;
    while (first < sectors) {
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(sectors - first, sectors_per_call()));
        std::memset(wipe.buffer.data(), 0, wipe.buffer.size());
        fill(first * sector_bytes(), static_cast<uint64_t>(n) * sector_bytes(), wipe.buffer.data());
        if (region_write_sectors(region, first, n, wipe.buffer) != 0) {
            uint64_t base = 0;
            for (const SectorExtent& e : region.extents) {
                if (first >= base && first < base + e.count) report_sector_error("writing", e.first + first - base);
                base += e.count;
            }
        }
        first += n;
    }
}

uint64_t sectors_of(const std::vector<uint32_t>& clusters) {
    return static_cast<uint64_t>(clusters.size()) * geometry().sectors_per_cluster;
}

// The empty volume behind a plain wipe of the entire disk.
void make_empty_volume() {
    const ExfatLayout& g = geometry();
    std::vector<uint32_t> kept = wipe.bitmap_clusters;
    kept.insert(kept.end(), wipe.upcase_clusters.begin(), wipe.upcase_clusters.end());
    kept.push_back(g.root_cluster);

    // The FAT: the media entry, the end of cluster 1, the three chains.
    std::vector<std::pair<uint32_t, uint32_t>> entries = {{0, EXFAT_FAT_MEDIA}, {1, EXFAT_FAT_END}};
    for (const std::vector<uint32_t>* chain : {&wipe.bitmap_clusters, &wipe.upcase_clusters}) {
        for (size_t i = 0; i < chain->size(); ++i)
            entries.push_back({(*chain)[i], i + 1 < chain->size() ? (*chain)[i + 1] : EXFAT_FAT_END});
    }
    entries.push_back({g.root_cluster, EXFAT_FAT_END});
    std::sort(entries.begin(), entries.end());
    for (uint32_t copy = 0; copy < g.fat_count; ++copy) {
        uint64_t fat_first = g.fat_offset + static_cast<uint64_t>(copy) * g.fat_length;
        size_t i = 0;
        while (i < entries.size()) {
            uint64_t sector = static_cast<uint64_t>(entries[i].first) * 4 / sector_bytes();
            std::memset(wipe.buffer.data(), 0, sector_bytes());
            for (; i < entries.size() && static_cast<uint64_t>(entries[i].first) * 4 / sector_bytes() == sector; ++i)
                put_le32(wipe.buffer.data() + entries[i].first * 4 % sector_bytes(), entries[i].second);
            if (move_sectors(fat_first + sector, 1, true) != 0) report_sector_error("writing", fat_first + sector);
        }
    }

    // The bitmap: the kept clusters alone in use.
    std::sort(kept.begin(), kept.end());
    write_region(wipe.volume.bitmap, sectors_of(wipe.bitmap_clusters),
                 [&kept](uint64_t offset, uint64_t bytes, uint8_t* out) {
                     auto from = std::lower_bound(kept.begin(), kept.end(), static_cast<uint64_t>(offset * 8 + 2));
                     for (auto it = from; it != kept.end() && (*it - 2) / 8 < offset + bytes; ++it) {
                         uint64_t bit = *it - 2;
                         if (bit / 8 >= wipe.volume.bitmap_bytes) break;
                         out[bit / 8 - offset] = static_cast<uint8_t>(out[bit / 8 - offset] | (1u << (bit % 8)));
                     }
                 });

    // The up-case table as it was.
    ExfatRegion upcase{};
    region_init(&upcase, drive_number(), sector_bytes(), exfat_cluster_extents(g, wipe.upcase_clusters),
                sectors_of(wipe.upcase_clusters) * sector_bytes());
    const std::vector<uint8_t>& raw = wipe.volume.upcase_raw;
    write_region(upcase, sectors_of(wipe.upcase_clusters), [&](uint64_t offset, uint64_t bytes, uint8_t* out) {
        if (offset < raw.size())
            std::memcpy(out, raw.data() + offset, static_cast<size_t>(std::min<uint64_t>(bytes, raw.size() - offset)));
    });

    // The root directory: the volume's own entries in its first cluster.
    ExfatRegion root{};
    region_init(&root, drive_number(), sector_bytes(), exfat_cluster_extents(g, {g.root_cluster}), g.cluster_bytes);
    const std::vector<uint8_t>& own = wipe.volume.own_entries;
    write_region(root, g.sectors_per_cluster, [&](uint64_t offset, uint64_t bytes, uint8_t* out) {
        if (offset < own.size())
            std::memcpy(out, own.data() + offset, static_cast<size_t>(std::min<uint64_t>(bytes, own.size() - offset)));
    });
}

}  // namespace

int exfat_wipe_open(DiskWipeSettings& settings, char letter) {
    ExfatLayout probe{};
    int found = exfat_probe(letter, &probe);
    if (found == 0) return 0;
    // A volume whose root cannot be read is still wiped, as a FAT drive whose
    // FAT cannot be read is: the boot region gives the layout.
    int opened = found == 1 ? exfat_open(letter, &wipe.volume) : 1;
    if (opened == 1) stop_unreadable_drive(letter);
    ExfatVolumeInfo& v = wipe.volume;
    const ExfatLayout& g = v.geometry;
    wipe.system_known = opened == 0;
    if (wipe.system_known) {
        uint64_t limit = (v.bitmap_bytes + g.cluster_bytes - 1) / g.cluster_bytes;
        wipe.system_known = exfat_chain(&v, v.bitmap_cluster, limit, &wipe.bitmap_clusters);
        limit = (v.upcase_bytes + g.cluster_bytes - 1) / g.cluster_bytes;
        wipe.system_known = wipe.system_known && exfat_chain(&v, v.upcase_cluster, limit, &wipe.upcase_clusters);
    }
    wipe.active = true;

    DriveParams& layout = settings.drive_layout;
    layout = DriveParams{};
    layout.drive = v.drive;
    layout.bytes_per_sector = static_cast<uint16_t>(g.bytes_per_sector);
    layout.first_fat_sector = static_cast<uint16_t>(std::min<uint32_t>(g.fat_offset, 0xFFFF));
    layout.fat_count = g.fat_count;
    layout.first_data_sector = g.heap_offset;
    layout.max_cluster = exfat_max_cluster(g);
    layout.fat_sectors = g.fat_length;
    layout.first_root_sector = g.heap_offset;
    layout.extended = 1;
    layout.fat_bits = 32;
    layout.root_cluster = g.root_cluster;
    return 1;
}

int exfat_wipe_active() { return wipe.active ? 1 : 0; }

void exfat_wipe_prepare(DiskWipeSettings& settings) {
    if (settings.erased_only) {
        if (!wipe.system_known) stop_with("Error reading FAT");
        const uint8_t* ok = nullptr;
        for (uint64_t at = 0; at < wipe.volume.bitmap_bytes; at += REGION_WINDOW_BYTES / 2) {
            ok = region_byte(&wipe.volume.bitmap, at);
            if (ok == nullptr) stop_with("Error reading FAT");
        }
    }
    size_t bytes = std::max<size_t>(CALL_BYTES, sector_bytes());
    wipe.buffer.assign(bytes, 0);
    settings.cluster_bytes = geometry().cluster_bytes;
}

void exfat_write_pass(const DiskWipeSettings& settings, uint8_t value) {
    uint32_t cluster = first_scope_cluster(settings);
    if (settings.erased_only && cluster == 0) {
        put_line_end();
        put_line("No erased data space on this disk");
        exit_after_reset();
    }
    std::memset(wipe.buffer.data(), value, wipe.buffer.size());
    while (cluster != 0) {
        Run run = next_run(settings, cluster);
        uint64_t sectors = static_cast<uint64_t>(run.count) * geometry().sectors_per_cluster;
        if (run.count > 1 && move_sectors(run_first_sector(run), sectors, true) == 0) {
            for (uint32_t c = run.high; c > run.high - run.count; --c) show_progress(settings, c);
        } else {
            for (uint32_t c = run.high; c > run.high - run.count; --c) {
                show_progress(settings, c);
                if (move_sectors(exfat_cluster_sector(geometry(), c), geometry().sectors_per_cluster, true) != 0)
                    report_cluster_error(settings, c, "writing");
            }
        }
        cluster = run.next;
    }
    if (!settings.log) clear_progress();
    if (settings.erased_only) return;

    if (!settings.log) put_text("System area");
    std::memset(wipe.buffer.data(), settings.government ? value : 0, wipe.buffer.size());
    write_system_sectors();
    // Without the volume's own entries there is nothing to build the empty
    // volume from: the FAT and the bitmap stay zeros, as a FAT drive's FAT
    // whose head could not be read does.
    if (!settings.government && wipe.system_known) make_empty_volume();
    if (!settings.log) clear_progress();
}

void exfat_verify_pass(const DiskWipeSettings& settings, uint8_t value) {
    uint32_t cluster = first_scope_cluster(settings);
    uint32_t bytes = geometry().cluster_bytes;
    while (cluster != 0) {
        Run run = next_run(settings, cluster);
        uint64_t sectors = static_cast<uint64_t>(run.count) * geometry().sectors_per_cluster;
        bool whole = run.count > 1 && move_sectors(run_first_sector(run), sectors, false) == 0;
        for (uint32_t c = run.high; c > run.high - run.count; --c) {
            show_progress(settings, c);
            if (whole) {
                compare_bytes(settings,
                              wipe.buffer.data() + static_cast<size_t>(c - (run.high - run.count + 1)) * bytes, value,
                              bytes, c);
            } else if (verify_cluster(settings, c, value) == 1) {
                report_cluster_error(settings, c, "reading");
            }
        }
        cluster = run.next;
    }
    if (!settings.log) clear_progress();
    if (settings.erased_only) return;
    if (!settings.log) put_text("System area");
    verify_system_sectors(settings, value);
    if (!settings.log) clear_progress();
}
