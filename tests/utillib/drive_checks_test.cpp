// The plausibility test of a drive layout, which RX, SX and KZ trust before
// they read or write a sector of the drive.
#include <gtest/gtest.h>

#include "utillib/disk.h"

namespace {

DriveParams floppy() {
    DriveParams p{};
    p.bytes_per_sector = 512;
    p.first_fat_sector = 1;
    p.fat_count = 2;
    p.fat_sectors = 9;
    p.first_root_sector = 19;
    p.first_data_sector = 33;
    p.max_cluster = 2848;
    return p;
}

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
        DriveParams p = floppy();
        c.change(&p);
        EXPECT_EQ(layout_is_plausible(p), c.plausible) << c.what;
    }
}

}  // namespace
