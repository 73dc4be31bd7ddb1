// The terminal machine: the host's tty, monotonic clock and sound.
//
// The keyboard is the terminal in raw mode (standard input when it is a
// terminal; for the player the controlling terminal otherwise).  The tick
// count runs at 1,193,182 / 65,536 a second from the start of the run.  The
// player's screen memory goes to the alternate screen (terminal_screen);
// the utilities' BIOS video (the comment editor) works on the terminal's
// own screen at its cursor.
#include "pc/machine_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/host_calls.h"
#include "dos/console.h"
#include "pc/audio.h"
#include "pc/status_port.h"
#include "pc/terminal_keys.h"
#include "pc/terminal_screen.h"
#include "pc/terminfo_colours.h"
#include "platform/cp437.h"

namespace {

// Keys decoded and not yet taken: room for a paste of 4 KB of keys, which
// a terminal delivers all at once (the BIOS's own buffer held 15).
constexpr size_t KEY_BUFFER = 4096;
constexpr size_t PENDING_BYTES = 256;
constexpr int REPORT_TIMEOUT_MS = 1000;

struct TerminalState {
    ProgramKind kind = ProgramKind::Utility;
    int in_fd = -1;          // the keyboard, or -1
    bool own_in_fd = false;  // opened here (the controlling terminal)
    int out_fd = 1;
    bool out_is_terminal = false;

    bool raw = false;
    int raw_fd = -1;  // the descriptor raw mode was set on
    struct termios saved {};

    uint8_t pending[PENDING_BYTES];  // bytes read and not yet decoded
    size_t pending_count = 0;
    uint64_t pending_since = 0;  // when the undecoded bytes began
    BiosKey keys[KEY_BUFFER];
    size_t key_head = 0, key_count = 0;
    int breaks = 0;
    bool report_wanted = false;
    bool report_seen = false;
    int report_row = 0, report_col = 0;

    uint64_t start_ns = 0;
    int mode = 3;
    TerminalScreen screen;
    int cursor_row = 0, cursor_col = 0;  // the utilities' BIOS cursor
    StatusPort status;
    uint16_t divisor = 0;
    bool speaker_on = false;
    bool shut = false;
};

TerminalState state;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t restored = 0;

uint64_t elapsed_ns() { return monotonic_ns() - state.start_ns; }

void write_out(const std::string& text) { (void)write_all(state.out_fd, text.data(), text.size()); }

// ---- keyboard ----

void push_key(BiosKey key)
{
    // Ctrl-C is Ctrl-Break for the player: no key, a break.
    if (state.kind == ProgramKind::Player && (key & 0xFF) == 0x03) {
        state.breaks++;
        return;
    }
    if (state.key_count == KEY_BUFFER)
        return;  // a full buffer drops the key, as the BIOS does
    state.keys[(state.key_head + state.key_count) % KEY_BUFFER] = key;
    state.key_count++;
}

void decode_pending()
{
    size_t used_total = 0;
    bool timed_out = state.pending_count > 0 &&
                     elapsed_ns() - state.pending_since >= static_cast<uint64_t>(ESC_TIMEOUT_MS) * 1000000ull;
    while (used_total < state.pending_count) {
        DecodedKey d =
            decode_key(state.pending + used_total, state.pending_count - used_total, timed_out, state.report_wanted);
        if (d.status == KeyStatus::NeedMore)
            break;
        used_total += d.used;
        if (d.status == KeyStatus::Key) {
            push_key(d.key);
        } else if (d.status == KeyStatus::CursorReport) {
            state.report_seen = true;
            state.report_row = d.row;
            state.report_col = d.col;
            state.report_wanted = false;
        }
    }
    if (used_total > 0) {
        std::memmove(state.pending, state.pending + used_total, state.pending_count - used_total);
        state.pending_count -= used_total;
        state.pending_since = elapsed_ns();
    }
}

// The time in milliseconds until an unfinished sequence counts as timed
// out, or -1 when none is waiting.
int escape_timeout_ms()
{
    if (state.pending_count == 0)
        return -1;
    uint64_t waited = elapsed_ns() - state.pending_since;
    uint64_t limit = static_cast<uint64_t>(ESC_TIMEOUT_MS) * 1000000ull;
    return waited >= limit ? 0 : static_cast<int>((limit - waited + 999999) / 1000000);
}

// Reads what the keyboard has, waiting up to `timeout_ns` for it (0: not at
// all; -1: for ever), and decodes it.
void pump(int64_t timeout_ns)
{
    if (state.in_fd < 0) {
        if (timeout_ns != 0) {
            struct timespec t = {static_cast<time_t>(timeout_ns / 1000000000),
                                 static_cast<long>(timeout_ns % 1000000000)};
            if (timeout_ns < 0)
                pause();
            else
                nanosleep(&t, nullptr);
        }
        return;
    }
    struct pollfd p = {state.in_fd, POLLIN, 0};
    struct timespec t, *tp = nullptr;
    if (timeout_ns >= 0) {
        t.tv_sec = static_cast<time_t>(timeout_ns / 1000000000);
        t.tv_nsec = static_cast<long>(timeout_ns % 1000000000);
        tp = &t;
    }
    int ready = ppoll(&p, 1, tp, nullptr);
    if (ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
        if (state.pending_count == 0)
            state.pending_since = elapsed_ns();
        ssize_t n = read(state.in_fd, state.pending + state.pending_count, PENDING_BYTES - state.pending_count);
        if (n > 0)
            state.pending_count += static_cast<size_t>(n);
        else if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            // The terminal went away: no keyboard from now on.
            state.in_fd = -1;
        }
    }
    decode_pending();
}

// How long to wait for input: until `deadline_ns` (since the start), but
// no longer than an unfinished escape sequence may wait.
int64_t wait_budget(uint64_t deadline_ns)
{
    uint64_t now = elapsed_ns();
    int64_t budget = deadline_ns > now ? static_cast<int64_t>(deadline_ns - now) : 0;
    int esc = escape_timeout_ms();
    if (esc >= 0 && static_cast<int64_t>(esc) * 1000000 < budget)
        budget = static_cast<int64_t>(esc) * 1000000;
    return budget;
}

int key_peek(BiosKey* key)
{
    pump(0);
    if (state.key_count == 0)
        return 0;
    *key = state.keys[state.key_head];
    return 1;
}

int key_take(BiosKey* key)
{
    if (!key_peek(key))
        return 0;
    state.key_head = (state.key_head + 1) % KEY_BUFFER;
    state.key_count--;
    return 1;
}

void repaint_if_resized();

void key_wait()
{
    console_flush();
    for (;;) {
        repaint_if_resized();
        pump(0);
        if (state.key_count > 0 || state.breaks > 0)
            return;
        int esc = escape_timeout_ms();
        pump(esc < 0 ? -1 : static_cast<int64_t>(esc) * 1000000);
    }
}

void key_discard()
{
    pump(0);
    state.key_head = state.key_count = 0;
}

int break_take()
{
    pump(0);
    if (state.breaks == 0)
        return 0;
    state.breaks--;
    return 1;
}

// ---- time ----

uint32_t ticks() { return ticks_at(elapsed_ns()); }

void video_flush();

// A resize while the player waits repaints its frame at once.
void repaint_if_resized()
{
    if (resized && state.kind == ProgramKind::Player && state.screen.on_alternate)
        video_flush();
}

// Sleeps until the tick changes, or (with `keys_end_it`) a key arrives, or
// a Ctrl-Break is pending.
void sleep_for_tick(bool keys_end_it)
{
    console_flush();
    uint32_t start = ticks();
    uint64_t deadline = tick_start_ns(static_cast<uint64_t>(start) + 1);
    for (;;) {
        repaint_if_resized();
        pump(0);
        if (state.breaks > 0 || (keys_end_it && state.key_count > 0) || ticks() != start)
            return;
        pump(wait_budget(deadline));
        if (state.breaks > 0 || (keys_end_it && state.key_count > 0) || ticks() != start)
            return;
    }
}

void wait() { sleep_for_tick(true); }

void wait_tick() { sleep_for_tick(false); }

// ---- video ----

int detect_mode()
{
    if (!state.out_is_terminal)
        return 1;
    struct winsize ws {};
    if (ioctl(state.out_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col < 80 || ws.ws_row < 25)
        return 1;
    const char* no_color = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    if ((no_color && *no_color) || !term || !*term || std::strcmp(term, "dumb") == 0)
        return 7;
    // A terminal type whose entry has fewer than eight colours (or none).
    int colours = terminfo_colours(term);
    if (colours >= 0 && colours < 8)
        return 7;
    return 3;
}

int video_mode() { return state.mode; }

void set_video_mode(int mode)
{
    if (state.kind == ProgramKind::Player) {
        console_flush();
        screen_leave(&state.screen);
        screen_reset(&state.screen, state.out_fd, state.mode == 7 ? 7 : 3);
    }
    (void)mode;
    state.cursor_row = state.cursor_col = 0;
}

void set_cursor_shape(uint8_t start, uint8_t end)
{
    if (state.kind == ProgramKind::Player)
        screen_cursor_shape(&state.screen, start, end);
}

void set_cursor(int row, int col)
{
    if (state.kind == ProgramKind::Player) {
        screen_set_cursor(&state.screen, row, col);
        return;
    }
    state.cursor_row = row;
    state.cursor_col = col;
    if (!state.out_is_terminal)
        return;
    console_flush();
    write_out("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H");
}

// The utilities' 03h: the terminal's cursor position report.
void ask_cursor(int* row, int* col)
{
    *row = 24;
    *col = 0;
    if (state.in_fd < 0 || !state.out_is_terminal)
        return;
    console_flush();
    state.report_seen = false;
    state.report_wanted = true;
    write_out("\x1b[6n");
    uint64_t deadline = elapsed_ns() + static_cast<uint64_t>(REPORT_TIMEOUT_MS) * 1000000ull;
    while (!state.report_seen && elapsed_ns() < deadline && state.in_fd >= 0)
        pump(wait_budget(deadline));
    state.report_wanted = false;
    if (state.report_seen) {
        *row = state.report_row - 1;
        *col = state.report_col - 1;
    }
}

void get_cursor(int* row, int* col)
{
    if (state.kind == ProgramKind::Player) {
        *row = state.screen.cursor_row;
        *col = state.screen.cursor_col;
        return;
    }
    ask_cursor(row, col);
}

void video_store(unsigned offset, const uint8_t* bytes, unsigned count)
{
    if (state.kind == ProgramKind::Player)
        screen_store(&state.screen, offset, bytes, count);
}

void video_load(unsigned offset, uint8_t* bytes, unsigned count)
{
    if (state.kind == ProgramKind::Player) {
        screen_load(&state.screen, offset, bytes, count);
        return;
    }
    // A terminal cannot tell what it shows: blanks in attribute 07h.
    for (unsigned i = 0; i < count; i++)
        bytes[i] = (offset + i) % 2 ? 0x07 : ' ';
}

void write_char_attr(uint8_t ch, uint8_t attribute, unsigned count)
{
    if (state.kind == ProgramKind::Player) {
        unsigned cell = static_cast<unsigned>(state.screen.cursor_row * TERMINAL_COLUMNS + state.screen.cursor_col);
        for (unsigned i = 0; i < count && cell + i < TERMINAL_COLUMNS * TERMINAL_ROWS; i++) {
            uint8_t pair[2] = {ch, attribute};
            screen_store(&state.screen, (cell + i) * 2, pair, 2);
        }
        return;
    }
    if (!state.out_is_terminal || count == 0)
        return;
    console_flush();
    bool visible;
    std::string out = "\x1b[" + screen_attribute_sgr(state.mode == 7 ? 7 : 3, attribute, &visible) + "m";
    char glyph[4];
    size_t n = cp437_utf8(visible ? ch : ' ', glyph);
    unsigned room = static_cast<unsigned>(80 - state.cursor_col);
    for (unsigned i = 0; i < count && i < room; i++)
        out.append(glyph, n);
    // The BIOS leaves the cursor where it was.
    out += "\x1b[0m\x1b[" + std::to_string(state.cursor_row + 1) + ";" + std::to_string(state.cursor_col + 1) + "H";
    write_out(out);
}

void video_flush()
{
    if (state.kind != ProgramKind::Player)
        return;
    console_flush();
    if (resized) {
        resized = 0;
        screen_repaint(&state.screen);
    }
    screen_flush(&state.screen);
}

uint8_t status_port() { return status_port_read(&state.status); }

// ---- speaker ----

void speaker_divisor(uint16_t divisor)
{
    state.divisor = divisor;
    if (state.speaker_on)
        audio_tone(true, divisor);
}

void speaker(bool on)
{
    if (on == state.speaker_on)
        return;
    state.speaker_on = on;
    audio_tone(on, state.divisor);
}

// ---- BIOS disk ----

int disk_verify(uint8_t, uint8_t, uint8_t, uint8_t) { return 0; }

void disk_reset(uint8_t) {}

// ---- the end ----

void shutdown(int)
{
    if (state.shut)
        return;
    state.shut = true;
    speaker(false);
    audio_shutdown();
    console_flush();
    screen_leave(&state.screen);
    if (state.raw) {
        tcsetattr(state.raw_fd, TCSANOW, &state.saved);
        state.raw = false;
    }
    restored = 1;
}

// Raw mode: no signals, no flow control, no CR translation, no echo.
void enter_raw_mode()
{
    if (state.in_fd < 0 || tcgetattr(state.in_fd, &state.saved) != 0)
        return;
    struct termios raw = state.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(state.in_fd, TCSANOW, &raw) == 0) {
        state.raw = true;
        state.raw_fd = state.in_fd;
    }
}

// The terminal machine: the host's tty, clock and audio, through the functions above.
class TerminalMachine final : public Machine {
public:
    const char* name() const override { return "terminal"; }
    void key_wait() override { ::key_wait(); }
    void key_discard() override { ::key_discard(); }
    uint32_t ticks() override { return ::ticks(); }
    void wait() override { ::wait(); }
    void wait_tick() override { ::wait_tick(); }
    int video_mode() override { return ::video_mode(); }
    void set_video_mode(int mode) override { ::set_video_mode(mode); }
    void set_cursor_shape(uint8_t start, uint8_t end) override { ::set_cursor_shape(start, end); }
    void set_cursor(int row, int col) override { ::set_cursor(row, col); }
    void get_cursor(int* row, int* col) override { ::get_cursor(row, col); }
    void video_store(unsigned offset, const uint8_t* bytes, unsigned count) override
    {
        ::video_store(offset, bytes, count);
    }
    void video_load(unsigned offset, uint8_t* bytes, unsigned count) override { ::video_load(offset, bytes, count); }
    void write_char_attr(uint8_t ch, uint8_t attribute, unsigned count) override
    {
        ::write_char_attr(ch, attribute, count);
    }
    void video_flush() override { ::video_flush(); }
    uint8_t status_port() override { return ::status_port(); }
    void speaker_divisor(uint16_t divisor) override { ::speaker_divisor(divisor); }
    void speaker(bool on) override { ::speaker(on); }
    void disk_reset(uint8_t drive) override { ::disk_reset(drive); }
    void shutdown(int code) override { ::shutdown(code); }

protected:
    int do_key_peek(BiosKey* key) override { return ::key_peek(key); }
    int do_key_take(BiosKey* key) override { return ::key_take(key); }
    int do_break_take() override { return ::break_take(); }
    int do_disk_verify(uint8_t drive, uint8_t cylinder, uint8_t head, uint8_t sector) override
    {
        return ::disk_verify(drive, cylinder, head, sector);
    }
};
TerminalMachine terminal;

}  // namespace

uint32_t ticks_at(uint64_t ns)
{
    // ticks = seconds * 1,193,182 / 65,536
    return static_cast<uint32_t>(static_cast<unsigned __int128>(ns) * 1193182u / (65536ull * 1000000000ull));
}

uint64_t tick_start_ns(uint64_t tick)
{
    unsigned __int128 scaled = static_cast<unsigned __int128>(tick) * 65536ull * 1000000000ull;
    return static_cast<uint64_t>((scaled + 1193182u - 1) / 1193182u);
}

Machine* terminal_machine(ProgramKind kind)
{
    state = TerminalState();
    state.kind = kind;
    state.start_ns = monotonic_ns();
    state.out_is_terminal = isatty(1);
    if (isatty(0)) {
        state.in_fd = 0;
    } else if (kind == ProgramKind::Player && state.out_is_terminal) {
        // Piped standard input is no keyboard for the player.
        int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            state.in_fd = fd;
            state.own_in_fd = true;
        }
    }
    enter_raw_mode();
    state.mode = detect_mode();
    screen_reset(&state.screen, state.out_fd, state.mode == 7 ? 7 : 3);
    // The player's tones are heard from the first.
    if (kind == ProgramKind::Player)
        audio_prepare();
    restored = 0;
    return &terminal;
}

bool terminal_has_keyboard() { return state.in_fd >= 0; }

void terminal_emergency_restore()
{
    if (restored)
        return;
    restored = 1;
    if (state.screen.on_alternate) {
        ssize_t ignored = write(state.out_fd, SCREEN_LEAVE_SEQUENCE, std::strlen(SCREEN_LEAVE_SEQUENCE));
        (void)ignored;
    }
    if (state.raw)
        tcsetattr(state.raw_fd, TCSANOW, &state.saved);
}

void terminal_note_resize() { resized = 1; }
