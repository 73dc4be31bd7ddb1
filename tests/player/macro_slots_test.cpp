// The macro slot table: slot images, the last cell of a step chain, and
// reading steps in any order, within the chain and past its end.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cell_pool.h"
#include "macro_slots.h"

namespace {

// Keeps the handles in chain order, so a test can compare a result with the cell at a known index.
struct Chain {
    CellPool pool;
    std::vector<CellHandle> cells;
    explicit Chain(int count) {
        pool_setup(&pool, 2);
        for (int c = 0; c < count; ++c) {
            CellHandle h = cell_alloc(&pool);
            uint8_t* d = cell_data(&pool, h);
            // Step k of the chain: type k % 3, value k.
            for (int i = 0; i < 7; ++i) {
                d[2 * i] = static_cast<uint8_t>((c * 7 + i) % 3);
                d[2 * i + 1] = static_cast<uint8_t>(c * 7 + i);
            }
            // A link of 0 ends the chain, so each new cell is the tail until the next pass links
            // another behind it.
            put_le16(d + CELL_LINK, 0);
            if (!cells.empty()) set_cell_link(&pool, cells.back(), h);
            cells.push_back(h);
        }
    }
    CellHandle first() const { return cells.empty() ? 0 : cells[0]; }
};

// Seven steps fit a cell, so the last step lies in cell (length - 1) / 7: length 7 gives 0, 8
// gives 1, and 15 gives 2, which a chain of two cells doesn't have, hence handle 0. Length 0 is
// the exception and yields the first cell.
TEST(MacroSlots, LastCellFollowsTheLength) {
    Chain chain(2);
    struct Case {
        uint16_t length;
        int cell;  // index into the chain, -1 for none
    } cases[] = {{0, 0}, {1, 0}, {7, 0}, {8, 1}, {9, 1}, {14, 1}, {15, -1}, {60000, -1}};
    for (const Case& c : cases) {
        CellHandle want = c.cell < 0 ? 0 : chain.cells[c.cell];
        EXPECT_EQ(macro_last_cell(&chain.pool, chain.first(), c.length), want) << c.length;
    }
    EXPECT_EQ(macro_last_cell(&chain.pool, 0, 5), 0);
}

// The fields are little-endian words in the order of the checks, so 0x34, 0x12 reads as 0x1234.
// Writing the slot back must give the same bytes.
TEST(MacroSlots, ImageBytesBothWays) {
    const uint8_t bytes[MACRO_SLOT_BYTES] = {0x24, 0, 9, 0, 0xFF, 0xFF, 1, 0, 2, 0, 0x34, 0x12};
    MacroSlot slot{};
    macro_slot_from_bytes(&slot, bytes);
    EXPECT_EQ(slot.state, MACRO_IDLE);
    EXPECT_EQ(slot.length, 9);
    EXPECT_EQ(slot.position, 0xFFFF);
    EXPECT_EQ(slot.description, 1);
    EXPECT_EQ(slot.steps, 2);
    EXPECT_EQ(slot.last_cell, 0x1234);
    uint8_t back[MACRO_SLOT_BYTES];
    macro_slot_to_bytes(&slot, back);
    EXPECT_EQ(std::memcmp(back, bytes, sizeof back), 0);
}

TEST(MacroSlots, StepsInAnyOrderWithinAndPastTheChain) {
    for (int cells : {1, 2, 5}) {
        Chain chain(cells);
        MacroSlot slot{};
        slot.steps = chain.first();
        // 60 is more than the 35 steps of the longest chain, so the chain's end decides what a
        // read gives, not the length. One slot serves all the reads, so nothing a read leaves in
        // it may mislead a later jump backwards.
        slot.length = 60;
        int in_chain = cells * 7;
        // Straight through and beyond, then back to the start, a jump into
        // the chain, a jump past it and back into it again.
        std::vector<int> order;
        for (int k = 0; k < 60; ++k) order.push_back(k);
        for (int k : {0, 1, 13, 2, 40, in_chain - 1, in_chain, 6, 59, 7, 3, 0, 59, in_chain, in_chain - 1})
            order.push_back(k);
        for (int k : order) {
            // No step here has 0xEE as its type or value, so an output left unwritten shows up.
            uint8_t type = 0xEE, value = 0xEE;
            macro_step_event(&chain.pool, &slot, static_cast<uint16_t>(k), &type, &value);
            bool inside = k < in_chain;
            EXPECT_EQ(type, inside ? k % 3 : 0) << cells << " cells, step " << k;
            EXPECT_EQ(value, inside ? k : 0) << cells << " cells, step " << k;
        }
    }
}

TEST(MacroSlots, NoChainGivesEmptySteps) {
    Chain chain(0);
    MacroSlot slot{};
    slot.length = 3;
    for (uint16_t k = 0; k < 3; ++k) {
        uint8_t type = 0xEE, value = 0xEE;
        macro_step_event(&chain.pool, &slot, k, &type, &value);
        EXPECT_EQ(type, 0);
        EXPECT_EQ(value, 0);
    }
}

TEST(MacroSlots, StopAndEmpty) {
    MacroTable table;
    macro_table_reset(&table);
    table.slots[3] = MacroSlot{0, 4, 2, 0, 0, 0, 0, 0};  // busy, no cells
    table.slots[4] = MacroSlot{MACRO_TOP, 9, 1, 0, 7, 7, 0, 0};
    // Only the description names a cell here, and that alone must be enough to empty the slot.
    table.slots[12] = MacroSlot{5, 1, 0, 9, 0, 0, 0, 0};
    table.current_macro = 4;
    empty_referring_slots(&table);
    EXPECT_EQ(table.slots[3].state, 0);  // refers to no cell: kept
    EXPECT_EQ(table.slots[3].length, 4);
    for (int i : {4, 12}) {
        const MacroSlot& s = table.slots[i];
        EXPECT_EQ(s.state, MACRO_IDLE);
        EXPECT_EQ(s.length | s.position | s.description | s.steps | s.last_cell, 0) << i;
    }
    // Stopping changes the state but not the recording: slot 3 turns idle and keeps its length of
    // 4.
    stop_all_macros(&table);
    for (const MacroSlot& s : table.slots) EXPECT_EQ(s.state, MACRO_IDLE);
    EXPECT_EQ(table.current_macro, MACRO_IDLE);
    EXPECT_EQ(table.slots[3].length, 4);
}

}  // namespace
