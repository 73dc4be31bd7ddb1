// The data of files on a FAT volume: one node per open file (shared by
// every handle on it), its cluster chain, and reading, writing and cutting
// through the chain.  Each operation writes the data, then the changed FAT
// sectors to every copy, then the directory entry, so the volume is
// consistent after every call.
#pragma once

#include <cstdint>

#include "platform/dos.h"
#include <vector>

#include "fat/fat_directory.h"
#include "fat/fat_volume.h"

struct FatFileNode {
    EntryPlace place;
    uint8_t entry[32] = {};
    uint32_t generation = 0;  // the volume generation `entry` and `chain` were read in
    bool chain_known = false;
    bool chain_damaged = false;  // ends early, loops, or leaves the volume
    std::vector<uint32_t> chain;
    int opens = 0;
    bool written = false;   // changed since it was opened
    bool time_set = false;  // a time was set through the handle: writes keep it
};

// Reads the node's entry at its place again when the volume forgot what it
// knew (an absolute write or a disk reset came since).
[[nodiscard]] DosError file_refresh(FatVolume* volume, FatFileNode* node);

[[nodiscard]] DosError file_read(FatVolume* volume, FatFileNode* node, uint32_t position, void* buffer, uint32_t count,
                                 uint32_t* done);

// Writes at the position, growing the chain with the next free clusters.
// A full disk moves fewer bytes, with result 0.  A count of 0 sets the size
// to the position (cutting or growing the chain).
[[nodiscard]] DosError file_write(FatVolume* volume, FatFileNode* node, uint32_t position, const void* buffer,
                                  uint32_t count, uint32_t* done);

// The bytes of the clusters the file's chain holds (of a damaged chain,
// those before the damage), whatever its size says; at most the largest
// whole number of clusters below 4 GiB.
[[nodiscard]] DosError file_held_bytes(FatVolume* volume, FatFileNode* node, uint32_t* bytes);

// Frees the whole chain and sets the size to 0.
[[nodiscard]] DosError file_truncate(FatVolume* volume, FatFileNode* node);

// Writes the node's entry to the directory.
[[nodiscard]] DosError file_store_entry(FatVolume* volume, FatFileNode* node);
