// The plausibility test of a drive layout, which RX, SX and KZ trust before
// they read or write a sector of the drive.
#include <gtest/gtest.h>

#include "utillib/disk.h"

namespace {

// A 1.44 MB floppy: 9-sector FATs from sector 1, the root from 19, data from 33.
const DriveParams FLOPPY = {0, 0, 512, 0, 0, 1, 2, 224, 33, 2848, 9, 19, 12, 0, 0, 0, 0, 0};

TEST(LayoutIsPlausible, AreasInOrderAfterTheBootRecordAndOneToNineCopies) {
    struct Case {
        const char* what;
        void (*change)(DriveParams*);
        int plausible;
    };
    const Case cases[] = {
        {"a 1.44 MB floppy", [](DriveParams*) {}, 1},
        {"one FAT copy", [](DriveParams* p) { p->fat_count = 1; }, 1},
        {"nine FAT copies", [](DriveParams* p) { p->fat_count = 9; }, 1},
        {"no FAT copy (the sentinel of a drive DOS cannot describe)", [](DriveParams* p) { p->fat_count = 0; }, 0},
        {"ten FAT copies", [](DriveParams* p) { p->fat_count = 10; }, 0},
        {"the FAT on the boot record", [](DriveParams* p) { p->first_fat_sector = 0; }, 0},
        {"the root where the FAT begins", [](DriveParams* p) { p->first_root_sector = 1; }, 0},
        {"the data where the root begins", [](DriveParams* p) { p->first_data_sector = 19; }, 0},
        {"the root after the data", [](DriveParams* p) { p->first_root_sector = 40; }, 0},
    };
    for (const Case& c : cases) {
        DriveParams p = FLOPPY;
        c.change(&p);
        EXPECT_EQ(layout_is_plausible(p), c.plausible) << c.what;
    }
}

}  // namespace
