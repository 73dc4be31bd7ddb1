// Standard output and error, and the DOS key stream.
#include "dos/console.h"

#include <poll.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>

#include "base/host_calls.h"
#include "dos/ansi_console.h"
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
// The break check looks at the terminal for typed keys at most this often.
constexpr uint64_t TERMINAL_LOOK_NS = 1'000'000;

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

struct ConsoleState {
    ConsoleSetup setup;
    char output[OUTPUT_BLOCK];  // standard output held back
    size_t output_count = 0;
    AnsiFilter output_filter;    // standard output on a terminal
    AnsiFilter error_filter;     // standard error on a terminal
    TextLine output_text;        // redirected standard output as text
    TextLine error_text;         // redirected standard error as text
    size_t request_matched = 0;  // redirected output: bytes of REQUEST seen so far
    std::deque<uint8_t> made;    // bytes the console made: reports, second bytes of keys
    std::deque<uint8_t> stream;  // bytes read from the input stream and not yet taken
    bool end_of_input = false;
    // The last byte a key read took from the stream, while no other read
    // has taken one since: a Unix line end's LF after it is passed over.
    bool answered = false;
    uint8_t answer = 0;
    bool answer_in_line = false;  // that byte was a key of a line
    bool scan_next = false;       // a 00h was read: the next byte is a scan code
    bool input_ran_out = false;   // a key read met the end of the input
    uint64_t last_send_ns = 0;    // when held terminal output last went out
    uint64_t held_since_ns = 0;   // when the output now held began
    uint64_t last_look_ns = 0;    // when the break check last looked at the terminal
    bool looked = false;          // the break check has looked at the terminal before
};
ConsoleState state;

// A closed pipe or a full disk loses the output; the program goes on.
void send(int fd, const char* bytes, size_t count) { (void)write_all(fd, bytes, count); }

void hold(const char* bytes, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        if (state.output_count == OUTPUT_BLOCK)
            console_flush();
        if (state.output_count == 0)
            state.held_since_ns = monotonic_ns();
        state.output[state.output_count++] = bytes[i];
    }
}

// The cells of a text line in UTF-8, appended to `out`.
void append_cells(std::string* out, const std::string& cells)
{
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
void end_text_line(TextLine* line, const char* ending, std::string* out)
{
    append_cells(out, line->cells);
    out->append(ending);
    line->cells.clear();
    line->column = 0;
}

// One byte of redirected output as text: CR LF and LF end the line, a CR
// alone goes back to its start, a backspace one cell back, and a byte
// written there replaces what the cell held; the bell shows nothing.  What
// is finished is appended to `out`.
void text_feed(TextLine* line, uint8_t byte, std::string* out)
{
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
        if (line->column > 0)
            line->column--;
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
    if (line->cells.size() >= TEXT_LINE_MAX)
        end_text_line(line, "", out);
}

// Text output sends the lines it holds unfinished, as they stand; at the
// end without their trailing blanks (a line blanked out shows nothing).
void send_text_lines(bool at_end)
{
    if (!state.setup.text_output)
        return;
    for (TextLine* line : {&state.output_text, &state.error_text}) {
        if (at_end)
            line->cells.erase(line->cells.find_last_not_of(' ') + 1);
    }
    std::string out;
    if (!state.output_text.cells.empty() && !state.setup.output_is_terminal) {
        end_text_line(&state.output_text, "", &out);
        hold(out.data(), out.size());
        out.clear();
    }
    console_flush();
    if (!state.error_text.cells.empty() && !state.setup.error_is_terminal) {
        end_text_line(&state.error_text, "", &out);
        send(state.setup.error_fd, out.data(), out.size());
    }
}

// The unfinished line of text output from a signal handler: write(2) of
// the cells' UTF-8, a piece at a time, with no memory taken.
void emergency_text_line(int fd, const TextLine& line)
{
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
    if (used > 0)
        send(fd, piece, used);
}

void answer_request()
{
    int row = 25, col = 1;
    if (state.setup.terminal_reports && machine()) {
        console_flush();
        machine()->get_cursor(&row, &col);
        row++;
        col++;
    }
    char reply[16];
    int n = snprintf(reply, sizeof reply, "\x1b[%02d;%02dR", row, col);
    for (int i = 0; i < n; i++)
        state.made.push_back(static_cast<uint8_t>(reply[i]));
}

// One byte of standard output.  On a terminal it goes through the ANSI
// console (whose cursor position request is the machine's to send: the
// program's copy is not passed on, or two replies would come); redirected,
// it is passed on as it is and the request is answered all the same.
void output_byte(uint8_t byte)
{
    if (state.setup.output_is_terminal) {
        char shown[ANSI_OUTPUT_MAX];
        bool request = false;
        hold(shown, ansi_feed(&state.output_filter, byte, true, shown, &request));
        if (request)
            answer_request();
        return;
    }
    if (state.setup.text_output) {
        std::string text;
        text_feed(&state.output_text, byte, &text);
        hold(text.data(), text.size());
    } else {
        char c = static_cast<char>(byte);
        hold(&c, 1);
    }
    if (static_cast<uint8_t>(REQUEST[state.request_matched]) == byte) {
        if (++state.request_matched == sizeof REQUEST - 1) {
            state.request_matched = 0;
            answer_request();
        }
    } else {
        state.request_matched = byte == 0x1B ? 1 : 0;
    }
}

// Standard error, after standard output held before it.
void error_bytes(const uint8_t* bytes, size_t count)
{
    console_flush();
    if (!state.setup.error_is_terminal && state.setup.text_output) {
        std::string text;
        for (size_t i = 0; i < count; i++)
            text_feed(&state.error_text, bytes[i], &text);
        send(state.setup.error_fd, text.data(), text.size());
        return;
    }
    if (!state.setup.error_is_terminal) {
        send(state.setup.error_fd, reinterpret_cast<const char*>(bytes), count);
        return;
    }
    std::string shown;
    for (size_t i = 0; i < count; i++) {
        char piece[ANSI_OUTPUT_MAX];
        bool request = false;
        shown.append(piece, ansi_feed(&state.error_filter, bytes[i], false, piece, &request));
    }
    send(state.setup.error_fd, shown.data(), shown.size());
}

// Reads what the input stream has; waits for it when `block`.
void fill_stream(bool block)
{
    if (state.end_of_input || !state.stream.empty())
        return;
    if (!block) {
        struct pollfd p = {state.setup.input_fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0)
            return;
    }
    uint8_t buffer[512];
    for (;;) {
        ssize_t n = read(state.setup.input_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            state.end_of_input = true;
            return;
        }
        state.stream.insert(state.stream.end(), buffer, buffer + n);
        return;
    }
}

// Moves one key of the machine into `made`; waits for it when `block`.
bool fill_from_machine(bool block)
{
    Machine* m = machine();
    if (!m)
        return false;
    BiosKey key;
    while (!m->key_take(&key)) {
        if (!block)
            return false;
        m->key_wait();
    }
    uint8_t bytes[2];
    int n = dos_key_bytes(key, bytes);
    for (int i = 0; i < n; i++)
        state.made.push_back(bytes[i]);
    return true;
}

// The byte at the head of the key stream, or -1 when none is there (and
// none comes, with `block`, only at the end of the input).
int head(bool block)
{
    if (!state.made.empty())
        return state.made.front();
    if (state.setup.keys_from_machine) {
        if (!block) {
            Machine* m = machine();
            BiosKey key;
            if (!m || !m->key_peek(&key))
                return -1;
        }
        return fill_from_machine(true) ? state.made.front() : -1;
    }
    fill_stream(block);
    return state.stream.empty() ? -1 : state.stream.front();
}

void drop_head()
{
    if (!state.made.empty())
        state.made.pop_front();
    else if (!state.stream.empty())
        state.stream.pop_front();
}

// Whether the break check of a character output looks for typed keys now.
// A byte stream and the headless machine are looked at every time (what is
// there is exact); a terminal at most once a millisecond, as each look asks
// the host, and a Ctrl-C typed is still taken at an output soon after.
bool look_now()
{
    if (!state.setup.keys_from_terminal || !state.made.empty())
        return true;
    uint64_t now = monotonic_ns();
    if (state.looked && now - state.last_look_ns < TERMINAL_LOOK_NS)
        return false;
    state.looked = true;
    state.last_look_ns = now;
    return true;
}

// DOS's break check: a Ctrl-C at the head of the input is taken and ends
// the program.
void break_check()
{
    if (head(false) == 0x03) {
        drop_head();
        dos_break_exit();
    }
}

}  // namespace

int dos_key_bytes(uint16_t bios_key, uint8_t out[2])
{
    uint8_t ch = static_cast<uint8_t>(bios_key);
    if (ch == 0) {
        out[0] = 0;
        out[1] = static_cast<uint8_t>(bios_key >> 8);
        return 2;
    }
    out[0] = ch;
    return 1;
}

void console_setup(const ConsoleSetup& setup)
{
    state = ConsoleState();
    state.setup = setup;
}

bool console_on_terminal(int fd)
{
    switch (fd) {
    case 0:
        return state.setup.keys_from_terminal;
    case 1:
        return state.setup.output_is_terminal;
    case 2:
        return state.setup.error_is_terminal;
    default:
        return false;
    }
}

void console_write(int fd, const void* bytes, size_t count)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (fd == 2) {
        error_bytes(p, count);
        return;
    }
    for (size_t i = 0; i < count; i++)
        output_byte(p[i]);
    if (state.setup.output_is_terminal)
        console_send_due();
}

void console_flush()
{
    size_t count = state.output_count;
    if (count == 0)
        return;
    state.output_count = 0;
    send(state.setup.output_fd, state.output, count);
    if (state.setup.output_is_terminal)
        state.last_send_ns = monotonic_ns();
}

void console_send_due()
{
    if (state.output_count == 0)
        return;
    uint64_t now = monotonic_ns();
    if (state.setup.output_is_terminal ? now - state.last_send_ns < TERMINAL_SEND_NS
                                       : now - state.held_since_ns < REDIRECTED_SEND_NS)
        return;
    console_flush();
}

void console_end()
{
    send_text_lines(true);
    char rest[ANSI_OUTPUT_MAX];
    hold(rest, ansi_finish(&state.output_filter, rest));
    console_flush();
    size_t n = ansi_finish(&state.error_filter, rest);
    if (n > 0)
        send(state.setup.error_fd, rest, n);
}

void console_emergency_flush()
{
    // Only write(2): this runs inside a signal handler.
    size_t count = state.output_count;
    state.output_count = 0;
    if (count > 0 && count <= OUTPUT_BLOCK)
        send(state.setup.output_fd, state.output, count);
    char rest[ANSI_OUTPUT_MAX];
    size_t n = ansi_finish(&state.output_filter, rest);
    if (n > 0)
        send(state.setup.output_fd, rest, n);
    n = ansi_finish(&state.error_filter, rest);
    if (n > 0)
        send(state.setup.error_fd, rest, n);
    if (state.setup.text_output) {
        emergency_text_line(state.setup.output_fd, state.output_text);
        emergency_text_line(state.setup.error_fd, state.error_text);
    }
}

uint16_t console_read(void* buffer, uint16_t count)
{
    console_flush();
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint16_t done = 0;
    while (done < count) {
        int byte = head(done == 0);
        if (byte < 0)
            break;
        out[done++] = static_cast<uint8_t>(byte);
        drop_head();
        state.answered = false;
        state.scan_next = false;
    }
    return done;
}

void dos_put_char(uint8_t c)
{
    // The break check looks at the input only while a Ctrl-C could still
    // come from it: not once a byte stream has ended with nothing left.
    bool input_spent =
        !state.setup.keys_from_machine && state.end_of_input && state.stream.empty() && state.made.empty();
    if (!input_spent && look_now())
        break_check();
    // A plain byte of redirected output joins the held block at once; the
    // rest (a terminal's, an Esc, a block to start or to send) goes the long way.
    if (!state.setup.output_is_terminal && !state.setup.text_output && c != 0x1B && state.request_matched == 0 &&
        state.output_count > 0 && state.output_count < OUTPUT_BLOCK) {
        state.output[state.output_count++] = static_cast<char>(c);
        return;
    }
    console_write(1, &c, 1);
}

namespace {

// Whether the byte at the head is the LF of a Unix line end that the key
// read (a key of a line with `line`) passes over: it follows directly the
// byte that answered the previous key read, which for a line is the CR of
// a CR LF.
bool passes_over_line_feed(int byte, bool line)
{
    if (byte != '\n' || state.setup.keys_from_machine || !state.made.empty() || !state.answered || state.scan_next)
        return false;
    return line ? state.answer == '\r' : true;
}

uint8_t read_stream_key(bool line)
{
    console_flush();
    // A question read from a keyboard is seen before it is answered.
    if (state.setup.keys_from_machine)
        send_text_lines(false);
    int byte = head(true);
    if (passes_over_line_feed(byte, line)) {
        drop_head();
        state.answered = false;
        byte = head(true);
    }
    if (byte < 0) {
        // The end of the input stops the program as Ctrl-C does; it is no
        // answer, which the exit code says.
        state.input_ran_out = true;
        return 0x03;
    }
    bool from_stream = !state.setup.keys_from_machine && state.made.empty();
    drop_head();
    if (!from_stream)
        return static_cast<uint8_t>(byte);
    bool scan_code = state.scan_next;
    state.scan_next = byte == 0 && !scan_code;
    state.answered = !state.scan_next;
    state.answer = static_cast<uint8_t>(byte);
    state.answer_in_line = line;
    // In a line an LF ends it as Enter does.
    if (line && !scan_code && byte == '\n')
        return '\r';
    return static_cast<uint8_t>(byte);
}

}  // namespace

uint8_t dos_read_key() { return read_stream_key(false); }

uint8_t dos_read_line_key() { return read_stream_key(true); }

bool console_input_ran_out() { return state.input_ran_out; }

bool dos_key_waiting()
{
    // A test for a key does not wait: held output need not go before it
    // except as time passes.
    console_send_due();
    break_check();
    // The LF after a key's answer is no key waiting; after a key of a line
    // it is the Enter that ends the line, and stays for the line's read.
    int byte = head(false);
    if (passes_over_line_feed(byte, state.answer_in_line)) {
        drop_head();
        state.answered = false;
        byte = head(false);
    }
    return byte >= 0;
}

void dos_flush_keys()
{
    console_flush();
    // What the console made itself (the rest of a report) goes; a script's
    // answers on a pipe are no type-ahead and stay.
    state.made.clear();
    if (state.setup.keys_from_machine && machine())
        machine()->key_discard();
}
