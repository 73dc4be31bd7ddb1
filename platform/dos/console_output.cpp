// Standard output and error: held back, sent in blocks, shown through the
// ANSI console on a terminal or as text when redirected.  The key stream
// is key_stream.cpp's.
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "base/host_calls.h"
#include "dos/ansi_console.h"
#include "dos/console.h"
#include "dos/console_shared.h"
#include "dos/dos_internal.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace {

// Output is held back and sent in blocks of up to this many bytes.
constexpr size_t OUTPUT_BLOCK = 65536;
const char REQUEST[] = "\x1b[6n";  // the ANSI cursor position request

// Output held for a terminal goes out at least this often while the program
// runs, so that a display counting in place stays live.
constexpr uint64_t TERMINAL_SEND_NS = 15'000'000;
// Redirected output goes out in whole blocks, or once it has been held this
// long, so that a log read as it grows follows the run.
constexpr uint64_t REDIRECTED_SEND_NS = 100'000'000;
// Longest line of text output held for its end; a longer one goes out as
// it stands and the rest starts a new one.
constexpr size_t TEXT_LINE_MAX = 65536;

// A line of redirected output as text: its cells (code page 437 bytes) as a
// terminal would show them, and the column written next.
struct TextLine {
    std::string cells;
    size_t column = 0;
    bool carriage_return = false;  // a CR not yet known to start CR LF
};

// What standard output and error hold between the program's writes.
struct ConsoleOutput {
    ConsoleSetup setup;
    char output[OUTPUT_BLOCK];  // standard output held back
    size_t output_count = 0;
    AnsiFilter output_filter;    // standard output on a terminal
    AnsiFilter error_filter;     // standard error on a terminal
    TextLine output_text;        // redirected standard output as text
    TextLine error_text;         // redirected standard error as text
    size_t request_matched = 0;  // redirected output: bytes of REQUEST seen so far
    uint64_t last_send_ns = 0;   // when held terminal output last went out
    uint64_t held_since_ns = 0;  // when the output now held began
};
ConsoleOutput console;

// A closed pipe or a full disk loses the output; the program goes on.
void send(int fd, const char* bytes, size_t count) { (void)write_all(fd, bytes, count); }

void hold(const char* bytes, size_t count) {
    for (size_t i = 0; i < count; i++) {
        if (console.output_count == OUTPUT_BLOCK) console_flush();
        if (console.output_count == 0) console.held_since_ns = monotonic_ns();
        console.output[console.output_count++] = bytes[i];
    }
}

// The cells of a text line in UTF-8, appended to `out`.
void append_cells(std::string* out, const std::string& cells) {
    for (unsigned char cell : cells) {
        if (cell < 0x80) {
            out->push_back(static_cast<char>(cell));
            continue;
        }
        char glyph[4];
        out->append(glyph, cp437_utf8(cell, glyph));
    }
}

// Ends a text line: its cells, then `ending` ("\n", or "" for a line that
// goes out unfinished).
void end_text_line(TextLine* line, const char* ending, std::string* out) {
    append_cells(out, line->cells);
    out->append(ending);
    line->cells.clear();
    line->column = 0;
}

// One byte of redirected output as text: CR LF and LF end the line, a CR
// alone goes back to its start, a backspace one cell back, and a byte
// written there replaces what the cell held; the bell shows nothing.  What
// is finished is appended to `out`.
void text_feed(TextLine* line, uint8_t byte, std::string* out) {
    if (line->carriage_return) {
        line->carriage_return = false;
        if (byte == '\n') {
            end_text_line(line, "\n", out);
            return;
        }
        line->column = 0;
    }
    switch (byte) {
        case '\r':
            line->carriage_return = true;
            return;
        case '\n':
            end_text_line(line, "\n", out);
            return;
        case '\b':
            if (line->column > 0) line->column--;
            return;
        case 0x07:
            return;
        default:
            break;
    }
    if (line->column < line->cells.size())
        line->cells[line->column] = static_cast<char>(byte);
    else
        line->cells.push_back(static_cast<char>(byte));
    line->column++;
    if (line->cells.size() >= TEXT_LINE_MAX) end_text_line(line, "", out);
}

}  // namespace

// A line blanked out shows nothing at the end.
void console_send_text_lines(bool at_end) {
    if (!console.setup.text_output) return;
    for (TextLine* line : {&console.output_text, &console.error_text}) {
        if (at_end) line->cells.erase(line->cells.find_last_not_of(' ') + 1);
    }
    std::string out;
    if (!console.output_text.cells.empty() && !console.setup.output_is_terminal) {
        end_text_line(&console.output_text, "", &out);
        hold(out.data(), out.size());
        out.clear();
    }
    console_flush();
    if (!console.error_text.cells.empty() && !console.setup.error_is_terminal) {
        end_text_line(&console.error_text, "", &out);
        send(console.setup.error_fd, out.data(), out.size());
    }
}

namespace {

// The unfinished line of text output from a signal handler: write(2) of
// the cells' UTF-8, a piece at a time, with no memory taken.
void emergency_text_line(int fd, const TextLine& line) {
    char piece[256];
    size_t used = 0;
    for (size_t i = 0; i < line.cells.size(); i++) {
        uint8_t cell = static_cast<uint8_t>(line.cells[i]);
        if (cell < 0x80)
            piece[used++] = static_cast<char>(cell);
        else
            used += cp437_utf8(cell, piece + used);
        if (used > sizeof piece - 4) {
            send(fd, piece, used);
            used = 0;
        }
    }
    if (used > 0) send(fd, piece, used);
}

void answer_request() {
    int row = 25, col = 1;
    if (console.setup.terminal_reports && machine()) {
        console_flush();
        machine()->get_cursor(&row, &col);
        row++;
        col++;
    }
    char reply[16];
    int n = snprintf(reply, sizeof reply, "\x1b[%02d;%02dR", row, col);
    key_stream_add_report(reply, static_cast<size_t>(n));
}

// One byte of standard output.  On a terminal it goes through the ANSI
// console (whose cursor position request is the machine's to send: the
// program's copy is not passed on, or two replies would come); redirected,
// it is passed on as it is and the request is answered all the same.
void output_byte(uint8_t byte) {
    if (console.setup.output_is_terminal) {
        char shown[ANSI_OUTPUT_MAX];
        bool request = false;
        hold(shown, ansi_feed(&console.output_filter, byte, true, shown, &request));
        if (request) answer_request();
        return;
    }
    if (console.setup.text_output) {
        std::string text;
        text_feed(&console.output_text, byte, &text);
        hold(text.data(), text.size());
    } else {
        char c = static_cast<char>(byte);
        hold(&c, 1);
    }
    if (static_cast<uint8_t>(REQUEST[console.request_matched]) == byte) {
        if (++console.request_matched == sizeof REQUEST - 1) {
            console.request_matched = 0;
            answer_request();
        }
    } else {
        console.request_matched = byte == 0x1B ? 1 : 0;
    }
}

// Standard error, after standard output held before it.
void error_bytes(const uint8_t* bytes, size_t count) {
    console_flush();
    if (!console.setup.error_is_terminal && console.setup.text_output) {
        std::string text;
        for (size_t i = 0; i < count; i++) text_feed(&console.error_text, bytes[i], &text);
        send(console.setup.error_fd, text.data(), text.size());
        return;
    }
    if (!console.setup.error_is_terminal) {
        send(console.setup.error_fd, reinterpret_cast<const char*>(bytes), count);
        return;
    }
    std::string shown;
    for (size_t i = 0; i < count; i++) {
        char piece[ANSI_OUTPUT_MAX];
        bool request = false;
        shown.append(piece, ansi_feed(&console.error_filter, bytes[i], false, piece, &request));
    }
    send(console.setup.error_fd, shown.data(), shown.size());
}

}  // namespace

void console_output_setup(const ConsoleSetup& setup) {
    console = ConsoleOutput();
    console.setup = setup;
}

bool console_output_on_terminal(ConsoleStream stream) {
    switch (stream) {
        case ConsoleStream::output:
            return console.setup.output_is_terminal;
        case ConsoleStream::error:
            return console.setup.error_is_terminal;
        case ConsoleStream::input:
            break;
    }
    return false;
}

void console_write(ConsoleStream stream, const void* bytes, size_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (stream == ConsoleStream::error) {
        error_bytes(p, count);
        return;
    }
    for (size_t i = 0; i < count; i++) output_byte(p[i]);
    if (console.setup.output_is_terminal) console_send_due();
}

void console_flush() {
    size_t count = console.output_count;
    if (count == 0) return;
    console.output_count = 0;
    send(console.setup.output_fd, console.output, count);
    if (console.setup.output_is_terminal) console.last_send_ns = monotonic_ns();
}

void console_send_due() {
    if (console.output_count == 0) return;
    uint64_t now = monotonic_ns();
    if (console.setup.output_is_terminal ? now - console.last_send_ns < TERMINAL_SEND_NS
                                         : now - console.held_since_ns < REDIRECTED_SEND_NS)
        return;
    console_flush();
}

void console_end() {
    console_send_text_lines(true);
    char rest[ANSI_OUTPUT_MAX];
    hold(rest, ansi_finish(&console.output_filter, rest));
    console_flush();
    size_t n = ansi_finish(&console.error_filter, rest);
    if (n > 0) send(console.setup.error_fd, rest, n);
}

void console_emergency_flush() {
    // Only write(2): this runs inside a signal handler.
    size_t count = console.output_count;
    console.output_count = 0;
    if (count > 0 && count <= OUTPUT_BLOCK) send(console.setup.output_fd, console.output, count);
    char rest[ANSI_OUTPUT_MAX];
    size_t n = ansi_finish(&console.output_filter, rest);
    if (n > 0) send(console.setup.output_fd, rest, n);
    n = ansi_finish(&console.error_filter, rest);
    if (n > 0) send(console.setup.error_fd, rest, n);
    if (console.setup.text_output) {
        emergency_text_line(console.setup.output_fd, console.output_text);
        emergency_text_line(console.setup.error_fd, console.error_text);
    }
}

void dos_put_char(uint8_t c) {
    key_stream_output_break_check();
    // A plain byte of redirected output joins the held block at once; the
    // rest (a terminal's, an Esc, a block to start or to send) goes the long way.
    if (!console.setup.output_is_terminal && !console.setup.text_output && c != 0x1B && console.request_matched == 0 &&
        console.output_count > 0 && console.output_count < OUTPUT_BLOCK) {
        console.output[console.output_count++] = static_cast<char>(c);
        return;
    }
    console_write(ConsoleStream::output, &c, 1);
}
