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
#include <optional>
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

// Set by the signal handlers: the terminal changed its size; the terminal
// was given back.
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t restored = 0;

// The terminal machine: the host's tty, clock and audio.  Made once a run
// by terminal_machine(); the signal handlers reach it through `terminal`.
class TerminalMachine final : public Machine {
public:
    explicit TerminalMachine(ProgramKind kind);
    ~TerminalMachine() override {
        if (owned_fd_ >= 0) close(owned_fd_);
    }

    const char* name() const override { return "terminal"; }
    void key_wait() override;
    void key_discard() override;
    uint32_t ticks() override { return ticks_at(elapsed_ns()); }
    void wait() override { sleep_for_tick(true); }
    void wait_tick() override { sleep_for_tick(false); }
    int video_mode() override { return mode_; }
    void set_video_mode(int mode) override;
    void set_cursor_shape(uint8_t start, uint8_t end) override;
    void set_cursor(int row, int col) override;
    void get_cursor(int* row, int* col) override;
    void video_store(unsigned offset, const uint8_t* bytes, unsigned count) override;
    void video_load(unsigned offset, uint8_t* bytes, unsigned count) override;
    void write_char_attr(uint8_t ch, uint8_t attribute, unsigned count) override;
    void video_flush() override;
    uint8_t status_port() override { return status_port_read(&status_); }
    void speaker_divisor(uint16_t divisor) override;
    void speaker(bool on) override;
    void disk_reset(uint8_t) override {}
    void shutdown(int code) override;

    bool has_keyboard() const { return in_fd_ >= 0; }
    // Safe inside a signal handler.
    void emergency_restore();

protected:
    int do_key_peek(BiosKey* key) override;
    int do_key_take(BiosKey* key) override;
    int do_break_take() override;
    int do_disk_verify(uint8_t, uint8_t, uint8_t, uint8_t) override { return 0; }

private:
    uint64_t elapsed_ns() const { return monotonic_ns() - start_ns_; }
    void write_out(const std::string& text) { (void)write_all(out_fd_, text.data(), text.size()); }
    void push_key(BiosKey key);
    void decode_pending();
    int escape_timeout_ms() const;
    void pump(int64_t timeout_ns);
    int64_t wait_budget(uint64_t deadline_ns) const;
    void repaint_if_resized();
    void sleep_for_tick(bool keys_end_it);
    int detect_mode() const;
    void ask_cursor(int* row, int* col);
    void enter_raw_mode();

    ProgramKind kind_;
    int in_fd_ = -1;     // the keyboard, or -1
    int owned_fd_ = -1;  // opened here (the controlling terminal), or -1
    int out_fd_ = 1;
    bool out_is_terminal_ = false;

    bool raw_ = false;
    int raw_fd_ = -1;  // the descriptor raw mode was set on
    struct termios saved_ {};

    uint8_t pending_[PENDING_BYTES];  // bytes read and not yet decoded
    size_t pending_count_ = 0;
    uint64_t pending_since_ = 0;  // when the undecoded bytes began
    BiosKey keys_[KEY_BUFFER];
    size_t key_head_ = 0, key_count_ = 0;
    int breaks_ = 0;
    bool report_wanted_ = false;
    bool report_seen_ = false;
    int report_row_ = 0, report_col_ = 0;

    uint64_t start_ns_ = 0;
    int mode_ = 3;
    TerminalScreen screen_;
    int cursor_row_ = 0, cursor_col_ = 0;  // the utilities' BIOS cursor
    StatusPort status_;
    uint16_t divisor_ = 0;
    bool speaker_on_ = false;
    bool shut_ = false;
};

// The machine of this run (the terminal machine is made at most once a
// process, but a test may make it again).
std::optional<TerminalMachine> terminal;

TerminalMachine::TerminalMachine(ProgramKind kind) : kind_(kind) {
    start_ns_ = monotonic_ns();
    out_is_terminal_ = isatty(1);
    if (isatty(0)) {
        in_fd_ = 0;
    } else if (kind == ProgramKind::Player && out_is_terminal_) {
        // Piped standard input is no keyboard for the player.
        int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            in_fd_ = owned_fd_ = fd;
        }
    }
    enter_raw_mode();
    mode_ = detect_mode();
    screen_reset(&screen_, out_fd_, mode_ == 7 ? 7 : 3);
    // The player's tones are heard from the first.
    if (kind == ProgramKind::Player) audio_prepare();
}

// ---- keyboard ----

void TerminalMachine::push_key(BiosKey key) {
    // Ctrl-C is Ctrl-Break for the player: no key, a break.
    if (kind_ == ProgramKind::Player && (key & 0xFF) == 0x03) {
        breaks_++;
        return;
    }
    if (key_count_ == KEY_BUFFER) return;  // a full buffer drops the key, as the BIOS does
    keys_[(key_head_ + key_count_) % KEY_BUFFER] = key;
    key_count_++;
}

void TerminalMachine::decode_pending() {
    size_t used_total = 0;
    bool timed_out =
        pending_count_ > 0 && elapsed_ns() - pending_since_ >= static_cast<uint64_t>(ESC_TIMEOUT_MS) * 1000000ull;
    while (used_total < pending_count_) {
        DecodedKey d = decode_key(pending_ + used_total, pending_count_ - used_total, timed_out, report_wanted_);
        if (d.status == KeyStatus::NeedMore) break;
        used_total += d.used;
        if (d.status == KeyStatus::Key) {
            push_key(d.key);
        } else if (d.status == KeyStatus::CursorReport) {
            report_seen_ = true;
            report_row_ = d.row;
            report_col_ = d.col;
            report_wanted_ = false;
        }
    }
    if (used_total > 0) {
        std::memmove(pending_, pending_ + used_total, pending_count_ - used_total);
        pending_count_ -= used_total;
        pending_since_ = elapsed_ns();
    }
}

// The time in milliseconds until an unfinished sequence counts as timed
// out, or -1 when none is waiting.
int TerminalMachine::escape_timeout_ms() const {
    if (pending_count_ == 0) return -1;
    uint64_t waited = elapsed_ns() - pending_since_;
    uint64_t limit = static_cast<uint64_t>(ESC_TIMEOUT_MS) * 1000000ull;
    return waited >= limit ? 0 : static_cast<int>((limit - waited + 999999) / 1000000);
}

// Reads what the keyboard has, waiting up to `timeout_ns` for it (0: not at
// all; -1: for ever), and decodes it.
void TerminalMachine::pump(int64_t timeout_ns) {
    if (in_fd_ < 0) {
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
    struct pollfd p = {in_fd_, POLLIN, 0};
    struct timespec t, *tp = nullptr;
    if (timeout_ns >= 0) {
        t.tv_sec = static_cast<time_t>(timeout_ns / 1000000000);
        t.tv_nsec = static_cast<long>(timeout_ns % 1000000000);
        tp = &t;
    }
    int ready = ppoll(&p, 1, tp, nullptr);
    if (ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
        if (pending_count_ == 0) pending_since_ = elapsed_ns();
        ssize_t n = read(in_fd_, pending_ + pending_count_, PENDING_BYTES - pending_count_);
        if (n > 0)
            pending_count_ += static_cast<size_t>(n);
        else if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            // The terminal went away: no keyboard from now on.
            in_fd_ = -1;
        }
    }
    decode_pending();
}

// How long to wait for input: until `deadline_ns` (since the start), but
// no longer than an unfinished escape sequence may wait.
int64_t TerminalMachine::wait_budget(uint64_t deadline_ns) const {
    uint64_t now = elapsed_ns();
    int64_t budget = deadline_ns > now ? static_cast<int64_t>(deadline_ns - now) : 0;
    int esc = escape_timeout_ms();
    if (esc >= 0 && static_cast<int64_t>(esc) * 1000000 < budget) budget = static_cast<int64_t>(esc) * 1000000;
    return budget;
}

int TerminalMachine::do_key_peek(BiosKey* key) {
    pump(0);
    if (key_count_ == 0) return 0;
    *key = keys_[key_head_];
    return 1;
}

int TerminalMachine::do_key_take(BiosKey* key) {
    if (!do_key_peek(key)) return 0;
    key_head_ = (key_head_ + 1) % KEY_BUFFER;
    key_count_--;
    return 1;
}

void TerminalMachine::key_wait() {
    console_flush();
    for (;;) {
        repaint_if_resized();
        pump(0);
        if (key_count_ > 0 || breaks_ > 0) return;
        int esc = escape_timeout_ms();
        pump(esc < 0 ? -1 : static_cast<int64_t>(esc) * 1000000);
    }
}

void TerminalMachine::key_discard() {
    pump(0);
    key_head_ = key_count_ = 0;
}

int TerminalMachine::do_break_take() {
    pump(0);
    if (breaks_ == 0) return 0;
    breaks_--;
    return 1;
}

// ---- time ----

// A resize while the player waits repaints its frame at once.
void TerminalMachine::repaint_if_resized() {
    if (resized && kind_ == ProgramKind::Player && screen_.on_alternate) video_flush();
}

// Sleeps until the tick changes, or (with `keys_end_it`) a key arrives, or
// a Ctrl-Break is pending.
void TerminalMachine::sleep_for_tick(bool keys_end_it) {
    console_flush();
    uint32_t start = ticks();
    uint64_t deadline = tick_start_ns(static_cast<uint64_t>(start) + 1);
    for (;;) {
        repaint_if_resized();
        pump(0);
        if (breaks_ > 0 || (keys_end_it && key_count_ > 0) || ticks() != start) return;
        pump(wait_budget(deadline));
        if (breaks_ > 0 || (keys_end_it && key_count_ > 0) || ticks() != start) return;
    }
}

// ---- video ----

int TerminalMachine::detect_mode() const {
    if (!out_is_terminal_) return 1;
    struct winsize ws {};
    if (ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col < 80 || ws.ws_row < 25) return 1;
    const char* no_color = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    if ((no_color && *no_color) || !term || !*term || std::strcmp(term, "dumb") == 0) return 7;
    // A terminal type whose entry has fewer than eight colours (or none).
    int colours = terminfo_colours(term);
    if (colours >= 0 && colours < 8) return 7;
    return 3;
}

void TerminalMachine::set_video_mode(int) {
    if (kind_ == ProgramKind::Player) {
        console_flush();
        screen_leave(&screen_);
        screen_reset(&screen_, out_fd_, mode_ == 7 ? 7 : 3);
    }
    cursor_row_ = cursor_col_ = 0;
}

void TerminalMachine::set_cursor_shape(uint8_t start, uint8_t end) {
    if (kind_ == ProgramKind::Player) screen_cursor_shape(&screen_, start, end);
}

void TerminalMachine::set_cursor(int row, int col) {
    if (kind_ == ProgramKind::Player) {
        screen_set_cursor(&screen_, row, col);
        return;
    }
    cursor_row_ = row;
    cursor_col_ = col;
    if (!out_is_terminal_) return;
    console_flush();
    write_out("\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H");
}

// The utilities' 03h: the terminal's cursor position report.
void TerminalMachine::ask_cursor(int* row, int* col) {
    *row = 24;
    *col = 0;
    if (in_fd_ < 0 || !out_is_terminal_) return;
    console_flush();
    report_seen_ = false;
    report_wanted_ = true;
    write_out("\x1b[6n");
    uint64_t deadline = elapsed_ns() + static_cast<uint64_t>(REPORT_TIMEOUT_MS) * 1000000ull;
    while (!report_seen_ && elapsed_ns() < deadline && in_fd_ >= 0) pump(wait_budget(deadline));
    report_wanted_ = false;
    if (report_seen_) {
        *row = report_row_ - 1;
        *col = report_col_ - 1;
    }
}

void TerminalMachine::get_cursor(int* row, int* col) {
    if (kind_ == ProgramKind::Player) {
        *row = screen_.cursor_row;
        *col = screen_.cursor_col;
        return;
    }
    ask_cursor(row, col);
}

void TerminalMachine::video_store(unsigned offset, const uint8_t* bytes, unsigned count) {
    if (kind_ == ProgramKind::Player) screen_store(&screen_, offset, bytes, count);
}

void TerminalMachine::video_load(unsigned offset, uint8_t* bytes, unsigned count) {
    if (kind_ == ProgramKind::Player) {
        screen_load(&screen_, offset, bytes, count);
        return;
    }
    // A terminal cannot tell what it shows: blanks in attribute 07h.
    for (unsigned i = 0; i < count; i++) bytes[i] = (offset + i) % 2 ? 0x07 : ' ';
}

void TerminalMachine::write_char_attr(uint8_t ch, uint8_t attribute, unsigned count) {
    if (kind_ == ProgramKind::Player) {
        unsigned cell = static_cast<unsigned>(screen_.cursor_row * TERMINAL_COLUMNS + screen_.cursor_col);
        for (unsigned i = 0; i < count && cell + i < TERMINAL_COLUMNS * TERMINAL_ROWS; i++) {
            uint8_t pair[2] = {ch, attribute};
            screen_store(&screen_, (cell + i) * 2, pair, 2);
        }
        return;
    }
    if (!out_is_terminal_ || count == 0) return;
    console_flush();
    bool visible;
    std::string out = "\x1b[" + screen_attribute_sgr(mode_ == 7 ? 7 : 3, attribute, &visible) + "m";
    char glyph[4];
    size_t n = cp437_utf8(visible ? ch : ' ', glyph);
    unsigned room = static_cast<unsigned>(80 - cursor_col_);
    for (unsigned i = 0; i < count && i < room; i++) out.append(glyph, n);
    // The BIOS leaves the cursor where it was.
    out += "\x1b[0m\x1b[" + std::to_string(cursor_row_ + 1) + ";" + std::to_string(cursor_col_ + 1) + "H";
    write_out(out);
}

void TerminalMachine::video_flush() {
    if (kind_ != ProgramKind::Player) return;
    console_flush();
    if (resized) {
        resized = 0;
        screen_repaint(&screen_);
    }
    screen_flush(&screen_);
}

// ---- speaker ----

void TerminalMachine::speaker_divisor(uint16_t divisor) {
    divisor_ = divisor;
    if (speaker_on_) audio_tone(true, divisor);
}

void TerminalMachine::speaker(bool on) {
    if (on == speaker_on_) return;
    speaker_on_ = on;
    audio_tone(on, divisor_);
}

// ---- the end ----

void TerminalMachine::shutdown(int) {
    if (shut_) return;
    shut_ = true;
    speaker(false);
    audio_shutdown();
    console_flush();
    screen_leave(&screen_);
    if (raw_) {
        tcsetattr(raw_fd_, TCSANOW, &saved_);
        raw_ = false;
    }
    restored = 1;
}

void TerminalMachine::emergency_restore() {
    if (screen_.on_alternate) {
        ssize_t ignored = write(out_fd_, SCREEN_LEAVE_SEQUENCE, std::strlen(SCREEN_LEAVE_SEQUENCE));
        (void)ignored;
    }
    if (raw_) tcsetattr(raw_fd_, TCSANOW, &saved_);
}

// Raw mode: no signals, no flow control, no CR translation, no echo.
void TerminalMachine::enter_raw_mode() {
    if (in_fd_ < 0 || tcgetattr(in_fd_, &saved_) != 0) return;
    struct termios raw = saved_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(in_fd_, TCSANOW, &raw) == 0) {
        raw_ = true;
        raw_fd_ = in_fd_;
    }
}

}  // namespace

uint32_t ticks_at(uint64_t ns) {
    // ticks = seconds * 1,193,182 / 65,536
    return static_cast<uint32_t>(static_cast<unsigned __int128>(ns) * 1193182u / (65536ull * 1000000000ull));
}

uint64_t tick_start_ns(uint64_t tick) {
    unsigned __int128 scaled = static_cast<unsigned __int128>(tick) * 65536ull * 1000000000ull;
    return static_cast<uint64_t>((scaled + 1193182u - 1) / 1193182u);
}

Machine* terminal_machine(ProgramKind kind) {
    terminal.emplace(kind);
    restored = 0;
    return &*terminal;
}

bool terminal_has_keyboard() { return terminal && terminal->has_keyboard(); }

void terminal_emergency_restore() {
    if (restored) return;
    restored = 1;
    if (terminal) terminal->emergency_restore();
}

void terminal_note_resize() { resized = 1; }
