// The large memory blocks of the FAT and directory code.
#include <cstdlib>

#include "utillib/fat.h"

void* alloc_block(uint32_t size) { return malloc(size == 0 ? 1 : size); }

void free_block(void* block, uint32_t) { free(block); }
