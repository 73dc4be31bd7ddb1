/*
 * Reads a show's bytes through one buffer and puts them into pool cells. open_for_reading ties a
 * ShowFile to a DOS handle, open_source to a supplied function; after either, read_bytes empties
 * the buffer and refills it from that source. read_record and read_chain fill cells on top of it.
 * They share position and filled, between which the unread bytes lie, and report failures as
 * FileError codes.
 */
#include "show_file.h"

#include <cstring>

#include "platform/dos.h"
#include "message_box.h"
#include "show_data.h"
#include "tones.h"
#include "player_state.h"

namespace {

DosError dos_source(void* context, uint8_t* buffer, uint16_t count, uint16_t* done) {
    auto* file = static_cast<ShowFile*>(context);
    return dos_read(file->handle, buffer, count, done);
}

// Indexed by the numeric error value, so the order is fixed; 0, 14 and 19 have no text, and users
// of file_error_text must allow for null.
const char* const ERROR_TEXTS[23] = {
    nullptr,
    "I/O Error 1\nPress Space to Continue",
    " -- File Not Found --\nPress Space to Continue",
    "-- Directory Not Found --\n Press Space to Continue",
    "--Too Many Open Files --\nPress Space to Continue",
    "  -- Access Denied --\nPress Space to Continue",
    "I/O Error 6\nPress Space to Continue",
    "I/O Error 7\nPress Space to Continue",
    "I/O Error 8\nPress Space to Continue",
    "I/O Error 9\nPress Space to Continue",
    "I/O Error 10\nPress Space to Continue",
    "I/O Error 11\nPress Space to Continue",
    "I/O Error 12\nPress Space to Continue",
    "I/O Error 13\nPress Space to Continue",
    nullptr,
    "-- Invalid Drive --\nPress Space to Continue",
    "I/O Error 16\nPress Space to Continue",
    "I/O Error 17\nPress Space to Continue",
    "I/O Error 18\nPress Space to Continue",
    nullptr,
    "-- File Too Short Error --\n Press Space to Continue",
    "-- Out of Memory Error --\n Press Space to Continue",
    "-- Unknown File Type --\nPress Space to Continue",
};

}  // namespace

ShowFile& player_file() { return player_state().file; }

const char* file_error_text(FileError code) {
    uint16_t value = file_error_value(code);
    return value < 23 ? ERROR_TEXTS[value] : nullptr;
}

FileError open_for_reading(ShowFile* file, const char* name, bool report) {
    uint16_t handle = 0;
    FileError code = file_error_from(dos_open(name, 0, &handle));
    if (code != FileError::ok) {
        file->handle = 0;
        // Values above 21 give no notice here, although the table has a text for 22.
        const char* text = file_error_value(code) <= 21 ? file_error_text(code) : nullptr;
        if (report && text) show_message(text, MESSAGE_NOTICE);
        return code;
    }
    file->handle = handle;
    file->read = dos_source;
    // The ShowFile is its own context, so it must stay at this address while open: a copy would
    // still read through the original's handle.
    file->context = file;
    file->position = 0;
    file->filled = 0;
    show_data().last_load_error = FileError::ok;
    return FileError::ok;
}

void open_source(ShowFile* file, ReadFunction read, void* context) {
    // Handle 0 keeps close_file from closing anything in DOS; ending the source is left to the
    // caller.
    file->handle = 0;
    file->read = read;
    file->context = context;
    file->position = 0;
    file->filled = 0;
}

FileError read_bytes(ShowFile* file, void* dest, uint32_t count) {
    auto* out = static_cast<uint8_t*>(dest);
    while (count > 0) {
        // A request may span refills: with 10 bytes unread and 50 wanted, 10 are copied, the
        // buffer is refilled and the other 40 follow. On an error dest keeps the part already
        // copied.
        if (file->position >= file->filled) {
            uint16_t done = 0;
            DosError result =
                file->read ? file->read(file->context, file->buffer, READ_BUFFER_BYTES, &done) : DosError::bad_handle;
            if (result != DosError::ok) return file_error_from(result);
            if (done == 0) return FileError::short_file;
            if (done > READ_BUFFER_BYTES) done = READ_BUFFER_BYTES;
            file->filled = done;
            file->position = 0;
        }
        uint32_t n = file->filled - file->position;
        if (n > count) n = count;
        std::memcpy(out, file->buffer + file->position, n);
        file->position = static_cast<uint16_t>(file->position + n);
        out += n;
        count -= n;
    }
    return FileError::ok;
}

FileError read_record(ShowFile* file, CellPool* pool, CellHandle* out) {
    CellHandle h = cell_alloc(pool);
    *out = h;
    if (h == 0) return FileError::no_memory;
    // A failed read leaves the new cell allocated, its handle still in *out, whereas read_chain
    // frees its cells.
    return read_bytes(file, cell_data(pool, h), CELL_BYTES);
}

// Each group in the file is CELL_DATA_BYTES of data and one byte that is nonzero when another
// group follows: 1, 1, 0 make three cells. Success gives at least one cell.
FileError read_chain(ShowFile* file, CellPool* pool, CellHandle* out) {
    CellHandle first = cell_alloc(pool);
    *out = first;
    if (first == 0) return FileError::no_memory;
    CellHandle cell = first;
    set_cell_link(pool, cell, 0);
    for (;;) {
        FileError code = FileError::ok;
        uint8_t more = 0;
        if (file->filled - file->position >= CELL_DATA_BYTES + 1) {
            // The whole group is in the buffer: the usual case.
            const uint8_t* group = file->buffer + file->position;
            std::memcpy(cell_data(pool, cell), group, CELL_DATA_BYTES);
            more = group[CELL_DATA_BYTES];
            file->position = static_cast<uint16_t>(file->position + CELL_DATA_BYTES + 1);
        } else {
            code = read_bytes(file, cell_data(pool, cell), CELL_DATA_BYTES);
            if (code == FileError::ok) code = read_bytes(file, &more, 1);
        }
        if (code != FileError::ok) {
            // A chain cut short holds no cells; the caller stops the load.
            chain_free(pool, first);
            *out = 0;
            return code;
        }
        if (more == 0) return FileError::ok;
        CellHandle next = cell_alloc(pool);
        if (next == 0) {
            chain_free(pool, first);
            *out = 0;
            return FileError::no_memory;
        }
        // The new cell gets its end mark before it is joined, so chain_free meets a properly ended
        // chain if the next read fails.
        set_cell_link(pool, next, 0);
        set_cell_link(pool, cell, next);
        cell = next;
    }
}

void close_file(ShowFile* file) {
    if (file->handle == 0) {
        file->read = nullptr;
        return;
    }
    // The handle is given up even when the close fails, so a second call does not reach DOS again.
    if (dos_close(file->handle) != DosError::ok) request_tone(TONE_FATAL);
    file->handle = 0;
    file->read = nullptr;
}
