// The chain an erased file gets back, the cluster count of a size, and the
// scan of a directory, on a FAT and a directory set up in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chain_rebuild.h"
#include "entry_listing.h"
#include "erased_scan.h"
#include "start_choice.h"
#include "utillib/fat.h"

namespace {

// A FAT in memory for `max_cluster` (12-bit entries below 4080), all free.
class MemoryFat {
public:
    explicit MemoryFat(uint16_t max_cluster) : bytes_(2u * (max_cluster + 1u) + 2u, 0) {
        std::memset(&params_, 0, sizeof params_);
        params_.max_cluster = max_cluster;
        params_.bytes_per_sector = 512;
        params_.cluster_mask = 3;  // 2,048-byte clusters
        fat_table.params = &params_;
        fat_table.buffer = bytes_.data();
        fat_table.buffer_bytes = static_cast<uint32_t>(bytes_.size());
        fat_table.state = FatState::loaded;
    }
    ~MemoryFat() {
        fat_table.params = nullptr;
        fat_table.buffer = nullptr;
        fat_table.buffer_bytes = 0;
        fat_table.state = FatState::none;
    }
    MemoryFat(const MemoryFat&) = delete;
    MemoryFat& operator=(const MemoryFat&) = delete;

    void use(uint16_t cluster) { fat_set(cluster, FAT16_ENTRY_END); }
    const DriveParams& params() const { return params_; }
    std::vector<uint16_t> chain(uint16_t start) const {
        std::vector<uint16_t> out;
        for (uint16_t c = start; c >= 2 && c <= params_.max_cluster && out.size() <= params_.max_cluster;
             c = fat_get(c))
            out.push_back(c);
        return out;
    }

private:
    DriveParams params_;
    std::vector<uint8_t> bytes_;
};

TEST(ClustersForSize, RoundsUpWithoutOverflow) {
    // Adding 2,047 to 0xFFFFFFFF before dividing would overflow 32 bits, while the right count is
    // 2,097,152. 0xFFFFF801 is one byte more than 2,097,151 whole clusters and so needs the same
    // count. A cluster size of 0 gives 0 and must not be divided by.
    struct Case {
        uint32_t size, cluster_bytes, clusters;
    };
    // clang-format off
    const Case cases[] = {
        {0, 2048, 0},          {1, 2048, 1},           {2048, 2048, 1},       {2049, 2048, 2},
        {4096, 2048, 2},       {4097, 2048, 3},        {0xFFFFFFFFu, 2048, 2097152},
        {0xFFFFFFFFu, 32768, 131072}, {0xFFFFF801u, 2048, 2097152}, {512, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(clusters_for_size(c.size, c.cluster_bytes), c.clusters) << c.size;
}

TEST(RebuildChain, TakesTheStartAndTheNextFreeClusters) {
    for (uint16_t max_cluster : {uint16_t{700}, uint16_t{5000}}) {
        MemoryFat fat(max_cluster);
        fat.use(11);
        ASSERT_EQ(rebuild_chain(3, 10, max_cluster), 0);
        EXPECT_EQ(fat.chain(10), (std::vector<uint16_t>{10, 12, 13})) << max_cluster;
        EXPECT_EQ(fat_get(13), FAT16_ENTRY_END);
        EXPECT_EQ(fat_get(11), FAT16_ENTRY_END);  // untouched
        EXPECT_EQ(fat_get(14), FAT_ENTRY_FREE);
        EXPECT_EQ(fat_table.state, FatState::changed);
    }
}

TEST(RebuildChain, OneClusterEndsAtOnceAndNoneChangesNothing) {
    MemoryFat fat(700);
    ASSERT_EQ(rebuild_chain(0, 10, 700), 0);
    EXPECT_EQ(fat_table.state, FatState::loaded);
    EXPECT_EQ(fat_get(10), FAT_ENTRY_FREE);
    ASSERT_EQ(rebuild_chain(1, 10, 700), 0);
    EXPECT_EQ(fat.chain(10), (std::vector<uint16_t>{10}));
    EXPECT_EQ(fat_get(11), FAT_ENTRY_FREE);
}

TEST(RebuildChain, WrapsOnceToClusterTwo) {
    MemoryFat fat(100);
    fat.use(100);
    // Only 2, 98 and 99 are left free. The search from 98 takes 99, passes over 100, and has to go
    // on at 2, the lowest cluster that can hold data.
    for (uint16_t c = 3; c < 98; ++c) fat.use(c);
    // Free: 2, 98, 99.
    ASSERT_EQ(rebuild_chain(3, 98, 100), 0);
    EXPECT_EQ(fat.chain(98), (std::vector<uint16_t>{98, 99, 2}));
}

TEST(RebuildChain, NoMoreSpaceAfterTheSecondWrap) {
    MemoryFat fat(100);
    // Two free clusters cannot satisfy a request for three. The search takes 50, wraps, takes 20,
    // and reaches the end of the table again with one cluster still to find.
    for (uint16_t c = 2; c <= 100; ++c)
        if (c != 50 && c != 20) fat.use(c);
    // Read after the fat.use calls, so the later comparison sees only what rebuild_chain does to
    // the state.
    FatState before = fat_table.state;
    EXPECT_EQ(rebuild_chain(3, 50, 100), 1);
    // Nothing is linked, so nothing of it can reach the disk.
    EXPECT_EQ(fat_get(50), FAT_ENTRY_FREE);
    EXPECT_EQ(fat_get(20), FAT_ENTRY_FREE);
    EXPECT_EQ(fat_table.state, before);
    // From here the global table belongs to this smaller FAT. The size gives 2,097,152 clusters,
    // whose low 16 bits are all 0: a count cut to 16 bits would ask for no clusters and report
    // success in place of 1.
    MemoryFat whole(60);
    EXPECT_EQ(rebuild_chain(clusters_for_size(0xFFFFFFFFu, 2048), 30, 60), 1);
}

// A directory of 32-byte entries in a DirBuffer.
struct MemoryDirectory {
    std::vector<uint8_t> bytes;

    explicit MemoryDirectory(uint16_t entries) : bytes(DIR_BUFFER_HEADER + 32u * entries, 0) {
        dir_buffer_in(bytes.data(), entries);
    }
    DirBuffer* dir() { return reinterpret_cast<DirBuffer*>(bytes.data()); }
    void set(uint16_t index, const char (&name11)[12], uint8_t attribute, uint16_t start, uint32_t size) {
        uint8_t* entry = reinterpret_cast<uint8_t*>(&dir()->entries[index]);
        std::memcpy(entry, name11, 11);
        entry[DIR_ATTRIBUTE_AT] = attribute;
        std::memcpy(entry + DIR_START_AT, &start, 2);
        std::memcpy(entry + DIR_SIZE_AT, &size, 4);
    }
};

TEST(ScanErased, MarksAndCountsMatchingErasedFilesUpToTheEndMark) {
    MemoryFat fat(700);
    // Entry 2 starts at this cluster, so it must count as erased but not as revivable.
    fat.use(40);
    MemoryDirectory directory(12);
    directory.set(0, "LIVE    TXT", 0x20, 5, 100);
    directory.set(1,
                  "\xE5"
                  "REE    TXT",
                  0x20, 30, 100);                       // free start: revivable
    directory.set(2, "\xE5SED    TXT", 0x20, 40, 100);  // start in use
    directory.set(3, "\xE5MPTY   TXT", 0x20, 0, 0);     // no cluster
    // The literal is split after \xE5 because a hex escape takes in every hex digit that follows
    // it, and A is one.
    directory.set(4,
                  "\xE5"
                  "AR     TXT",
                  0x20, 701, 10);                     // beyond the last cluster
    directory.set(5, "\xE5IR     TXT", 0x10, 50, 0);  // a directory
    directory.set(6,
                  "\xE5"
                  "ABEL   TXT",
                  0x08, 0, 0);  // a volume label
    directory.set(7,
                  "\xE5"
                  "ABCDEFGTXT",
                  0x0F, 0, 0);                         // a long-name entry
    directory.set(8, "\xE5RCH    TXT", 0x28, 60, 10);  // label bit and archive: a file
    directory.set(9, "\xE5OC     DOC", 0x20, 61, 10);  // another extension
    // A first byte of 0 ends the directory. Entry 11 would match the pattern and has a free start,
    // so it would raise both counts if the scan went on.
    directory.set(10, "\0          ", 0x00, 0, 0);     // the end
    directory.set(11,
                  "\xE5"
                  "AFTER  TXT",
                  0x20, 62, 10);

    ErasedScan scan;
    reset_erased_scan(&scan);
    scan.params = fat.params();
    scan.dir = directory.dir();
    // The fill value 7 is neither of the marks expected, which tells an entry marked 0 from one
    // the scan never wrote.
    std::vector<uint8_t> marks(12, 7);
    scan.marks = marks.data();
    std::memcpy(scan.pattern, "????????TXT", 11);
    scan_erased(&scan);

    // Entries 0 to 9 are scanned. Of these 1, 2, 3, 4 and 8 are erased files that match, and only
    // 1 and 8 start at a free cluster within the table.
    EXPECT_EQ(scan.scanned, 10);
    EXPECT_EQ(scan.erased_count, 5);
    EXPECT_EQ(scan.revivable_count, 2);
    // The entry with the end mark is not in the scanned count, yet its mark is set to 0.
    EXPECT_EQ(std::vector<uint8_t>(marks.begin(), marks.begin() + 11),
              (std::vector<uint8_t>{0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(marks[11], 7);  // past the end: not looked at
}

// Whether the chain of a directory that starts at `start` comes back on itself.
int chain_loops(const MemoryFat& fat, uint32_t start, std::vector<uint32_t>* clusters = nullptr) {
    ErasedScan scan;
    reset_erased_scan(&scan);
    scan.params = fat.params();
    scan.dir_start = start;
    int loops = take_directory_chain(&scan);
    // The clusters are copied out before the block that holds them is released on the next line.
    if (clusters != nullptr) clusters->assign(scan.dir_chain, scan.dir_chain + scan.dir_chain_count);
    free_block(scan.dir_chain, 0);
    return loops;
}

TEST(DirectoryChain, TakesTheClustersAndFindsAChainThatComesBack) {
    MemoryFat fat(700);
    fat_set(20, 21);
    fat_set(21, 22);
    fat_set(22, FAT16_ENTRY_END);
    std::vector<uint32_t> clusters;
    EXPECT_EQ(chain_loops(fat, 20, &clusters), 0);
    EXPECT_EQ(clusters, (std::vector<uint32_t>{20, 21, 22}));
    EXPECT_EQ(chain_loops(fat, 0, &clusters), 0);  // the root: a fixed area
    EXPECT_TRUE(clusters.empty());
    fat_set(22, 21);
    EXPECT_EQ(chain_loops(fat, 20), 1);
    fat_set(30, 30);
    EXPECT_EQ(chain_loops(fat, 30), 1);
    fat_set(40, 900);  // runs off the table: an end, not a loop
    EXPECT_EQ(chain_loops(fat, 40), 0);
}

}  // namespace

namespace {

// The clusters chain_span gives for a chain of `count` from `start`, as [first, last] pairs.
std::vector<std::pair<uint32_t, uint32_t>> span_of(uint32_t count, uint32_t start, uint32_t max_cluster) {
    uint32_t spans[2][2];
    int n = chain_span(count, start, max_cluster, spans);
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (int i = 0; i < n; ++i) out.emplace_back(spans[i][0], spans[i][1]);
    return out;
}

TEST(ChainSpan, TheClustersRebuildChainWouldWalk) {
    using Spans = std::vector<std::pair<uint32_t, uint32_t>>;
    MemoryFat fat(40);
    fat.use(11);
    fat.use(12);
    EXPECT_EQ(span_of(1, 10, 40), (Spans{{10, 10}}));
    EXPECT_EQ(span_of(3, 10, 40), (Spans{{10, 14}}));  // past the two used clusters
    EXPECT_EQ(span_of(4, 38, 40), (Spans{{38, 40}, {2, 2}}));
    EXPECT_EQ(span_of(37, 10, 40), (Spans{{10, 40}, {2, 9}}));  // every free cluster
    EXPECT_EQ(span_of(38, 10, 40), Spans{});                    // one more than there are
    EXPECT_EQ(span_of(0, 10, 40), Spans{});
    EXPECT_EQ(span_of(1, 41, 40), Spans{});
}

}  // namespace
