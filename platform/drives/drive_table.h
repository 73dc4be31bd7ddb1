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

// Disk reset and every way out: each drive writes out what it holds.  A
// drive that could not put it on its device is remembered for the rest of
// the run (a second try may wrongly succeed: the host reports a lost write
// once).
void drive_table_flush_all();
// The host's error number of the first write-out of the drive (0 = A) that
// failed in this run, or 0.
int drive_table_flush_error(int drive);
