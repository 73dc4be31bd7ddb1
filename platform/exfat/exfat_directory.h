// The directories of an exFAT volume: the live entry sets of one directory
// in directory order with the DOS name each shows (its 8.3 alias), read in
// one pass; its free slots; and the writes of entry sets: a new set, a set
// changed in place, a set erased (in-use bits cleared, its name entries
// blanked).  A directory whose sets do not fit grows by a zeroed cluster.
#pragma once

#include <cstdint>

#include "platform/dos.h"
#include <string>
#include <unordered_map>
#include <vector>

#include "exfat/exfat_chain.h"
#include "exfat/exfat_entries.h"
#include "exfat/exfat_volume.h"

// Where a directory lies, and where its own entry set does (in its parent).
struct ExfatDir {
    uint32_t first = 0;
    bool contiguous = false;
    uint64_t bytes = 0;  // its length; the root's is that of its chain
    bool root = true;
    // Its own set: the parent's place and the set's first slot there.
    uint32_t parent_first = 0;
    bool parent_contiguous = false;
    uint64_t parent_bytes = 0;
    uint64_t slot = 0;
    uint16_t time = 0;  // DOS time and date of the directory itself
    uint16_t date = 0;
};

// One live file or directory of a listing.
struct ExfatListed {
    uint64_t slot = 0;  // of its file entry, in 32-byte entries from the directory's start
    ExfatSet set;
    std::string dos;  // the DOS name it shows ("NAME.EXT"); empty: it stays unseen
};

struct ExfatListing {
    ExfatDir dir;
    ExfatChain chain;
    uint64_t slots = 0;                                     // entries the directory holds
    std::vector<ExfatListed> sets;                          // by slot
    std::unordered_map<std::string, uint64_t> by_dos;       // DOS name to slot
    std::unordered_map<std::u16string, uint64_t> by_upper;  // up-cased name to slot
    std::vector<ClusterRun> free;                           // runs of free slots (first, count), in order
    std::string label;                                      // the volume label, DOS code page, of the root
    bool has_label = false;
    uint32_t generation = 0;
    uint32_t last_use = 0;
};

// The up-case of a name by the volume's table.
std::u16string exfat_upper(const ExfatVolume& v, const std::u16string& name);

// Reads a directory's sets.  0 or DRIVE_CRITICAL.
[[nodiscard]] DosError dir_list(ExfatVolume* v, const ExfatDir& dir, ExfatListing* out);

// The set a DOS name (upper case, code page 437) names: its alias or DOS
// name, else its own name compared without case.  -1 when none.
long dir_lookup(const ExfatVolume& v, const ExfatListing& l, const std::string& dos);

// Gives every set of a listing its DOS name again, from all the names.
void dir_name_all(const ExfatVolume& v, ExfatListing* l);

// The index of the set at `slot`, or -1.
long dir_listed_at(const ExfatListing& l, uint64_t slot);

// Keeps a listing as this drive's own change left the directory, without
// reading it again: a set written into slots dir_take_slots gave, and a set
// erased (its slots free again).  The DOS names stay those a fresh listing
// would give: where the change may move another name's alias (a name
// that clashes, an alias given up), they are all made again from the names.
void dir_listing_insert(const ExfatVolume& v, ExfatListing* l, ExfatListed listed);
// Takes [slot, slot + count) from the listing's free runs.
void dir_take_at(ExfatListing* l, uint64_t slot, uint32_t count);
void dir_listing_remove(const ExfatVolume& v, ExfatListing* l, uint64_t slot);

// The directory a listed set is.
ExfatDir dir_child(const ExfatListing& l, const ExfatListed& e);

// Reads the `count` entries of a set at `slot`; false when they cannot be read.
[[nodiscard]] bool dir_read_entries(ExfatVolume* v, const ExfatListing& l, uint64_t slot, uint32_t count, uint8_t* out);
[[nodiscard]] bool dir_write_entries(ExfatVolume* v, const ExfatListing& l, uint64_t slot, uint32_t count,
                                     const uint8_t* in);

// Finds `count` free slots in a row, growing the directory when it has
// none (and its length in its parent's set), and takes them from the
// listing's free runs.  0, DRIVE_CRITICAL, or 5 when the volume is full.
[[nodiscard]] DosError dir_take_slots(ExfatVolume* v, ExfatListing* l, uint32_t count, uint64_t* slot);

// Erases the set at `slot`: in-use bits cleared, the name entries' characters
// blanked (so that no readable name stays).  False when it cannot be written.
[[nodiscard]] bool dir_erase_set(ExfatVolume* v, const ExfatListing& l, uint64_t slot, uint32_t count);

// Rewrites the set of the directory `dir` in its parent with `bytes` as its
// length (after it grew).  0 or DRIVE_CRITICAL.
[[nodiscard]] DosError dir_store_length(ExfatVolume* v, const ExfatDir& dir, uint64_t bytes, const ExfatChain& chain);
