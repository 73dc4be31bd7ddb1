// Text screen memory.
#include "pc/screen_memory.h"

#include <cstring>

// Keeps a text screen as a flat array of cells, each a character byte then its attribute, and
// clips accesses at the end of that array.
void screen_memory_clear(uint8_t* memory) {
    for (unsigned i = 0; i < SCREEN_MEMORY_BYTES; i += 2) {
        memory[i] = ' ';
        memory[i + 1] = 0x07;
    }
}

bool screen_memory_store(uint8_t* memory, unsigned offset, const uint8_t* bytes, unsigned count) {
    if (offset >= SCREEN_MEMORY_BYTES) return false;
    // Subtracting first keeps a huge count from wrapping, as offset + count could.
    if (count > SCREEN_MEMORY_BYTES - offset) count = SCREEN_MEMORY_BYTES - offset;
    std::memcpy(memory + offset, bytes, count);
    return true;
}

void screen_memory_load(const uint8_t* memory, unsigned offset, uint8_t* bytes, unsigned count) {
    unsigned have = offset >= SCREEN_MEMORY_BYTES ? 0 : SCREEN_MEMORY_BYTES - offset;
    unsigned n = count < have ? count : have;
    if (n) std::memcpy(bytes, memory + offset, n);
    // Bytes past the end read as 0, so the caller's buffer is always filled.
    if (count > n) std::memset(bytes + n, 0, count - n);
}

bool screen_memory_write_char(uint8_t* memory, int row, int col, uint8_t ch, uint8_t attribute, unsigned count) {
    if (row < 0 || col < 0 || row >= SCREEN_MEMORY_ROWS || col >= SCREEN_MEMORY_COLUMNS) return false;
    unsigned cell = static_cast<unsigned>(row * SCREEN_MEMORY_COLUMNS + col);
    // A long run carries on into the next row and stops after the last cell.
    for (unsigned i = 0; i < count && cell < SCREEN_MEMORY_BYTES / 2; ++i, ++cell) {
        memory[2 * cell] = ch;
        memory[2 * cell + 1] = attribute;
    }
    // True even for a count of 0.
    return true;
}
