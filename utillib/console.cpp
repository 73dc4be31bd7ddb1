// Console output: standard output one character at a time through DOS, and
// whole buffers to a handle.
#include "utillib/console.h"

#include "platform/dos.h"

void put_char(char c) { dos_put_char(static_cast<uint8_t>(c)); }

void put_text(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) put_char(*p);
}

void put_line_end() {
    put_char('\r');
    put_char('\n');
}

void put_line(const char* text) {
    put_text(text);
    put_line_end();
}

int16_t write_handle(uint16_t handle, const void* buffer, uint16_t count, uint16_t* written) {
    uint16_t done = 0;
    DosError error = dos_write(handle, buffer, count, &done);
    if (error != DosError::ok) return static_cast<int16_t>(error);
    *written = done;
    return static_cast<int16_t>(done - count);
}

void write_error_text(const char* text) {
    uint16_t written = 0;
    // Standard error is the last word: a failed write has nowhere to be told.
    (void)write_handle(STDERR_HANDLE, text, static_cast<uint16_t>(text_length(text)), &written);
}
