// Reading the directory and marking the erased entries that can be looked at.
#include "erased_scan.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/dos.h"
#include "entry_listing.h"
#include "start_choice.h"
#include "utillib/calendar.h"
#include "utillib/console.h"
#include "utillib/frame.h"

namespace {

bool is_candidate(const ErasedScan& scan, const uint8_t* entry) {
    uint8_t attribute = entry[DIR_ATTRIBUTE_AT];
    if (entry[0] != DIR_ENTRY_ERASED) return false;
    if ((attribute & DOS_ATTR_DIRECTORY) != 0) return false;
    // The directory test above looks at one bit; these two compare the whole attribute byte.
    if (attribute == DOS_ATTR_VOLUME || attribute == DIR_ATTR_LONG_NAME) return false;
    return name_matches(scan.pattern, entry) != 0;
}

}  // namespace

// Only clears the record: blocks its pointers refer to are not released. The null `starts` it
// leaves makes restore_start fall back to the cluster each entry names.
void reset_erased_scan(ErasedScan* scan) { std::memset(scan, 0, sizeof *scan); }

uint8_t* scan_entry(const ErasedScan& scan, uint16_t index) {
    // Points into the directory buffer itself, so a change made through it changes the directory
    // in memory.
    return reinterpret_cast<uint8_t*>(&scan.dir->entries[index]);
}

const uint8_t* scan_entries(const ErasedScan& scan) { return reinterpret_cast<const uint8_t*>(scan.dir->entries); }

uint32_t erased_start(const ErasedScan& scan, const uint8_t* entry) {
    return entry_start_cluster(scan.params, *reinterpret_cast<const DirEntry*>(entry));
}

uint32_t restore_start(const ErasedScan& scan, uint16_t index) {
    return scan.starts != nullptr ? scan.starts[index] : erased_start(scan, scan_entry(scan, index));
}

int start_is_free(const ErasedScan& scan, uint16_t index) {
    uint32_t start = restore_start(scan, index);
    // The range is tested first, so fat_get is not asked about a cluster outside the FAT;
    // START_UNTOLD drops out here too, as it lies above max_cluster.
    return start >= 2 && start <= scan.params.max_cluster && fat_get(start) == FAT_ENTRY_FREE ? 1 : 0;
}

int take_directory_chain(ErasedScan* scan) {
    scan->dir_chain = nullptr;
    scan->dir_chain_count = 0;
    if (directory_chain_start(scan->params, scan->dir_start) == 0) return 0;
    uint32_t room = directory_cluster_limit(scan->params);
    scan->dir_chain = static_cast<uint32_t*>(alloc_block((room == 0 ? 1 : room) * sizeof(uint32_t)));
    if (scan->dir_chain == nullptr) fail_out_of_memory();
    scan->dir_chain_count = directory_clusters(scan->params, scan->dir_start, scan->dir_chain, room);
    // Sorting a copy brings repeated clusters side by side while dir_chain keeps the order of the
    // chain: 5, 9, 7, 9 becomes 5, 7, 9, 9, and the equal neighbours give 1.
    std::vector<uint32_t> sorted(scan->dir_chain, scan->dir_chain + scan->dir_chain_count);
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end() ? 1 : 0;
}

// Adds to erased_count and revivable_count without clearing them, so both must be 0 on entry.
void scan_erased(ErasedScan* scan) {
    uint16_t count = scan->dir->entry_count;
    uint16_t i = 0;
    for (; i < count; ++i) {
        // Cleared before the end test, so the end mark's own slot is written as well. With the end
        // mark at index 40, marks 0 to 40 are set and scanned is 40; later marks stay unwritten
        // and must not be read.
        scan->marks[i] = 0;
        const uint8_t* entry = scan_entry(*scan, i);
        if (entry[0] == DIR_ENTRY_END) break;
        if (!is_candidate(*scan, entry)) continue;
        ++scan->erased_count;
        scan->marks[i] = 1;
        if (start_is_free(*scan, i)) ++scan->revivable_count;
    }
    scan->scanned = i;
}

void read_and_scan(ErasedScan* scan) {
    // A chain that comes back on itself would give the same entries twice,
    // and writing the directory back would undo what was changed in the
    // first copy: such a directory counts as unreadable.
    DirectoryResult result = take_directory_chain(scan) ? DirectoryResult::failed : DirectoryResult::done;
    // Skipped for a looping chain, which leaves `dir` untouched; the branch below then ends the
    // run before anything uses it.
    if (result == DirectoryResult::done) result = read_directory(scan->params, scan->dir_start, &scan->dir);
    if (result != DirectoryResult::done) {
        put_line_end();
        put_text(" ERROR");
        alarm_beep();
        if (result == DirectoryResult::no_memory) fail_out_of_memory();
        stop_with(" reading Directory");
    }
    // An empty directory still asks for one byte, so that a null result means lack of memory and
    // not a block of size 0.
    scan->marks = static_cast<uint8_t*>(alloc_block(scan->dir->entry_count == 0 ? 1 : scan->dir->entry_count));
    if (scan->marks == nullptr) fail_out_of_memory();
    if (!make_name_set(&scan->names, scan_entries(*scan), scan->dir->entry_count)) fail_out_of_memory();
    scan->long_names = new (std::nothrow) TakenLongNames;
    if (scan->long_names == nullptr || !take_live_names(scan->long_names, scan_entries(*scan), scan->dir->entry_count))
        fail_out_of_memory();
    // Needs dir, marks and pattern in place. While `starts` is null, entries are counted as
    // revivable by the cluster they name themselves; choose_starts comes after, when the marks are
    // known.
    scan_erased(scan);
    choose_starts(scan);
}
