// RX on an exFAT volume: the erased file entry sets of one directory, the
// names they would show under DOS, and whether their clusters are still
// theirs to give back.  An erased set keeps its whole name, its size and
// whether its clusters are contiguous; the allocation bitmap says which
// clusters are free.  So no first character is ever asked for, and a file
// is only given back when every cluster it needs is known and free.  It
// reads no FAT directory and shares no state with the FAT scan: the spec is
// completed and the drive checked by the run before it branches here.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "file_spec.h"
#include "utillib/exfat.h"

// An erased file of the directory that matches the pattern.
struct ExfatErased {
    ExfatEntrySet set;
    std::string shown;     // the whole name in code page 437
    std::u16string upper;  // the name up-cased, to compare with the names in use
    uint8_t shadowed;      // its clusters are claimed by a newer erased set too
    uint8_t marked;        // awaits its turn, or is left to the final report
};

struct ExfatRecovery {
    uint8_t automatic;
    ExfatVolumeInfo volume;
    ExfatDirectory directory;
    std::vector<ExfatErased> erased;      // in directory order
    std::set<std::u16string> names_used;  // up-cased: the names of the live files and those given back
    uint32_t revivable_count;
};

// The clusters an erased file needs, when every one of them is known: a
// contiguous file's run, a chained file's chain as the FAT still holds it.
// False when they are not known (a chain cleared or broken, a run past the
// volume's end).
[[nodiscard]] bool erased_clusters(ExfatRecovery* recovery, const ExfatEntrySet& set, std::vector<uint32_t>* clusters);

// 1 when the file can be given back now: not shadowed, its clusters known
// and every one free in the bitmap.  `clusters` gets them.
int erased_is_revivable(ExfatRecovery* recovery, const ExfatErased& erased, std::vector<uint32_t>* clusters);

// Finds the directory `directory_part` names (through the DOS names of its
// parents), reads it and gathers its erased files that match `pattern`
// (the 11-byte form, matched against the name DOS would show).  Stops the
// run with "Directory not found " or the " ERROR" / " reading Directory"
// lines as the FAT scan does.  Fills `resolved` (FULL_PATH_SIZE bytes).
void exfat_find_and_scan(ExfatRecovery* recovery, const char* directory_part, const uint8_t pattern[NAME_FORM_BYTES],
                         char* resolved);

// The whole run on an exFAT drive, from the directory on: the scan, the
// summary, the turns and the report.  Ends through exit_after_reset.
[[noreturn]] void exfat_recover(char letter, const char* directory_part, const char* file_part, uint8_t automatic);

// The turns of the restoration (exfat_restore.cpp).
void exfat_restore_erased(ExfatRecovery* recovery);
