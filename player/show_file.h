// Buffered reading of the player's files (shows and the macro file): one
// file at a time, 4000 bytes read ahead, with the player's file error codes.
#pragma once

#include <cstdint>

#include "platform/dos.h"

#include "cell_pool.h"

// A file error code: `ok` (0) for success, 1-18 the value of a DOS result of
// opening, reading or closing, as DOS gave it, and the player's own three.
// Its 16-bit value is what last_load_error keeps and what chooses the
// notice text.
enum class FileError : uint16_t {
    ok = 0,
    short_file = 20,  // a read found no more data
    no_memory = 21,   // no free cell
    bad_type = 22,    // wrong signature
};

// The file error code of a DOS result: its value, unchanged.
constexpr FileError file_error_from(DosError result) { return static_cast<FileError>(dos_result_value(result)); }
// The 16-bit value of a code, for the range checks of its callers.
constexpr uint16_t file_error_value(FileError code) { return static_cast<uint16_t>(code); }

constexpr uint16_t READ_BUFFER_BYTES = 4000;

// Where the bytes come from: DOS function 3Fh on the open handle, or (in
// tests) any source that behaves like it.  Returns DosError::ok and the count
// delivered, or a DOS error code.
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
const char* file_error_text(FileError code);

// Opens `name` for reading (DOS 3Dh, access 0).  On failure with `report`
// set and a code from 1 to 21, shows the code's text as a notice.  Returns
// `ok` or the code; on success sets last_load_error to `ok`.
[[nodiscard]] FileError open_for_reading(ShowFile* file, const char* name, bool report);
// Reads from a source of the caller's instead of DOS (tests and tools).
void open_source(ShowFile* file, ReadFunction read, void* context);

// Copies `count` bytes; `ok` when all were copied, else the error code (a
// failed read may leave `dest` partly filled).
[[nodiscard]] FileError read_bytes(ShowFile* file, void* dest, uint32_t count);
// A 16-byte record into a new cell; *out receives its handle (0 when no cell
// was free).
[[nodiscard]] FileError read_record(ShowFile* file, CellPool* pool, CellHandle* out);
// A chain of 15-byte groups (14 data bytes and a continuation byte) into
// linked cells; on failure no cell of it stays taken and *out is 0.
[[nodiscard]] FileError read_chain(ShowFile* file, CellPool* pool, CellHandle* out);
// Closes the open file, if any.  A failing close requests the fatal tone.
void close_file(ShowFile* file);
