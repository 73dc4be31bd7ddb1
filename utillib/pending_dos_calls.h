// The DOS calls for large volumes (7302h extended drive parameters, the
// packet form of interrupts 25h and 26h), until the platform provides them:
// here they answer as DOS 3.30 does, which has none of them.  Goes when the
// platform's dos.h declares them.
#pragma once

#include <cstdint>

uint16_t dos_extended_drive_params(uint8_t drive, uint8_t out[61]);
uint16_t dos_absolute_read_long(uint8_t drive, uint32_t first, uint16_t count, void* buffer);
uint16_t dos_absolute_write_long(uint8_t drive, uint32_t first, uint16_t count, const void* buffer);
