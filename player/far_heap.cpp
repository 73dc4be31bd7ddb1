#include "player/far_heap.h"

namespace {
constexpr uint32_t PARAGRAPH = 16;
}

void far_heap_init(FarHeap* heap, uint32_t capacity) {
    // Paragraph 0 stays unused so that no block begins at offset 0.
    heap->memory.assign(capacity + PARAGRAPH, 0);
    heap->used = PARAGRAPH;
}

uint32_t far_heap_alloc(FarHeap* heap, uint32_t size) {
    if (size == 0 || size > FAR_HEAP_MAX_BLOCK) return 0;
    uint32_t cost = PARAGRAPH + (size + PARAGRAPH - 1) / PARAGRAPH * PARAGRAPH;
    if (heap->memory.size() - heap->used < cost) return 0;
    uint32_t offset = heap->used + PARAGRAPH;  // after its bookkeeping paragraph
    heap->used += cost;
    return offset;
}
