// The cell pool: set-up under the limit rule, the free list, chains.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cell_pool.h"

namespace {

// Even the small limit of 2 yields a block of 5,120 bytes. That is room for 320 cells of 16 bytes,
// of which 318 are expected to be usable.
TEST(CellPool, MemZeroGivesOneBlockOf318Cells) {
    CellPool pool;
    pool_setup(&pool, 2);
    ASSERT_EQ(pool.blocks.size(), 1u);
    EXPECT_EQ(pool.blocks[0].size, 5120u);
    EXPECT_EQ(pool.free_cells, 318);
    EXPECT_EQ(pool.cells_at_setup, 318);
}

TEST(CellPool, DefaultLimitTakesTheWholeFarHeap) {
    CellPool pool;
    pool_setup(&pool, 1024);
    // Blocks of 65,490 bytes while they fit, then ever smaller ones.
    ASSERT_GE(pool.blocks.size(), 7u);
    // The block count is asserted above, not merely expected, because this loop indexes the first
    // seven blocks.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(pool.blocks[i].size, 65490u);
    uint32_t cells = 0;
    for (const PoolBlock& b : pool.blocks) {
        EXPECT_LE(b.size, 65490u);
        EXPECT_GE(b.size, 512u);
        cells += b.cells;
    }
    // The free count has to cover the cells of all blocks together, not just those of the first.
    EXPECT_EQ(pool.free_cells, cells);
    // Nearly all of 512,000 bytes, and every handle fits 16 bits.
    EXPECT_GT(cells * 16u, 500000u);
    EXPECT_LT(cells * 16u, 512000u);
}

TEST(CellPool, LimitsBetweenGiveAboutWhatWasAsked) {
    struct Case {
        uint16_t limit_kb;
    } cases[] = {{3}, {10}, {60}, {61}, {62}, {63}, {100}, {300}, {999 + 2}};
    for (const Case& c : cases) {
        CellPool pool;
        pool_setup(&pool, c.limit_kb);
        // 64 cells of 16 bytes make 1 KB, and the division rounds down: 318 cells count as 4.
        uint32_t kb = pool.free_cells / 64u;
        SCOPED_TRACE(c.limit_kb);
        // From 500 KB up the heap itself is the bound, so the row for 1001 need only exceed 490.
        EXPECT_GT(kb, c.limit_kb < 500 ? c.limit_kb : 490u);
        EXPECT_LE(kb, c.limit_kb + 68u);  // at most one block over the limit
    }
}

TEST(CellPool, AllocUntilEmptyThenZero) {
    CellPool pool;
    pool_setup(&pool, 2);
    // One flag for each possible 16-bit handle, so any handle can index it.
    std::vector<bool> seen(65536);
    for (int i = 0; i < 318; ++i) {
        CellHandle h = cell_alloc(&pool);
        ASSERT_NE(h, 0);
        EXPECT_FALSE(seen[h]) << "handle given twice";
        seen[h] = true;
        cell_data(&pool, h)[0] = 0xAA;  // writing a cell must not disturb the list
    }
    EXPECT_EQ(pool.free_cells, 0);
    // An empty pool answers 0, which is never a valid handle, and the free count must stay at 0
    // instead of wrapping.
    EXPECT_EQ(cell_alloc(&pool), 0);
    EXPECT_EQ(pool.free_cells, 0);
    pool_reset(&pool);
    EXPECT_EQ(pool.free_cells, 318);
}

TEST(CellPool, CellsDoNotOverlap) {
    CellPool pool;
    pool_setup(&pool, 1024);
    std::vector<CellHandle> handles;
    for (CellHandle h; (h = cell_alloc(&pool)) != 0;) {
        handles.push_back(h);
        // Each cell is filled with its ordinal modulo 256, and checking waits until all are handed
        // out, so that a later cell overwriting an earlier one shows up.
        std::memset(cell_data(&pool, h), static_cast<int>(handles.size() & 0xFF), 16);
    }
    for (size_t i = 0; i < handles.size(); ++i)
        for (int b = 0; b < 16; ++b) ASSERT_EQ(cell_data(&pool, handles[i])[b], (i + 1) & 0xFF);
}

// Builds a chain of n cells in order of allocation and returns its first handle, or 0 for n = 0.
// The pool must have at least n cells free.
CellHandle make_chain(CellPool* pool, int n) {
    CellHandle first = 0, prev = 0;
    for (int i = 0; i < n; ++i) {
        CellHandle h = cell_alloc(pool);
        // The link is cleared before the cell is appended, so the chain ends in 0 after every
        // step.
        set_cell_link(pool, h, 0);
        if (prev)
            set_cell_link(pool, prev, h);
        else
            first = h;
        prev = h;
    }
    return first;
}

TEST(CellPool, ChainNth) {
    CellPool pool;
    pool_setup(&pool, 2);
    CellHandle a = make_chain(&pool, 3);
    CellHandle b = cell_link(&pool, a), c = cell_link(&pool, b);
    struct Case {
        uint16_t n;
        // reached is the cell n links on, or 0 past the end; passed is the last cell stepped over.
        // With three cells, n = 3 gives 0 and c, so a caller could append after c.
        CellHandle reached, passed;
    } cases[] = {{0, a, 0}, {1, b, a}, {2, c, b}, {3, 0, c}, {5, 0, c}, {65535, 0, c}};
    for (const Case& k : cases) {
        // 99 is a marker: it shows that passed is written even when n is 0 and no cell is stepped
        // over.
        CellHandle passed = 99;
        EXPECT_EQ(chain_nth(&pool, a, k.n, &passed), k.reached) << k.n;
        EXPECT_EQ(passed, k.passed) << k.n;
    }
    CellHandle passed = 99;
    EXPECT_EQ(chain_nth(&pool, 0, 4, &passed), 0);
    EXPECT_EQ(passed, 0);
}

TEST(CellPool, ChainFreeGivesEveryCellBack) {
    CellPool pool;
    pool_setup(&pool, 2);
    CellHandle a = make_chain(&pool, 5);
    EXPECT_EQ(pool.free_cells, 313);
    // Only the head is passed; the other four cells are found through their links.
    chain_free(&pool, a);
    EXPECT_EQ(pool.free_cells, 318);
}

TEST(CellPool, ForeignHandlesReachNoMemory) {
    CellPool pool;
    pool_setup(&pool, 2);
    for (CellHandle h : {CellHandle{0}, CellHandle{0xFFFF}, CellHandle{40000}}) {
        // A handle outside the pool still yields a readable pointer, to 16 zero bytes, so callers
        // get no null.
        const uint8_t* d = cell_data(&pool, h);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(d[i], 0);
    }
}

TEST(FarHeap, RefusesOversizedAndExhausted) {
    FarHeap heap;
    far_heap_init(&heap, 100000);
    EXPECT_EQ(far_heap_alloc(&heap, 65491), 0u);
    EXPECT_EQ(far_heap_alloc(&heap, 0), 0u);
    EXPECT_NE(far_heap_alloc(&heap, 65490), 0u);
    // Only 34,510 of the 100,000 bytes are left, so this fails, but it must take nothing: the
    // 30,000 requested next still fit.
    EXPECT_EQ(far_heap_alloc(&heap, 65490), 0u);
    EXPECT_NE(far_heap_alloc(&heap, 30000), 0u);
}

}  // namespace
