// Giving the marked erased entries back, smallest file first.
#pragma once

#include "erased_scan.h"

// Takes the marked entries one turn at a time: shows each, finds its first
// character, rebuilds its chain and writes every FAT copy and the whole
// directory.  When no marked entry can be given back, lists those left as
// not restorable.  Returns when that is done or the directory cannot be
// written; ends the run when the disk has no space for a file or the user
// types Ctrl-C.
void restore_erased(ErasedScan* scan);

// The report of a directory a restore could not write: a blank line,
// " ERROR writing Directory", the alarm, and exit code 1.
void report_directory_not_written();
