// The large memory blocks of the FAT and directory code, and the stop when
// one cannot be had.
#include <cstdlib>

#include "utillib/console.h"
#include "utillib/fat.h"
#include "utillib/frame.h"

void* alloc_block(uint32_t size)
{
    return malloc(size == 0 ? 1 : size);
}

void free_block(void* block, uint32_t)
{
    free(block);
}

void fail_out_of_memory()
{
    put_line_end();
    put_line("Insufficient memory");
    exit_code = 1;
    exit_program();
}
