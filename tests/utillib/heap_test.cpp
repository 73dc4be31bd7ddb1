// The data segment's budget: heap figures of each utility, blocks that do not
// overlap, freed room that comes back, and the stack of the walks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "utillib/frame.h"

namespace {

void nothing(void*) {}

UtilityProgram program_with(uint16_t paragraphs, uint16_t static_data) {
    return UtilityProgram{"T-Test, ", nullptr, paragraphs, static_data, nothing, nullptr};
}

struct BudgetCase {
    uint16_t paragraphs;
    uint16_t static_data;
    uint16_t data_top;
    uint16_t heap_room;
};

TEST(Heap, BudgetOfEachProgram) {
    // The heap starts above the stack, rounded up to 8 bytes.
    const BudgetCase cases[] = {
        {DATA_PARAGRAPHS_FULL, STATIC_DATA_NQ, 65535, 65535 - 11808},
        {DATA_PARAGRAPHS_FULL, STATIC_DATA_SX, 65535, 65535 - 9632},
        {DATA_PARAGRAPHS_FULL, STATIC_DATA_KZ, 65535, 65535 - 9120},
        {DATA_PARAGRAPHS_RX, STATIC_DATA_RX, 10239, 10239 - 7584},
        {DATA_PARAGRAPHS_RX, 6240, 10239, 0},  // static data and stack fill it all
        {DATA_PARAGRAPHS_RX, 9000, 10239, 0},  // more than fits: no heap, never outside
    };
    for (const BudgetCase& c : cases) {
        UtilityProgram program = program_with(c.paragraphs, c.static_data);
        frame_setup(program);
        EXPECT_EQ(data_top, c.data_top);
        EXPECT_EQ(stack_limit, c.static_data < 10240 ? c.static_data : 10240);
        EXPECT_EQ(heap_room(), c.heap_room) << c.static_data;
    }
}

TEST(Heap, OneLargeBufferFromTheRoomLeft) {
    UtilityProgram program = program_with(DATA_PARAGRAPHS_FULL, STATIC_DATA_SX);
    frame_setup(program);
    uint16_t room = heap_room();
    void* buffer = heap_alloc(static_cast<uint16_t>(room - 100));
    ASSERT_NE(buffer, nullptr);
    std::memset(buffer, 0xF6, room - 100);
    EXPECT_LT(heap_room(), 100);
    EXPECT_EQ(heap_alloc(200), nullptr);
    heap_free(buffer);
    EXPECT_EQ(heap_room(), room);
    // The whole room less a header's worth cannot be had in one block.
    EXPECT_EQ(heap_alloc(room), nullptr);
    EXPECT_NE(heap_alloc(static_cast<uint16_t>(room - 16)), nullptr);
}

TEST(Heap, BlocksDoNotOverlapAndAreAligned) {
    UtilityProgram program = program_with(DATA_PARAGRAPHS_RX, STATIC_DATA_RX);
    frame_setup(program);
    std::vector<uint8_t*> blocks;
    std::vector<uint16_t> sizes;
    for (uint16_t size = 1;; size = static_cast<uint16_t>(size * 3 + 1)) {
        uint8_t* block = static_cast<uint8_t*>(heap_alloc(size));
        if (block == nullptr) break;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
        std::memset(block, static_cast<int>(blocks.size() + 1), size);
        blocks.push_back(block);
        sizes.push_back(size);
    }
    ASSERT_GT(blocks.size(), 3u);
    for (size_t i = 0; i < blocks.size(); ++i)
        for (uint16_t j = 0; j < sizes[i]; ++j) ASSERT_EQ(blocks[i][j], i + 1);
}

TEST(Heap, FreedBlocksAreReusedAndMerged) {
    UtilityProgram program = program_with(DATA_PARAGRAPHS_RX, STATIC_DATA_RX);
    frame_setup(program);
    uint16_t room = heap_room();
    void* a = heap_alloc(100);
    void* b = heap_alloc(100);
    void* c = heap_alloc(100);
    ASSERT_TRUE(a && b && c);
    uint16_t after_three = heap_room();

    heap_free(b);
    EXPECT_EQ(heap_room(), after_three);  // a hole in the middle does not move the end
    EXPECT_EQ(heap_alloc(100), b);        // and is taken first
    heap_free(b);
    heap_free(a);
    void* big = heap_alloc(200);  // the two merged holes hold it
    EXPECT_EQ(big, a);
    heap_free(big);
    heap_free(c);
    EXPECT_EQ(heap_room(), room);  // everything free: the heap is empty again

    // Pointers the heap never gave, and double frees, change nothing.
    void* d = heap_alloc(40);
    uint16_t with_d = heap_room();
    int outside = 0;
    heap_free(&outside);
    heap_free(static_cast<uint8_t*>(d) + 8);
    heap_free(nullptr);
    EXPECT_EQ(heap_room(), with_d);
    heap_free(d);
    heap_free(d);
    EXPECT_EQ(heap_room(), room);
}

TEST(Heap, ZeroBytesStillGivesABlock) {
    UtilityProgram program = program_with(DATA_PARAGRAPHS_RX, STATIC_DATA_RX);
    frame_setup(program);
    void* a = heap_alloc(0);
    void* b = heap_alloc(0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
}

TEST(Stack, WalkLevelsTakeTheirRoom) {
    UtilityProgram program = program_with(DATA_PARAGRAPHS_FULL, STATIC_DATA_NQ);
    frame_setup(program);
    EXPECT_EQ(stack_room(), STACK_BYTES);
    int levels = 0;
    while (stack_room() >= 150 && stack_take(300) == 0) ++levels;
    EXPECT_EQ(levels, 13);
    EXPECT_EQ(stack_room(), 100);
    EXPECT_EQ(stack_take(101), 1);
    EXPECT_EQ(stack_room(), 100);
    for (int i = 0; i < levels; ++i) stack_give(300);
    EXPECT_EQ(stack_room(), STACK_BYTES);
    stack_give(50);  // never above the top of the stack
    EXPECT_EQ(stack_room(), STACK_BYTES);
}

}  // namespace
