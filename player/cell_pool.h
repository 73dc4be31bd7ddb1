// The pool of 16-byte cells that holds a loaded show: 14 data bytes and a
// 2-byte link to the next cell of a chain.  A cell is named by a 16-bit
// handle, its paragraph number in the far heap; 0 names no cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/little_endian.h"
#include "far_heap.h"

using CellHandle = uint16_t;

constexpr int CELL_BYTES = 16;
constexpr int CELL_DATA_BYTES = 14;
constexpr int CELL_LINK = 14;  // offset of the link word

struct PoolBlock {
    uint32_t offset;  // where the block begins in the far heap
    uint32_t size;    // bytes asked for
    uint16_t cells;   // whole cells it holds
};

// The free cells are the cells on the free list and, after them, the cells
// not handed out since the last reset (from `fresh` in block `fresh_block`
// on), so that a reset takes no time however large the pool.
struct CellPool {
    FarHeap heap;
    std::vector<PoolBlock> blocks;  // in the order obtained
    CellHandle free_head;           // cells given back; 0 when none
    size_t fresh_block;             // the block of the next untouched cell
    CellHandle fresh;               // the next untouched cell, 0 when none is left
    uint16_t free_cells;
    uint32_t next_block_size;  // the size to ask for next
    uint16_t cells_at_setup;   // free cells right after set-up
};

// The pool of the running player.
CellPool& player_pool();

// Obtains the pool's blocks from a fresh far heap of `heap_bytes`, as far as
// `limit_kb` allows, and frees every cell.
void pool_setup(CellPool* pool, uint16_t limit_kb, uint32_t heap_bytes = FAR_HEAP_BYTES);
// Every cell of every block becomes free; whatever the pool held is gone.
// Constant time: nothing of the pool's memory is touched.
void pool_reset(CellPool* pool);
// A free cell (its content undefined), or 0 when none is left.
[[nodiscard]] CellHandle cell_alloc(CellPool* pool);
// Gives every cell of the chain back to the free list.
void chain_free(CellPool* pool, CellHandle first);
// Follows `link` n times from `first`.  Gives the cell reached (0 when the
// chain ends first) and, in *passed, the last cell passed on the way (0 when
// n is 0 or the chain is empty; the chain's last cell when it ends first).
CellHandle chain_nth(const CellPool* pool, CellHandle first, uint16_t n, CellHandle* passed = nullptr);

// The cell's 16 bytes.  A handle that names no cell of the heap gives a
// scratch cell of zeros, so a damaged reference can never reach outside the
// pool.
uint8_t* scratch_cell();
inline bool cell_handle_valid(const CellPool* pool, CellHandle h) {
    return h != 0 && (static_cast<size_t>(h) + 1) * CELL_BYTES <= pool->heap.size;
}
inline uint8_t* cell_data(CellPool* pool, CellHandle handle) {
    if (!cell_handle_valid(pool, handle)) return scratch_cell();
    return pool->heap.memory.get() + static_cast<size_t>(handle) * CELL_BYTES;
}
inline const uint8_t* cell_data(const CellPool* pool, CellHandle handle) {
    if (!cell_handle_valid(pool, handle)) return scratch_cell();
    return pool->heap.memory.get() + static_cast<size_t>(handle) * CELL_BYTES;
}

// Words in cells are little-endian, as everywhere in the player's files.
inline CellHandle cell_link(const CellPool* pool, CellHandle h) { return get_le16(cell_data(pool, h) + CELL_LINK); }
inline void set_cell_link(CellPool* pool, CellHandle h, CellHandle next) {
    put_le16(cell_data(pool, h) + CELL_LINK, next);
}
