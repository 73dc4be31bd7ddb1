// The file wipe engine: what happens to one file once the run has chosen
// it.  A wiped file is overwritten over its whole allocated space (cluster
// slack included) as often as the plan says, then cut to length 0, its date,
// time and attributes zeroed, given a one-character name and deleted.  In
// delete-only mode the file is only deleted.  Everything goes through the
// DOS file services.
#pragma once

#include <cstdint>

#include "wipe_settings.h"

// What the directory search told about one file.
struct FoundFile {
    uint8_t kept_attribute;   // the attribute found with bits 0-2 (read-only, hidden, system) cleared
    uint8_t read_only;        // attribute bit 0 as found
    uint8_t length_fits;      // 0 when the rounded length would not fit 32 bits
    uint32_t rounded_length;  // the length rounded up to whole clusters
};

// The bytes of one cluster of the drive being worked on.
uint32_t cluster_bytes(const FileWipeSettings& settings);

// The file's length rounded up to whole clusters of `cluster_size` bytes;
// 0 for length 0.  Sets *fits to 0 (and gives 0) when the result would not
// fit 32 bits.
uint32_t rounded_length_of(uint32_t length, uint32_t cluster_size, uint8_t* fits);

// Handles the file settings.current_name of `directory` (an absolute
// path) as the settings say; writes its results on the file's line.
void handle_one_file(FileWipeSettings& settings, const char* directory, const FoundFile& file);

// How many bytes the passes over the file write: its rounded length, but
// never more than the file holds on its drive (dos_held_bytes), so that a
// wipe never makes the drive allocate a cluster.  A chain shorter than the
// file's length (a damaged volume) gives less.  0 done; 1 after a reported
// failure to open or measure the file.
[[nodiscard]] int measure_wipe_length(const char* path, uint32_t rounded_length, uint32_t* wipe_length);

// The repetitions of the wipe plan over the file; 0 when all passes
// succeeded, 1 after the first failure (reported on the line).
[[nodiscard]] int wipe_file_passes(FileWipeSettings& settings, const char* path, uint32_t wipe_length,
                                   uint8_t read_only);

// One pass writing `value` over settings.remaining bytes from the start
// of the file; one pass reading them back and comparing with `value`.
// 0 for success, 1 for a reported failure.
[[nodiscard]] int write_pass(FileWipeSettings& settings, uint8_t value, const char* path);
[[nodiscard]] int verify_pass(FileWipeSettings& settings, uint8_t value, const char* path);

// Cuts the file to length 0 and zeroes its date, time and attributes.  A
// step that fails is reported on the file's line ("Error writing file", or
// closing, and a blank; exit code 1) and the handling goes on.
void clear_entry_details(const char* path);

// Renames the file to the first free one-character name "0"-"9", "A"-"Z" in
// its own directory.  Gives the path the file now stands under: `renamed`
// (which must hold as many bytes as `path`) after a rename, else `path`.
// Names in use are passed over silently; a rename that fails otherwise (a
// disk error) is reported as a writing error, and the file keeps its name.
const char* rename_to_single_char(const char* path, char* renamed);
