// The turns of the restoration and the report of the entries left.
#include "restoration.h"

#include <algorithm>

#include "chain_rebuild.h"
#include "entry_listing.h"
#include "first_char_prompt.h"
#include "long_name.h"
#include "utillib/calendar.h"
#include "utillib/console.h"
#include "utillib/frame.h"
#include "utillib/keyboard.h"
#include "platform/little_endian.h"

namespace {

// The marked entries, smallest file first, ties in directory order.  A
// restoration only ever takes free clusters, so an entry whose start
// cluster is not free now never becomes free later in the run: one pass
// along this order finds every turn's choice.
struct TurnOrder {
    uint16_t* entries;
    uint16_t count;
    uint16_t next;
};

TurnOrder make_turn_order(const ErasedScan& scan) {
    TurnOrder order = {nullptr, 0, 0};
    uint16_t marked = 0;
    for (uint16_t i = 0; i < scan.scanned; ++i) marked = static_cast<uint16_t>(marked + scan.marks[i]);
    order.entries = static_cast<uint16_t*>(alloc_block((marked == 0 ? 1u : marked) * sizeof(uint16_t)));
    if (order.entries == nullptr) fail_out_of_memory();
    for (uint16_t i = 0; i < scan.scanned; ++i)
        if (scan.marks[i]) order.entries[order.count++] = i;
    std::stable_sort(order.entries, order.entries + order.count, [&scan](uint16_t a, uint16_t b) {
        return dir_entry_size(scan_entry(scan, a)) < dir_entry_size(scan_entry(scan, b));
    });
    return order;
}

void release_turn_order(TurnOrder* order) {
    free_block(order->entries, (order->count == 0 ? 1u : order->count) * sizeof(uint16_t));
    order->entries = nullptr;
}

// The entry of this turn, or -1 when none is left that can be given back.
int32_t choose_entry(const ErasedScan& scan, TurnOrder* order) {
    while (order->next < order->count) {
        uint16_t index = order->entries[order->next++];
        if (scan.marks[index] && start_is_free(scan, index)) return index;
    }
    return -1;
}

// The long name of entry `index` that a restore may give back: none
// (parts 0) when the run does not check out or the directory has the name.
void usable_long_name(const ErasedScan& scan, uint16_t index, LongName* name) {
    find_long_name(scan_entries(scan), index, name);
    if (name->parts != 0 && scan.long_names != nullptr && long_name_taken(*scan.long_names, *name)) name->parts = 0;
}

void report_entries_left(const ErasedScan& scan) {
    LongName long_name;
    for (uint16_t i = 0; i < scan.scanned; ++i) {
        if (!scan.marks[i]) continue;
        usable_long_name(scan, i, &long_name);
        list_erased_entry(scan_entry(scan, i), &long_name);
        put_line("It is not possible to Revivex this file");
        if (restore_start(scan, i) == START_UNTOLD) {
            put_line("Its first cluster cannot be told on this disk");
        } else {
            put_line("Its data space is being used by another file");
        }
        if (!scan.automatic) {
            pause_for_key();
        }
    }
}

// Writes the directory sectors that hold the long-name entries before
// entry `index` and lie before the sector of the entry itself, each once.
[[nodiscard]] int write_long_name_sectors(const ErasedScan& scan, uint16_t index, const LongName& name) {
    uint16_t per_sector = static_cast<uint16_t>(scan.params.bytes_per_sector / DIR_ENTRY_BYTES);
    if (per_sector == 0) per_sector = 1;
    uint16_t top = static_cast<uint16_t>(index - name.parts);
    for (uint16_t j = top; j < index && j / per_sector != index / per_sector; ++j) {
        if (j != top && j % per_sector != 0) continue;
        if (write_directory_sector(scan.params, scan.dir_chain, scan.dir, j) != DirectoryResult::done) return 2;
    }
    return 0;
}

// The directory sectors of entry `index`, and of its long name when it has
// one: the sectors of the long name's top parts first, the entry's last, so
// that the entry is never live before its name is whole.  0, or 2 when a
// write failed.
[[nodiscard]] int write_entry_sectors(ErasedScan* scan, uint16_t index, const LongName* name) {
    if (name != nullptr && write_long_name_sectors(*scan, index, *name) != 0) return 2;
    return write_directory_sector(scan->params, scan->dir_chain, scan->dir, index) == DirectoryResult::done ? 0 : 2;
}

// Gives entry `index` its chain and its first character `c` and writes
// what that changed, the FAT sectors of every copy and then the sectors of
// the directory that hold the entry and, when `c` is the character its long
// name's checksum gives, the long-name entries, which get their ordinals
// back: 0, or 1 when the directory could not be written.  A disk without
// room for the file ends the run, with nothing of this file written.
int give_back(ErasedScan* scan, uint16_t index, uint8_t c, const LongName& long_name) {
    uint8_t* entry = scan_entry(*scan, index);
    uint32_t count = clusters_for_size(dir_entry_size(entry), cluster_size(scan->params));
    uint32_t start = restore_start(*scan, index);
    if (rebuild_chain(count, start, scan->params.max_cluster) != 0) {
        put_line_end();
        put_line_end();
        put_line("This disk has no more space to assign to the erased files");
        alarm_beep();
        exit_code = 1;
        exit_after_reset();
    }
    (void)write_fat();  // a copy that failed has set the exit code
    entry[0] = c;
    // A start chosen past the low word the entry kept gets its high word back.
    if (fat_entry_bits(scan->params) == 32) put_le16(entry + 20, static_cast<uint16_t>(start >> 16));
    const LongName* name = long_name.parts != 0 && c == long_name.first ? &long_name : nullptr;
    if (name != nullptr) revive_long_name(scan_entry(*scan, 0), index, *name);
    if (write_entry_sectors(scan, index, name) != 0) {
        report_directory_not_written();
        return 1;
    }
    add_entry_name(&scan->names, scan_entries(*scan), index);
    if (name != nullptr && scan->long_names != nullptr) add_long_name(scan->long_names, *name);
    put_line_end();
    return 0;
}

}  // namespace

void restore_erased(ErasedScan* scan) {
    TurnOrder order = make_turn_order(*scan);
    while (true) {
        int32_t chosen = choose_entry(*scan, &order);
        if (chosen < 0) {
            report_entries_left(*scan);
            break;
        }
        uint16_t index = static_cast<uint16_t>(chosen);
        const uint8_t* entry = scan_entry(*scan, index);
        LongName long_name;
        usable_long_name(*scan, index, &long_name);
        list_erased_entry(entry, &long_name);
        char display_name[DISPLAY_NAME_SIZE];
        entry_display_name(entry, display_name);
        scan->marks[index] = 0;

        uint8_t c = obtain_first_char(*scan, index, display_name, long_name.parts != 0 ? long_name.first : 0);
        if (c == 0) continue;
        if (give_back(scan, index, c, long_name) != 0) break;
    }
    release_turn_order(&order);
}

void report_directory_not_written() {
    put_line_end();
    put_line_end();
    put_text(" ERROR");
    put_line(" writing Directory");
    alarm_beep();
    exit_code = 1;
}
