// RX's record of the run and the scan of one directory for erased entries
// that match the file spec.
#pragma once

#include <cstdint>

#include "file_spec.h"
#include "long_name.h"
#include "name_check.h"
#include "utillib/disk.h"
#include "utillib/fat.h"

struct ErasedScan {
    uint8_t given_first;  // first character of the spec's file part (upper case)
    uint8_t first_given;  // given_first names the lost first character
    uint8_t automatic;    // /A: no questions
    DriveParams params;   // layout of the drive, filled by find_directory
    uint32_t dir_start;   // start cluster of the directory, 0 for the root
    DirBuffer* dir;       // the whole directory as read from disk
    uint32_t* dir_chain;  // the clusters it was read from (nullptr: the fixed root area)
    uint32_t dir_chain_count;
    NameSet names;                     // the names the directory holds
    TakenLongNames* long_names;        // its live long and short names (nullptr: not known)
    uint8_t* marks;                    // per entry: 1 = matching erased entry that awaits its turn
    uint32_t* starts;                  // per entry: the start a restore takes (nullptr: the entry's own)
    uint16_t scanned;                  // entries looked at by the scan
    uint8_t pattern[NAME_FORM_BYTES];  // '?' matches any byte
    uint16_t erased_count;             // erased entries that match
    uint16_t revivable_count;          // of these, the ones whose start cluster is free
};

// An empty record: no directory, no marks, every count 0.
void reset_erased_scan(ErasedScan* scan);

// The entries of the directory as 32-byte records.
uint8_t* scan_entry(const ErasedScan& scan, uint16_t index);
const uint8_t* scan_entries(const ErasedScan& scan);

// A start of `starts` for an entry whose first cluster cannot be told.
constexpr uint32_t START_UNTOLD = 0xFFFFFFFF;

// The start cluster an erased entry names.
uint32_t erased_start(const ErasedScan& scan, const uint8_t* entry);
// The start cluster entry `index` is given back from: its own, or the one
// `starts` chose for it (START_UNTOLD: none).
uint32_t restore_start(const ErasedScan& scan, uint16_t index);
// Whether entry `index` can be given back: its restore start lies in
// 2 .. max_cluster and is free in the FAT in memory.
int start_is_free(const ErasedScan& scan, uint16_t index);

// Takes the clusters of the directory's chain as read_directory follows
// them into dir_chain (none for a fixed root area): 1 when the chain comes
// back to a cluster it passed, else 0.  No memory: fail_out_of_memory.
[[nodiscard]] int take_directory_chain(ErasedScan* scan);

// Marks the erased entries (first byte E5h) that are neither directories,
// volume labels nor long-name entries and that match the pattern, up to the
// end mark (first byte 00h); counts them and those whose start cluster is
// free in the FAT.  `marks` must hold an entry count of bytes.
void scan_erased(ErasedScan* scan);

// Reads the directory, takes its marks, the clusters it lies in and its
// names, scans it and chooses the starts of the entries that need it
// (choose_starts).  A read failure (or a chain that loops) writes
// " ERROR" and " reading Directory", sets exit_code 1 and ends the run;
// lack of memory ends it with "Insufficient memory".
void read_and_scan(ErasedScan* scan);
