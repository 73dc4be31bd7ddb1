// The data segment of a utility: static data, the 4,000-byte stack and the
// small heap up to data_top.
//
// The heap's blocks live in one buffer the size of the largest data segment,
// at the offsets they have in the program's data segment.  Each block has an
// 8-byte header (its size and whether it is free) and 8-aligned contents; a
// request takes the first free block that fits, else the heap grows at its
// end.  Freed neighbours merge, and free blocks at the end give their room
// back, so heap_room rises again.  The host machine always has the memory a
// build setting asks for, so the segment is always the setting's size.
#include "utillib/data_segment.h"

#include "utillib/frame.h"

namespace {

constexpr uint32_t SEGMENT_BYTES = 65536;
constexpr uint32_t HEADER_BYTES = 8;
constexpr uint32_t ALIGN = 8;

struct BlockHeader {
    uint32_t size;  // bytes of contents, a multiple of ALIGN
    uint32_t free;
};
static_assert(sizeof(BlockHeader) == HEADER_BYTES, "block header is 8 bytes");

struct DataSegment {
    alignas(16) uint8_t bytes[SEGMENT_BYTES];
    uint32_t heap_start;     // offset of the first block
    uint32_t heap_end;       // offset just past the last block
    uint32_t top;            // data_top + 1: the end of the segment
    uint32_t stack_pointer;  // lowest byte of the stack in use; stack_limit when full
};

DataSegment segment;

BlockHeader* header_at(uint32_t offset) { return reinterpret_cast<BlockHeader*>(segment.bytes + offset); }

uint32_t round_up(uint32_t value) { return (value + ALIGN - 1) / ALIGN * ALIGN; }

// Merges every run of free blocks and gives a free end back.
void tidy_heap() {
    uint32_t offset = segment.heap_start;
    while (offset < segment.heap_end) {
        BlockHeader* block = header_at(offset);
        uint32_t next = offset + HEADER_BYTES + block->size;
        while (block->free && next < segment.heap_end && header_at(next)->free) {
            block->size += HEADER_BYTES + header_at(next)->size;
            next = offset + HEADER_BYTES + block->size;
        }
        if (block->free && next >= segment.heap_end) {
            segment.heap_end = offset;
            return;
        }
        offset = next;
    }
}

}  // namespace

void lay_out_data_segment(uint16_t paragraphs, uint16_t static_data_bytes) {
    uint32_t top = static_cast<uint32_t>(paragraphs) * 16;
    if (top > SEGMENT_BYTES || top == 0) top = SEGMENT_BYTES;
    uint32_t limit = static_data_bytes;
    uint32_t start = round_up(limit + STACK_BYTES);
    // A build setting too small for its own static data and stack leaves no
    // heap at all rather than a heap outside the segment.
    if (start > top) start = top;
    if (limit > top) limit = top;

    segment.top = top;
    segment.heap_start = start;
    segment.heap_end = start;
    segment.stack_pointer = limit + STACK_BYTES <= top ? limit + STACK_BYTES : top;
    data_top = static_cast<uint16_t>(top - 1);
    stack_limit = static_cast<uint16_t>(limit);
}

void* heap_alloc(uint16_t bytes) {
    uint32_t size = round_up(bytes == 0 ? 1 : bytes);
    for (uint32_t offset = segment.heap_start; offset < segment.heap_end;) {
        BlockHeader* block = header_at(offset);
        if (block->free && block->size >= size) {
            uint32_t rest = block->size - size;
            if (rest >= HEADER_BYTES + ALIGN) {
                block->size = size;
                BlockHeader* tail = header_at(offset + HEADER_BYTES + size);
                tail->size = rest - HEADER_BYTES;
                tail->free = 1;
            }
            block->free = 0;
            return segment.bytes + offset + HEADER_BYTES;
        }
        offset += HEADER_BYTES + block->size;
    }
    if (segment.heap_end + HEADER_BYTES + size > segment.top) return nullptr;
    BlockHeader* block = header_at(segment.heap_end);
    block->size = size;
    block->free = 0;
    segment.heap_end += HEADER_BYTES + size;
    return segment.bytes + segment.heap_end - size;
}

void heap_free(void* block) {
    if (block == nullptr) return;
    uint8_t* contents = static_cast<uint8_t*>(block);
    if (contents < segment.bytes + segment.heap_start + HEADER_BYTES || contents >= segment.bytes + segment.heap_end)
        return;
    // Only a block the heap gave out is taken back.
    uint32_t wanted = static_cast<uint32_t>(contents - segment.bytes) - HEADER_BYTES;
    for (uint32_t offset = segment.heap_start; offset < segment.heap_end;) {
        BlockHeader* header = header_at(offset);
        if (offset == wanted) {
            if (!header->free) {
                header->free = 1;
                tidy_heap();
            }
            return;
        }
        offset += HEADER_BYTES + header->size;
    }
}

uint16_t heap_room() {
    uint32_t last = segment.top - 1;
    if (segment.heap_end > last) return 0;
    return static_cast<uint16_t>(last - segment.heap_end);
}

uint16_t stack_room() {
    if (segment.stack_pointer < stack_limit) return 0;
    return static_cast<uint16_t>(segment.stack_pointer - stack_limit);
}

int stack_take(uint16_t bytes) {
    if (bytes > stack_room()) return 1;
    segment.stack_pointer -= bytes;
    return 0;
}

void stack_give(uint16_t bytes) {
    uint32_t top = static_cast<uint32_t>(stack_limit) + STACK_BYTES;
    if (top > segment.top) top = segment.top;
    segment.stack_pointer = segment.stack_pointer + bytes > top ? top : segment.stack_pointer + bytes;
}
