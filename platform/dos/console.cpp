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

struct ConsoleState {
    ConsoleSetup setup;
    char output[OUTPUT_BLOCK];  // standard output held back
    size_t output_count = 0;
    AnsiFilter output_filter;    // standard output on a terminal
    AnsiFilter error_filter;     // standard error on a terminal
    size_t request_matched = 0;  // redirected output: bytes of REQUEST seen so far
    std::deque<uint8_t> made;    // bytes the console made: reports, second bytes of keys
    std::deque<uint8_t> stream;  // bytes read from the input stream and not yet taken
    bool end_of_input = false;
    uint64_t last_send_ns = 0;   // when held terminal output last went out
    uint64_t held_since_ns = 0;  // when the output now held began
    uint64_t last_look_ns = 0;   // when the break check last looked at the terminal
    bool looked = false;         // the break check has looked at the terminal before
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
    char c = static_cast<char>(byte);
    hold(&c, 1);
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
    if (!state.setup.output_is_terminal && c != 0x1B && state.request_matched == 0 && state.output_count > 0 &&
        state.output_count < OUTPUT_BLOCK) {
        state.output[state.output_count++] = static_cast<char>(c);
        return;
    }
    console_write(1, &c, 1);
}

uint8_t dos_read_key()
{
    console_flush();
    int byte = head(true);
    if (byte < 0)
        return 0x03;  // the end of the input stops the program as Ctrl-C does
    drop_head();
    return static_cast<uint8_t>(byte);
}

bool dos_key_waiting()
{
    // A test for a key does not wait: held output need not go before it
    // except as time passes.
    console_send_due();
    break_check();
    return head(false) >= 0;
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
