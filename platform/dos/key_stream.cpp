// The DOS key stream (07h, 0Bh, 0Ch, and reads of handle 0): a byte stream
// of standard input, or the machine's keys, and the bytes the console made
// itself.  Standard output and error are console_output.cpp's.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "base/host_calls.h"
#include "dos/console.h"
#include "dos/console_shared.h"
#include "dos/dos_internal.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace {

// The break check looks at the terminal for typed keys at most this often.
constexpr uint64_t TERMINAL_LOOK_NS = 1'000'000;

// The DOS key stream: what the console made and what was read from the
// input and not yet taken, and what the last key read answered.
struct KeyStream {
    ConsoleSetup setup;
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
    uint64_t last_look_ns = 0;    // when the break check last looked at the terminal
    bool looked = false;          // the break check has looked at the terminal before
};
KeyStream keys;

// Reads what the input stream has; waits for it when `block`.
void fill_stream(bool block) {
    if (keys.end_of_input || !keys.stream.empty()) return;
    if (!block) {
        struct pollfd p = {keys.setup.input_fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return;
    }
    uint8_t buffer[512];
    for (;;) {
        ssize_t n = read(keys.setup.input_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            keys.end_of_input = true;
            return;
        }
        keys.stream.insert(keys.stream.end(), buffer, buffer + n);
        return;
    }
}

// Moves one key of the machine into `made`; waits for it when `block`.
bool fill_from_machine(bool block) {
    Machine* m = machine();
    if (!m) return false;
    BiosKey key;
    while (!m->key_take(&key)) {
        if (!block) return false;
        m->key_wait();
    }
    uint8_t bytes[2];
    int n = dos_key_bytes(key, bytes);
    for (int i = 0; i < n; i++) keys.made.push_back(bytes[i]);
    return true;
}

// The byte at the head of the key stream, or -1 when none is there (and
// none comes, with `block`, only at the end of the input).
int head(bool block) {
    if (!keys.made.empty()) return keys.made.front();
    if (keys.setup.keys_from_machine) {
        if (!block) {
            Machine* m = machine();
            BiosKey key;
            if (!m || !m->key_peek(&key)) return -1;
        }
        return fill_from_machine(true) ? keys.made.front() : -1;
    }
    fill_stream(block);
    return keys.stream.empty() ? -1 : keys.stream.front();
}

void drop_head() {
    if (!keys.made.empty())
        keys.made.pop_front();
    else if (!keys.stream.empty())
        keys.stream.pop_front();
}

// Whether the break check of a character output looks for typed keys now.
// A byte stream and the headless machine are looked at every time (what is
// there is exact); a terminal at most once a millisecond, as each look asks
// the host, and a Ctrl-C typed is still taken at an output soon after.
bool look_now() {
    if (!keys.setup.keys_from_terminal || !keys.made.empty()) return true;
    uint64_t now = monotonic_ns();
    if (keys.looked && now - keys.last_look_ns < TERMINAL_LOOK_NS) return false;
    keys.looked = true;
    keys.last_look_ns = now;
    return true;
}

// DOS's break check: a Ctrl-C at the head of the input is taken and ends
// the program.
void break_check() {
    if (head(false) == 0x03) {
        drop_head();
        dos_break_exit();
    }
}

}  // namespace

int dos_key_bytes(uint16_t bios_key, uint8_t out[2]) {
    uint8_t ch = static_cast<uint8_t>(bios_key);
    if (ch == 0) {
        out[0] = 0;
        out[1] = static_cast<uint8_t>(bios_key >> 8);
        return 2;
    }
    out[0] = ch;
    return 1;
}

void key_stream_setup(const ConsoleSetup& setup) {
    keys = KeyStream();
    keys.setup = setup;
}

bool key_stream_on_terminal() { return keys.setup.keys_from_terminal; }

void key_stream_add_report(const char* bytes, size_t count) { keys.made.insert(keys.made.end(), bytes, bytes + count); }

void key_stream_output_break_check() {
    // The break check looks at the input only while a Ctrl-C could still
    // come from it: not once a byte stream has ended with nothing left.
    bool input_spent = !keys.setup.keys_from_machine && keys.end_of_input && keys.stream.empty() && keys.made.empty();
    if (!input_spent && look_now()) break_check();
}

uint16_t console_read(void* buffer, uint16_t count) {
    console_flush();
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint16_t done = 0;
    while (done < count) {
        int byte = head(done == 0);
        if (byte < 0) break;
        out[done++] = static_cast<uint8_t>(byte);
        drop_head();
        keys.answered = false;
        keys.scan_next = false;
    }
    return done;
}

namespace {

// Whether the byte at the head is the LF of a Unix line end that the key
// read (a key of a line with `line`) passes over: it follows directly the
// byte that answered the previous key read, which for a line is the CR of
// a CR LF.
bool passes_over_line_feed(int byte, bool line) {
    if (byte != '\n' || keys.setup.keys_from_machine || !keys.made.empty() || !keys.answered || keys.scan_next)
        return false;
    return line ? keys.answer == '\r' : true;
}

uint8_t read_stream_key(bool line) {
    console_flush();
    // A question read from a keyboard is seen before it is answered.
    if (keys.setup.keys_from_machine) console_send_text_lines(false);
    int byte = head(true);
    if (passes_over_line_feed(byte, line)) {
        drop_head();
        keys.answered = false;
        byte = head(true);
    }
    if (byte < 0) {
        // The end of the input stops the program as Ctrl-C does; it is no
        // answer, which the exit code says.
        keys.input_ran_out = true;
        return 0x03;
    }
    bool from_stream = !keys.setup.keys_from_machine && keys.made.empty();
    drop_head();
    if (!from_stream) return static_cast<uint8_t>(byte);
    bool scan_code = keys.scan_next;
    keys.scan_next = byte == 0 && !scan_code;
    keys.answered = !keys.scan_next;
    keys.answer = static_cast<uint8_t>(byte);
    keys.answer_in_line = line;
    // In a line an LF ends it as Enter does.
    if (line && !scan_code && byte == '\n') return '\r';
    return static_cast<uint8_t>(byte);
}

}  // namespace

uint8_t dos_read_key() { return read_stream_key(false); }

uint8_t dos_read_line_key() { return read_stream_key(true); }

bool console_input_ran_out() { return keys.input_ran_out; }

bool dos_key_waiting() {
    // A test for a key does not wait: held output need not go before it
    // except as time passes.
    console_send_due();
    break_check();
    // The LF after a key's answer is no key waiting; after a key of a line
    // it is the Enter that ends the line, and stays for the line's read.
    int byte = head(false);
    if (passes_over_line_feed(byte, keys.answer_in_line)) {
        drop_head();
        keys.answered = false;
        byte = head(false);
    }
    return byte >= 0;
}

void dos_flush_keys() {
    console_flush();
    // What the console made itself (the rest of a report) goes; a script's
    // answers on a pipe are no type-ahead and stay.
    keys.made.clear();
    if (keys.setup.keys_from_machine && machine()) machine()->key_discard();
}
