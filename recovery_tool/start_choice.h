// The start clusters of erased FAT32 entries whose high word is 0.  Some
// deleters clear the high word (offset 20) when they erase an entry, so on
// a FAT32 volume of more than 65,536 clusters such an entry may have begun
// at its low word plus any multiple of 65,536.  Each such start is taken
// only on evidence: its cluster is free, the disk has room for the chain,
// and the cluster's first bytes fit the file's type (content_evidence.h),
// the more so when the type's end mark lies where the chain would end; a
// cluster that an entry of stronger evidence names, or whose chain covers,
// is left to it, and two entries of one strength left with the same start
// get neither.  Not the restoration itself: restoration.cpp takes the
// starts chosen here.
#pragma once

#include "erased_scan.h"

// Fills scan->starts (a block of `scanned` starts) for every marked entry
// when the drive is FAT32 with more than 65,536 clusters, and counts
// revivable_count again by them; on any other drive leaves starts nullptr
// and changes nothing.  An empty entry, one whose high word is not 0, or
// one whose low word gives only one cluster within the volume, keeps its
// own start.  Of
// the others, one with exactly one supported start gets it; one with
// several, or with free candidates none of which the evidence supports,
// gets START_UNTOLD; one none of whose candidates is free keeps its own.
// A cluster that cannot be read is no evidence.  No memory:
// fail_out_of_memory.
void choose_starts(ErasedScan* scan);

// The clusters a chain of `count` clusters built from free `start` by the
// rule of rebuild_chain would take, as intervals [first, last] of cluster
// numbers in which every free cluster is the chain's (two when the walk
// wraps to cluster 2, none when the disk has fewer free clusters): the
// number of intervals written to `intervals`.
int chain_span(uint32_t count, uint32_t start, uint32_t max_cluster, uint32_t intervals[2][2]);
