// The drive table.
#include "drives/drive_table.h"

#include "drives/dir_drive.h"

namespace {

std::unique_ptr<Drive> drives[26];

}  // namespace

Drive* drive_at(int drive)
{
    if (drive < 0 || drive >= 26)
        return nullptr;
    return drives[drive].get();
}

void drive_table_set(int drive, std::unique_ptr<Drive> d)
{
    if (drive >= 0 && drive < 26)
        drives[drive] = std::move(d);
}

void drive_table_clear()
{
    for (auto& d : drives)
        d.reset();
    dir_drive_clear_refused();
}

void drive_table_flush_all()
{
    for (auto& d : drives)
        if (d)
            d->flush();
}
