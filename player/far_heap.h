// The run time's far heap as the player finds it on a 640 KB machine: what
// is left after DOS and the player itself, 512,000 bytes, handed out in
// blocks of at most 65,490 bytes and never given back.
//
// Each block starts on a paragraph (16-byte) boundary and costs its size
// rounded up to whole paragraphs plus one paragraph of bookkeeping, as DOS
// memory does.  Offset 0 is never inside a block, so a paragraph number of
// the heap (offset / 16) can serve as a 16-bit handle with 0 for none.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

constexpr uint32_t FAR_HEAP_BYTES = 512000;
constexpr uint32_t FAR_HEAP_MAX_BLOCK = 65490;

struct FreeMemory {
    void operator()(uint8_t* p) const { std::free(p); }
};

struct FarHeap {
    // The whole heap, its first paragraphs reserved; zeroed, its pages taken
    // from the host only as they are first written.
    std::unique_ptr<uint8_t[], FreeMemory> memory;
    uint32_t size;  // bytes of `memory`
    uint32_t used;  // bytes taken, bookkeeping included
};

// A fresh heap of `capacity` bytes (512,000 for the player).
void far_heap_init(FarHeap* heap, uint32_t capacity = FAR_HEAP_BYTES);

// The offset of a new block of `size` bytes, or 0 when the heap cannot give
// one (no room left, or a size of 0 or above 65,490).
[[nodiscard]] uint32_t far_heap_alloc(FarHeap* heap, uint32_t size);
