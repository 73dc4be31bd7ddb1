// Buffered reading of the player's files (shows and the macro file): one
// file at a time, 4000 bytes read ahead, with the player's file error codes.
#pragma once

#include <cstdint>

#include "platform/dos.h"

#include "cell_pool.h"

// File error codes: 1-18 are the values of DOS's own results (open, read,
// close; see dos_result_value); these are ours.
enum : uint16_t {
    ERR_SHORT_FILE = 20,  // a read found no more data
    ERR_NO_MEMORY = 21,   // no free cell
    ERR_BAD_TYPE = 22,    // wrong signature
};

constexpr uint16_t READ_BUFFER_BYTES = 4000;

// Where the bytes come from: DOS function 3Fh on the open handle, or (in
// tests) any source that behaves like it.  Returns 0 and the count delivered,
// or a DOS error code.
using ReadFunction = DosError (*)(void* context, uint8_t* buffer, uint16_t count, uint16_t* done);

struct ShowFile {
    uint16_t handle;  // DOS handle, 0 when no file is open
    ReadFunction read;
    void* context;
    uint8_t buffer[READ_BUFFER_BYTES];
    uint16_t position;  // next byte of the buffer
    uint16_t filled;    // bytes the last refill delivered
};

// The file the running player has open.
ShowFile& player_file();

// The notice text for a file error code (1-22), or nullptr for a code that
// has none (0, 14, 19 and anything above 22).
const char* file_error_text(uint16_t code);

// Opens `name` for reading (DOS 3Dh, access 0).  On failure with `report`
// set and a code from 1 to 21, shows the code's text as a notice.  Returns 0
// or the code; on success sets last_load_error to 0.
[[nodiscard]] uint16_t open_for_reading(ShowFile* file, const char* name, bool report);
// Reads from a source of the caller's instead of DOS (tests and tools).
void open_source(ShowFile* file, ReadFunction read, void* context);

// Copies `count` bytes; 0 when all were copied, else the error code (a
// failed read may leave `dest` partly filled).
[[nodiscard]] uint16_t read_bytes(ShowFile* file, void* dest, uint32_t count);
// A 16-byte record into a new cell; *out receives its handle (0 on failure).
[[nodiscard]] uint16_t read_record(ShowFile* file, CellPool* pool, CellHandle* out);
// A chain of 15-byte groups (14 data bytes and a continuation byte) into
// linked cells; on failure no cell of it stays taken and *out is 0.
[[nodiscard]] uint16_t read_chain(ShowFile* file, CellPool* pool, CellHandle* out);
// Closes the open file, if any.  A failing close requests the fatal tone.
void close_file(ShowFile* file);
