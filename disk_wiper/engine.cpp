// The cluster passes of the disk wipe engine and the government sequence.
#include "engine.h"

#include <cstring>

#include "exfat_wipe.h"
#include "ordinal.h"
#include "wipe_plan.h"
#include "utillib/console.h"
#include "utillib/fat.h"
#include "utillib/frame.h"

namespace {

uint8_t drive_number(const DiskWipeSettings& settings) { return static_cast<uint8_t>(settings.drive_letter - 'A'); }

uint16_t sectors_per_cluster(const DiskWipeSettings& settings) {
    return static_cast<uint16_t>(settings.drive_layout.cluster_mask + 1);
}

// The highest cluster of the scope at or below `from`, or 0 when none is
// left.  On the erased data space only clusters whose FAT entry is 0 count.
uint32_t scope_cluster_from(const DiskWipeSettings& settings, uint32_t from) {
    if (from < 2) return 0;
    if (!settings.erased_only) return from;
    for (uint32_t cluster = from; cluster >= 2; --cluster) {
        if (fat_get(cluster) == FAT_ENTRY_FREE) return cluster;
    }
    return 0;
}

uint32_t first_scope_cluster(const DiskWipeSettings& settings) {
    return scope_cluster_from(settings, settings.drive_layout.max_cluster);
}

uint32_t next_scope_cluster(const DiskWipeSettings& settings, uint32_t cluster) {
    return cluster > 2 ? scope_cluster_from(settings, cluster - 1) : 0;
}

// The first sector of a cluster.  1 when the cluster's sectors lie beyond
// what the drive's sector numbers reach: a wrapped number would name the
// system area or the boot record instead.
int cluster_first_sector(const DiskWipeSettings& settings, uint32_t cluster, uint32_t* first) {
    uint64_t sector =
        static_cast<uint64_t>(cluster - 2) * sectors_per_cluster(settings) + settings.drive_layout.first_data_sector;
    uint64_t reach = settings.drive_layout.extended ? 0xFFFFFFFFu : 0xFFFFu;
    if (sector + sectors_per_cluster(settings) - 1 > reach) return 1;
    *first = static_cast<uint32_t>(sector);
    return 0;
}

// Clusters of the scope that follow each other on the disk: `count` of
// them from `high` down, and the scope's cluster after them (0: none).
struct ScopeRun {
    uint32_t high;
    uint32_t count;
    uint32_t next;
};

// The run from `high`, of at most run_limit(settings) clusters.
ScopeRun next_run(const DiskWipeSettings& settings, uint32_t high) {
    ScopeRun run = {high, 1, next_scope_cluster(settings, high)};
    while (run.count < run_limit(settings) && run.next != 0 && run.next == high - run.count) {
        ++run.count;
        run.next = next_scope_cluster(settings, run.next);
    }
    return run;
}

// A run's clusters in one call, from or to the run buffer (the lowest
// cluster first): 0, or 1 when it failed.
int write_run(const DiskWipeSettings& settings, const ScopeRun& run) {
    uint32_t first = 0;
    if (cluster_first_sector(settings, run.high - run.count + 1, &first) != 0) return 1;
    return write_sectors(drive_number(settings), FirstSector{first},
                         SectorCount{static_cast<uint16_t>(run.count * sectors_per_cluster(settings))},
                         run_bytes_of(settings));
}

int read_run(const DiskWipeSettings& settings, const ScopeRun& run) {
    uint32_t first = 0;
    if (cluster_first_sector(settings, run.high - run.count + 1, &first) != 0) return 1;
    return read_sectors(drive_number(settings), FirstSector{first},
                        SectorCount{static_cast<uint16_t>(run.count * sectors_per_cluster(settings))},
                        run_bytes_of(settings));
}

const uint8_t* run_slice(const DiskWipeSettings& settings, const ScopeRun& run, uint32_t cluster) {
    return settings.run_buffer + static_cast<size_t>(cluster - (run.high - run.count + 1)) * settings.cluster_bytes;
}

// Before each cluster: the number at the start of the line, two blanks to
// wipe the digits of a longer number, and the cursor back after the number.
void show_progress(const DiskWipeSettings& settings, uint32_t cluster) {
    if (settings.log) return;
    put_char('\r');
    put_number(cluster);
    put_text("  \b\b");
}

// "301st cluster"; without /LOG the number is already on the line.
void put_cluster_name(const DiskWipeSettings& settings, uint32_t cluster) {
    if (settings.log) put_number(cluster);
    put_text(ordinal_suffix(cluster));
    put_text(" cluster");
}

// "Writing " or "Reading and verifying ", then the value as the summary names it.
void put_value_heading(const char* start, uint8_t value) {
    char text[24];  // append_value_text gives at most 20 bytes
    TextBuilder out(text);
    append_value_text(out, value);
    put_text(start);
    put_line(out.text());
}

}  // namespace

void put_number(uint32_t value) {
    char text[24];
    TextBuilder out(text);
    long_number_text(out, value, 0);
    put_text(out.text());
}

void report_cluster_error(const DiskWipeSettings& settings, uint32_t cluster, const char* operation) {
    put_cluster_name(settings, cluster);
    put_text(": error in ");
    put_line(operation);
    exit_code = 1;
}

int write_cluster(const DiskWipeSettings& settings, uint32_t cluster) {
    uint32_t first = 0;
    if (cluster_first_sector(settings, cluster, &first) != 0) return 1;
    return write_sectors(drive_number(settings), FirstSector{first}, SectorCount{sectors_per_cluster(settings)},
                         cluster_bytes_of(settings));
}

int read_cluster(const DiskWipeSettings& settings, uint32_t cluster) {
    uint32_t first = 0;
    if (cluster_first_sector(settings, cluster, &first) != 0) return 1;
    return read_sectors(drive_number(settings), FirstSector{first}, SectorCount{sectors_per_cluster(settings)},
                        cluster_bytes_of(settings));
}

uint32_t run_limit(const DiskWipeSettings& settings) { return settings.run_clusters == 0 ? 1 : settings.run_clusters; }

std::span<uint8_t> cluster_bytes_of(const DiskWipeSettings& settings) {
    if (settings.cluster_buffer == nullptr) return {};
    return {settings.cluster_buffer, settings.cluster_bytes};
}

std::span<uint8_t> run_bytes_of(const DiskWipeSettings& settings) {
    if (settings.run_buffer == nullptr) return {};
    return {settings.run_buffer, static_cast<size_t>(run_limit(settings)) * settings.cluster_bytes};
}

void clear_progress() {
    put_char('\r');
    put_text("           ");
    put_char('\r');
}

int compare_with_value(const DiskWipeSettings& settings, uint8_t value, uint32_t count, uint32_t cluster) {
    return compare_bytes(settings, settings.cluster_buffer, value, count, cluster);
}

int compare_bytes(const DiskWipeSettings& settings, const uint8_t* bytes, uint8_t value, uint32_t count,
                  uint32_t cluster) {
    for (uint32_t i = 0; i < count; ++i) {
        if (bytes[i] == value) continue;
        if (cluster != 0) {
            put_cluster_name(settings, cluster);
        } else if (settings.log) {
            put_text("System area");
        }
        put_line(": Verify Error");
        exit_code = 1;
        return 1;
    }
    return 0;
}

void write_disk_pass(const DiskWipeSettings& settings, uint8_t value) {
    if (exfat_wipe_active()) {
        exfat_write_pass(settings, value);
        return;
    }
    uint32_t cluster = first_scope_cluster(settings);
    if (settings.erased_only && cluster == 0) {
        put_line_end();
        put_line("No erased data space on this disk");
        exit_after_reset();
    }
    std::memset(settings.cluster_buffer, value, settings.cluster_bytes);
    if (settings.run_buffer != nullptr && settings.run_buffer != settings.cluster_buffer)
        std::memset(settings.run_buffer, value, static_cast<size_t>(run_limit(settings)) * settings.cluster_bytes);
    while (cluster != 0) {
        ScopeRun run = next_run(settings, cluster);
        if (run.count > 1 && write_run(settings, run) == 0) {
            for (uint32_t c = run.high; c > run.high - run.count; --c) show_progress(settings, c);
        } else {
            for (uint32_t c = run.high; c > run.high - run.count; --c) {
                show_progress(settings, c);
                if (write_cluster(settings, c) != 0) report_cluster_error(settings, c, "writing");
            }
        }
        cluster = run.next;
    }
    if (!settings.log) clear_progress();
    if (settings.erased_only) return;
    write_system_area(settings, value);
}

void verify_disk_pass(const DiskWipeSettings& settings, uint8_t value) {
    if (exfat_wipe_active()) {
        exfat_verify_pass(settings, value);
        return;
    }
    uint32_t cluster = first_scope_cluster(settings);
    while (cluster != 0) {
        ScopeRun run = next_run(settings, cluster);
        bool read_whole = run.count > 1 && read_run(settings, run) == 0;
        for (uint32_t c = run.high; c > run.high - run.count; --c) {
            show_progress(settings, c);
            if (read_whole) {
                compare_bytes(settings, run_slice(settings, run, c), value, settings.cluster_bytes, c);
                continue;
            }
            if (read_cluster(settings, c) != 0) {
                report_cluster_error(settings, c, "reading");
                continue;
            }
            compare_with_value(settings, value, settings.cluster_bytes, c);
        }
        cluster = run.next;
    }
    if (!settings.log) clear_progress();
    if (settings.erased_only) return;
    verify_system_area(settings, value);
}

void government_disk_sequence(const DiskWipeSettings& settings, uint8_t wipe_value) {
    put_text("Writing ");
    put_line("1's");
    write_disk_pass(settings, GOVERNMENT_ONES);
    put_text("Writing ");
    put_line("0's");
    write_disk_pass(settings, GOVERNMENT_ZEROS);
    put_value_heading("Writing ", wipe_value);
    write_disk_pass(settings, wipe_value);
    put_value_heading("Reading and verifying ", wipe_value);
    verify_disk_pass(settings, wipe_value);
}
