// The drive table of a run: which letters name drives, from DOSDRIVE_*.
#pragma once

#include <memory>

#include "platform/drive.h"

// Builds the table from the environment: DOSDRIVE_A ... DOSDRIVE_Z (a
// directory or an image), DOSDRIVE_x_BAD, and C: as the host's current
// directory when DOSDRIVE_C is unset.  Writes one standard-error line for
// each setting that cannot be used.  Gives the letter (0 = A) DOSDRIVE
// names as the current drive, or C.
int drive_table_build();

// Puts a drive in the table (tests), or removes one with nullptr.
void drive_table_set(int drive, std::unique_ptr<Drive> d);
void drive_table_clear();

// Disk reset and every way out: each drive writes out what it holds.
void drive_table_flush_all();
