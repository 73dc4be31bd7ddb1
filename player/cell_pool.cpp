#include "cell_pool.h"

#include <cstring>

#include "player_state.h"

namespace {

constexpr uint32_t FIRST_BLOCK_SIZE = FAR_HEAP_MAX_BLOCK;
constexpr uint32_t SMALLEST_BLOCK = 512;
constexpr uint32_t BLOCK_HEADER = 6;     // previous block's address and the cell count
constexpr uint32_t BLOCK_OVERHEAD = 22;  // header and the worst alignment

void free_push(CellPool* pool, CellHandle h) {
    put_le16(cell_data(pool, h), pool->free_head);
    pool->free_head = h;
    pool->free_cells++;
}

}  // namespace

CellPool& player_pool() { return player_state().pool; }

void pool_setup(CellPool* pool, uint16_t limit_kb, uint32_t heap_bytes) {
    far_heap_init(&pool->heap, heap_bytes);
    pool->blocks.clear();
    pool->next_block_size = FIRST_BLOCK_SIZE;
    uint32_t total_kb = 0;
    for (;;) {
        // Near the limit, ask only for what is still wanted (and a little
        // more).  Worked out in 32 bits: a request above the heap's largest
        // block is refused and shrinks like any other refusal.
        uint16_t wanted_kb = static_cast<uint16_t>(limit_kb - total_kb + 1);
        if (wanted_kb < pool->next_block_size / 1024) pool->next_block_size = (limit_kb - total_kb) * 1024 + 3072;
        uint32_t offset = far_heap_alloc(&pool->heap, pool->next_block_size);
        if (offset == 0) {
            pool->next_block_size /= 4;
            if (pool->next_block_size >= SMALLEST_BLOCK) continue;
            break;
        }
        PoolBlock block{offset, pool->next_block_size,
                        static_cast<uint16_t>((pool->next_block_size - BLOCK_OVERHEAD) / CELL_BYTES)};
        pool->blocks.push_back(block);
        total_kb += block.cells / 64;
        if (total_kb > limit_kb) break;
    }
    pool_reset(pool);
    pool->cells_at_setup = pool->free_cells;
}

namespace {
// A block's first cell: the first 16-byte boundary after its header.
CellHandle first_cell(const PoolBlock& block) {
    return static_cast<CellHandle>((block.offset + BLOCK_HEADER + CELL_BYTES - 1) / CELL_BYTES);
}
}  // namespace

void pool_reset(CellPool* pool) {
    pool->free_head = 0;
    pool->fresh_block = 0;
    pool->fresh = 0;
    uint32_t cells = 0;
    for (const PoolBlock& b : pool->blocks) cells += b.cells;
    pool->free_cells = static_cast<uint16_t>(cells);
    while (pool->fresh_block < pool->blocks.size() && pool->blocks[pool->fresh_block].cells == 0) ++pool->fresh_block;
    if (pool->fresh_block < pool->blocks.size()) pool->fresh = first_cell(pool->blocks[pool->fresh_block]);
}

CellHandle cell_alloc(CellPool* pool) {
    CellHandle h = pool->free_head;
    if (h != 0) {
        pool->free_head = get_le16(cell_data(pool, h));
        pool->free_cells--;
        return h;
    }
    h = pool->fresh;
    if (h == 0) return 0;
    // The next untouched cell: on in this block, or the first of the next.
    const PoolBlock& block = pool->blocks[pool->fresh_block];
    if (static_cast<uint32_t>(h) + 1 < static_cast<uint32_t>(first_cell(block)) + block.cells) {
        pool->fresh = static_cast<CellHandle>(h + 1);
    } else {
        pool->fresh = 0;
        while (++pool->fresh_block < pool->blocks.size())
            if (pool->blocks[pool->fresh_block].cells != 0) {
                pool->fresh = first_cell(pool->blocks[pool->fresh_block]);
                break;
            }
    }
    pool->free_cells--;
    return h;
}

void chain_free(CellPool* pool, CellHandle first) {
    while (first != 0) {
        CellHandle next = cell_link(pool, first);
        free_push(pool, first);
        first = next;
    }
}

CellHandle chain_nth(const CellPool* pool, CellHandle first, uint16_t n, CellHandle* passed) {
    CellHandle last = 0;
    CellHandle h = first;
    for (uint32_t i = 0; i < n && h != 0; ++i) {
        last = h;
        h = cell_link(pool, h);
    }
    if (passed) *passed = last;
    return h;
}

uint8_t* scratch_cell() {
    static uint8_t scratch[CELL_BYTES];
    std::memset(scratch, 0, sizeof scratch);
    return scratch;
}
