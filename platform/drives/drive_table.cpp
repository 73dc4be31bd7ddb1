// The drive table.
#include "drives/drive_table.h"

#include "drives/dir_drive.h"

namespace {

// Owns the drives by letter number, 0 to 25, and keeps each one's first flush error until the
// table is cleared. Pointers from drive_at last only until their slot is set again or cleared.
std::unique_ptr<Drive> drives[26];
int flush_errors[26] = {};  // the first failed write-out of each drive

}  // namespace

Drive* drive_at(int drive) {
    if (drive < 0 || drive >= 26) return nullptr;
    return drives[drive].get();
}

void drive_table_set(int drive, std::unique_ptr<Drive> d) {
    if (drive >= 0 && drive < 26) drives[drive] = std::move(d);
}

void drive_table_clear() {
    for (auto& d : drives) d.reset();
    for (int& error : flush_errors) error = 0;
    dir_drive_clear_refused();
}

void drive_table_flush_all() {
    for (int i = 0; i < 26; i++) {
        if (!drives[i]) continue;
        int error = drives[i]->flush();
        // A later success or a different error leaves the first one standing.
        if (error != 0 && flush_errors[i] == 0) flush_errors[i] = error;
    }
}

int drive_table_flush_error(int drive) { return drive >= 0 && drive < 26 ? flush_errors[drive] : 0; }
