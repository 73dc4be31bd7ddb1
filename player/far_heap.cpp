#include "far_heap.h"

namespace {
constexpr uint32_t PARAGRAPH = 16;
// Paragraphs 0-3 stay unused: no block begins at offset 0, and every cell's
// handle is above 4, so that a slide reference resolved to a handle can
// never be taken for one of the target codes 0-4 of an action.
constexpr uint32_t RESERVED = 4 * PARAGRAPH;
}  // namespace

void far_heap_init(FarHeap* heap, uint32_t capacity) {
    heap->size = capacity + RESERVED;
    heap->memory.reset(static_cast<uint8_t*>(std::calloc(heap->size, 1)));
    if (!heap->memory) heap->size = 0;  // the host has no memory: a heap with no room
    heap->used = heap->size == 0 ? 0 : RESERVED;
}

uint32_t far_heap_alloc(FarHeap* heap, uint32_t size) {
    if (size == 0 || size > FAR_HEAP_MAX_BLOCK) return 0;
    uint32_t cost = PARAGRAPH + (size + PARAGRAPH - 1) / PARAGRAPH * PARAGRAPH;
    if (heap->size - heap->used < cost) return 0;
    uint32_t offset = heap->used + PARAGRAPH;  // after its bookkeeping paragraph
    heap->used += cost;
    return offset;
}
