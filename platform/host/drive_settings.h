// The drive settings of the environment: which letters name drives, and
// which drive kind stands behind each.
#pragma once

// Builds the drive table from the environment: DOSDRIVE_A ... DOSDRIVE_Z (a
// directory or an image), DOSDRIVE_x_BAD, and C: as the host's current
// directory when DOSDRIVE_C is unset.  Writes one standard-error line for
// each setting that cannot be used.  Gives the letter (0 = A) DOSDRIVE
// names as the current drive, or C.
int drive_table_build();
