// The drive table of a run: the drive behind each letter A-Z, filled by
// host start-up from the drive settings (host/drive_settings.h).  drive_at
// (drives/drive.h) reads it.
#pragma once

#include <memory>

#include "drives/drive.h"

// Puts a drive in the table (host start-up, tests), or removes one with
// nullptr.
void drive_table_set(int drive, std::unique_ptr<Drive> d);
void drive_table_clear();

// Disk reset and every way out: each drive writes out what it holds.
void drive_table_flush_all();
