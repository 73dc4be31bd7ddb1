// The turns of RX on an exFAT directory: smallest file first, each shown,
// asked for (or taken in automatic mode) and given back whole: the in-use
// bits of its entry set put back and its clusters marked in the bitmap.
// No cluster's data is ever written, nor the FAT: a chained file is only
// given back when its chain is still there.
#include <algorithm>

#include "entry_listing.h"
#include "exfat_scan.h"
#include "restoration.h"
#include "utillib/calendar.h"
#include "utillib/console.h"
#include "utillib/frame.h"
#include "utillib/keyboard.h"

namespace {

void list_erased(const ExfatErased& e) {
    std::string line = "   " + e.shown;
    while (line.size() < 3 + 12) line.push_back(' ');
    char text[64];
    TextBuilder out(text);
    uint32_t size = e.set.data_length > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(e.set.data_length);
    long_number_text(out, size, 10);
    out.append(" bytes  ");
    append_time_and_date(out, static_cast<uint16_t>(e.set.modified), static_cast<uint16_t>(e.set.modified >> 16));
    put_line_end();
    put_text(line.c_str());
    put_line(out.text());
}

void report_left(const ExfatRecovery& r) {
    for (const ExfatErased& e : r.erased) {
        if (!e.marked) continue;
        list_erased(e);
        put_line("It is not possible to Revivex this file");
        put_line("Its data space is being used by another file");
        if (!r.automatic) {
            pause_for_key();
        }
    }
}

bool name_in_use(const ExfatRecovery& r, const std::u16string& upper) { return r.names_used.count(upper) != 0; }

void put_quoted(const ExfatErased& e) {
    put_char('\'');
    put_text(e.shown.c_str());
}

// Whether the file is to be given back: the answer, or the name taken.
bool wanted(ExfatRecovery* r, const ExfatErased& e) {
    if (r->automatic) {
        put_char('\r');
    } else {
        put_text("Revivex this file (Y/N) ? ");
        if (ask_yes_no() != 2) {
            clear_line(40);
            return false;
        }
        clear_line(77);
    }
    put_quoted(e);
    if (name_in_use(*r, e.upper)) {
        put_line("' is already used by another file or directory");
        exit_code = 1;
        return false;
    }
    put_text("' Revivexed.");
    return true;
}

// Marks the clusters in the bitmap, then puts the in-use bits back and
// writes the sectors of the set: 0, or 1 when a write failed (the set is
// left erased when the bitmap could not be written).
int give_back(ExfatRecovery* r, ExfatErased* e, const std::vector<uint32_t>& clusters) {
    for (uint32_t c : clusters) exfat_mark_used(&r->volume, c);
    if (region_flush(&r->volume.bitmap) != 0) return 1;
    uint8_t* set = r->directory.bytes.data() + e->set.offset;
    for (uint32_t k = 0; k < e->set.entries; ++k) set[k * EXFAT_ENTRY_BYTES] |= EXFAT_IN_USE;
    uint32_t bytes = e->set.entries * EXFAT_ENTRY_BYTES;
    if (exfat_write_directory_bytes(&r->volume, r->directory, e->set.offset, bytes) != 0) return 1;
    r->names_used.insert(e->upper);
    return 0;
}

}  // namespace

void exfat_restore_erased(ExfatRecovery* r) {
    std::vector<size_t> order(r->erased.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [r](size_t a, size_t b) { return r->erased[a].set.data_length < r->erased[b].set.data_length; });
    std::vector<uint32_t> clusters;
    for (size_t index : order) {
        ExfatErased& e = r->erased[index];
        // One that cannot be given back now never can later in the run: the
        // turns only ever take clusters.
        if (!erased_is_revivable(r, e, &clusters)) continue;
        list_erased(e);
        e.marked = 0;
        if (!wanted(r, e)) continue;
        if (give_back(r, &e, clusters) != 0) {
            report_directory_not_written();
            return;
        }
        put_line_end();
    }
    report_left(*r);
}
