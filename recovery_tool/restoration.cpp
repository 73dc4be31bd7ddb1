// The turns of the restoration and the report of the entries left.
#include "restoration.h"

#include <algorithm>

#include "chain_rebuild.h"
#include "entry_listing.h"
#include "first_char_prompt.h"
#include "utillib/calendar.h"
#include "utillib/console.h"
#include "utillib/frame.h"
#include "utillib/keyboard.h"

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
        if (scan.marks[index] && start_is_free(scan, scan_entry(scan, index))) return index;
    }
    return -1;
}

void wait_any_key() {
    flush_keyboard();
    Key key = read_key();
    if (!key.extended && key.code == KEY_CTRL_C) {
        put_line_end();
        exit_after_reset();
    }
}

void report_entries_left(const ErasedScan& scan) {
    for (uint16_t i = 0; i < scan.scanned; ++i) {
        if (!scan.marks[i]) continue;
        list_erased_entry(scan_entry(scan, i));
        put_line("It is not possible to Revivex this file");
        put_line("Its data space is being used by another file");
        if (!scan.automatic) {
            put_text("Press any key to continue...");
            wait_any_key();
            put_line_end();
        }
    }
}

// Gives entry `index` its chain and its first character `c` and writes
// what that changed, the FAT sectors of every copy and then the sector of
// the directory that holds the entry: 0, or 1 when the directory could not
// be written.  A disk without room for the file ends the run, with nothing
// of this file written.
int give_back(ErasedScan* scan, uint16_t index, uint8_t c) {
    uint8_t* entry = scan_entry(*scan, index);
    uint32_t count = clusters_for_size(dir_entry_size(entry), cluster_size(scan->params));
    if (rebuild_chain(count, erased_start(*scan, entry), scan->params.max_cluster) != 0) {
        put_line_end();
        put_line_end();
        put_line("This disk has no more space to assign to the erased files");
        alarm_beep();
        exit_code = 1;
        exit_after_reset();
    }
    write_fat();  // a copy that failed has set the exit code
    entry[0] = c;
    if (write_directory_sector(scan->params, scan->dir_chain, scan->dir, index) != 0) {
        put_line_end();
        put_line_end();
        put_text(" ERROR");
        put_line(" writing Directory");
        alarm_beep();
        exit_code = 1;
        return 1;
    }
    add_entry_name(&scan->names, scan_entries(*scan), index);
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
        list_erased_entry(entry);
        char display_name[DISPLAY_NAME_SIZE];
        entry_display_name(entry, display_name);
        scan->marks[index] = 0;

        uint8_t c = obtain_first_char(*scan, index, display_name);
        if (c == 0) continue;
        if (give_back(scan, index, c) != 0) break;
    }
    release_turn_order(&order);
}
