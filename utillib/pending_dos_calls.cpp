// DOS 3.30 answers to the calls for large volumes (see pending_dos_calls.h).
#include "pending_dos_calls.h"

#include "platform/dos.h"

// Refuses the extended parameter call outright and hands long reads and writes to the 16-bit
// sector calls when the range fits them.
uint16_t dos_extended_drive_params(uint8_t, uint8_t*) { return DOS_ERR_FUNCTION; }

uint16_t dos_absolute_read_long(uint8_t drive, uint32_t first, uint16_t count, void* buffer) {
    // The sum is taken in 64 bits so it cannot wrap: first 0xFFFF passes with count 1 and is
    // refused with count 2.
    if (first + static_cast<uint64_t>(count) > 0x10000) return DOS_ERR_FUNCTION;
    return dos_absolute_read(drive, count, static_cast<uint16_t>(first), buffer);
}

uint16_t dos_absolute_write_long(uint8_t drive, uint32_t first, uint16_t count, const void* buffer) {
    if (first + static_cast<uint64_t>(count) > 0x10000) return DOS_ERR_FUNCTION;
    return dos_absolute_write(drive, count, static_cast<uint16_t>(first), buffer);
}
