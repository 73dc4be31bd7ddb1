// Reading the directory and marking the erased entries that can be looked at.
#include "erased_scan.h"

#include <cstring>

#include "platform/dos.h"
#include "entry_listing.h"
#include "utillib/calendar.h"
#include "utillib/console.h"
#include "utillib/frame.h"

namespace {

bool is_candidate(const ErasedScan& scan, const uint8_t* entry) {
    uint8_t attribute = entry[ENTRY_ATTRIBUTE];
    if (entry[0] != DIR_ENTRY_ERASED) return false;
    if ((attribute & DOS_ATTR_DIRECTORY) != 0) return false;
    if (attribute == DOS_ATTR_VOLUME || attribute == DIR_ATTR_LONG_NAME) return false;
    return name_matches(scan.pattern, entry) != 0;
}

}  // namespace

void reset_erased_scan(ErasedScan* scan) { std::memset(scan, 0, sizeof *scan); }

uint8_t* scan_entry(const ErasedScan& scan, uint16_t index) {
    return reinterpret_cast<uint8_t*>(&scan.dir->entries[index]);
}

const uint8_t* scan_entries(const ErasedScan& scan) { return reinterpret_cast<const uint8_t*>(scan.dir->entries); }

int directory_chain_loops(const DriveParams& params, uint16_t start_cluster) {
    if (start_cluster == 0) return 0;
    uint8_t passed[65536 / 8] = {};
    uint16_t cluster = start_cluster;
    while (cluster >= 2 && cluster <= params.max_cluster) {
        uint8_t bit = static_cast<uint8_t>(1u << (cluster % 8));
        if ((passed[cluster / 8] & bit) != 0) return 1;
        passed[cluster / 8] = static_cast<uint8_t>(passed[cluster / 8] | bit);
        cluster = fat_get(cluster);
    }
    return 0;
}

void scan_erased(ErasedScan* scan) {
    uint16_t count = scan->dir->entry_count;
    uint16_t i = 0;
    for (; i < count; ++i) {
        scan->marks[i] = 0;
        const uint8_t* entry = scan_entry(*scan, i);
        if (entry[0] == DIR_ENTRY_END) break;
        if (!is_candidate(*scan, entry)) continue;
        ++scan->erased_count;
        scan->marks[i] = 1;
        uint16_t start = dir_entry_word(entry, ENTRY_START);
        if (start >= 2 && start <= scan->params.max_cluster && fat_get(start) == FAT_ENTRY_FREE)
            ++scan->revivable_count;
    }
    scan->scanned = i;
}

void read_and_scan(ErasedScan* scan) {
    // A chain that comes back on itself would give the same entries twice,
    // and writing the directory back would undo what was changed in the
    // first copy: such a directory counts as unreadable.
    int result = directory_chain_loops(scan->params, scan->dir_start) ? 2 : 0;
    if (result == 0) result = read_directory(scan->params, scan->dir_start, &scan->dir);
    if (result != 0) {
        put_line_end();
        put_text(" ERROR");
        alarm_beep();
        if (result == 1) fail_out_of_memory();
        stop_with(" reading Directory");
    }
    scan->marks = static_cast<uint8_t*>(alloc_block(scan->dir->entry_count == 0 ? 1 : scan->dir->entry_count));
    if (scan->marks == nullptr) fail_out_of_memory();
    scan_erased(scan);
}
