#include "player/cell_pool.h"

#include <cstring>

namespace {

constexpr uint32_t FIRST_BLOCK_SIZE = FAR_HEAP_MAX_BLOCK;
constexpr uint32_t SMALLEST_BLOCK = 512;
constexpr uint32_t BLOCK_HEADER = 6;   // previous block's address and the cell count
constexpr uint32_t BLOCK_OVERHEAD = 22;  // header and the worst alignment

CellPool g_pool;

void free_push(CellPool* pool, CellHandle h) {
    put_word(cell_data(pool, h), pool->free_head);
    pool->free_head = h;
    pool->free_cells++;
}

}  // namespace

CellPool& player_pool() { return g_pool; }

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
        if (wanted_kb < pool->next_block_size / 1024)
            pool->next_block_size = (limit_kb - total_kb) * 1024 + 3072;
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

void pool_reset(CellPool* pool) {
    pool->free_head = 0;
    pool->free_cells = 0;
    // Put the cells on the list from the last one down, so that they are
    // handed out in address order.
    for (auto it = pool->blocks.rbegin(); it != pool->blocks.rend(); ++it) {
        uint32_t first = (it->offset + BLOCK_HEADER + CELL_BYTES - 1) / CELL_BYTES;
        for (uint32_t i = it->cells; i-- > 0;) free_push(pool, static_cast<CellHandle>(first + i));
    }
}

CellHandle cell_alloc(CellPool* pool) {
    CellHandle h = pool->free_head;
    if (h == 0) return 0;
    pool->free_head = get_word(cell_data(pool, h));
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
