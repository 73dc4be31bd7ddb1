// The PC of the host machine: BIOS keyboard, timer tick, text screen,
// colour adapter status, speaker and BIOS disk.
//
// Three machines stand behind this one interface: the terminal (the host's
// tty, clock and audio), the headless machine of PC_SCREEN=virtual
// (scripted keys from PC_KEYS, a tick count that only moves when the
// program waits, and a record of frames, cursor, tones and exit written
// to PC_LOG), and the browser machine of the player's web page (its canvas,
// keyboard events, clock and Web Audio).  The programs never know which one
// they run on.
#pragma once

#include <cstdint>
#include <string>

// A BIOS key: the scan code in the high byte, the character code in the low
// byte, as interrupt 16h function 00h gives it.
using BiosKey = uint16_t;

// Each machine is a class of its own derived from this one; a test machine
// may derive from WrappedMachine below to pass every call to another machine
// and change the few it watches.  The calls whose result must be looked at
// are plain functions over a protected virtual do_ one: the compiler warns
// of an ignored result of those, which it does not for a virtual call.
class Machine {
public:
    virtual ~Machine() = default;

    virtual const char* name() const = 0;  // "terminal", "virtual" or "browser"

    // ---- keyboard (interrupt 16h) ----
    // 1 and the key when one is waiting (left in the buffer), else 0.
    [[nodiscard]] int key_peek(BiosKey* key) { return do_key_peek(key); }
    // 1 and the key, removed from the buffer; 0 when none is waiting.
    [[nodiscard]] int key_take(BiosKey* key) { return do_key_take(key); }
    // Sleep until a key is waiting, or for the player a Ctrl-Break is
    // pending (the headless machine moves the tick count to the next
    // scripted key).
    virtual void key_wait() = 0;
    // Discard every waiting key (what the terminal has delivered; on the
    // headless machine the keys whose tick has come).
    virtual void key_discard() = 0;
    // 1 once for each Ctrl-Break (terminal: Ctrl-C; headless: `Break`).
    [[nodiscard]] int break_take() { return do_break_take(); }

    // ---- timer ----
    virtual uint32_t ticks() = 0;  // the BIOS tick count at 0040:006Ch (about 18.2 a second)
    // Sleep until a key is waiting, a Ctrl-Break is pending or the tick count
    // has changed; never busy.  The headless machine advances one tick when
    // no key is due.
    virtual void wait() = 0;
    // Sleep until the tick count has changed or a Ctrl-Break is pending;
    // waiting keys do not end it (the player's slide timers and tones, which
    // leave typed keys in the buffer).  The headless machine advances one
    // tick.
    virtual void wait_tick() = 0;

    // ---- video (interrupt 10h and screen memory) ----
    virtual int video_mode() = 0;               // 0Fh: 3 colour, 7 monochrome, 1 for a terminal the player cannot use
    virtual void set_video_mode(int mode) = 0;  // 00h: clears the screen, restores the cursor
    virtual void set_cursor_shape(uint8_t start, uint8_t end) = 0;  // 01h: bit 5 of start (3Fh) hides it
    virtual void set_cursor(int row, int col) = 0;                  // 02h, page 0, from 0
    virtual void get_cursor(int* row, int* col) = 0;                // 03h, page 0, from 0
    // Screen memory (B800h or B000h): 4000 bytes, character then attribute.
    virtual void video_store(unsigned offset, const uint8_t* bytes, unsigned count) = 0;
    virtual void video_load(unsigned offset, uint8_t* bytes, unsigned count) = 0;
    // 09h: write the character with the attribute `count` times from the
    // cursor, which does not move (the comment editor's BIOS mode; on a
    // terminal it is written where the terminal's cursor is).
    virtual void write_char_attr(uint8_t ch, uint8_t attribute, unsigned count) = 0;
    // Make what was stored visible now (the terminal sends the changed cells
    // in one write; the headless machine records a frame when it changed).
    virtual void video_flush() = 0;
    virtual uint8_t status_port() = 0;  // 3DAh: bit 0 display inactive (retrace), bit 3 vertical retrace

    // ---- speaker (timer channel 2, port 61h) ----
    virtual void speaker_divisor(uint16_t divisor) = 0;  // port 42h; 0 means 65,536
    virtual void speaker(bool on) = 0;                   // port 61h bits 0 and 1

    // ---- BIOS disk (interrupt 13h): touches nothing, succeeds ----
    // 0, or the BIOS status of a failed verify.
    [[nodiscard]] int disk_verify(uint8_t drive, uint8_t cylinder, uint8_t head, uint8_t sector) {
        return do_disk_verify(drive, cylinder, head, sector);
    }
    virtual void disk_reset(uint8_t drive) = 0;

    // ---- the end ----
    // Leave the alternate screen and raw mode, stop the speaker, write the
    // exit record.  Called once on every way out (dos_exit, signals).
    virtual void shutdown(int code) = 0;

protected:
    virtual int do_key_peek(BiosKey* key) = 0;
    virtual int do_key_take(BiosKey* key) = 0;
    virtual int do_break_take() = 0;
    virtual int do_disk_verify(uint8_t drive, uint8_t cylinder, uint8_t head, uint8_t sector) = 0;
};

// A machine that passes every call to another one: a test machine derives
// from it, wraps the machine of the run and overrides the calls it records
// or changes.  The wrapped machine stays its owner's.
class WrappedMachine : public Machine {
public:
    explicit WrappedMachine(Machine* inner) : inner_(inner) {}

    const char* name() const override { return inner_->name(); }
    void key_wait() override { inner_->key_wait(); }
    void key_discard() override { inner_->key_discard(); }
    uint32_t ticks() override { return inner_->ticks(); }
    void wait() override { inner_->wait(); }
    void wait_tick() override { inner_->wait_tick(); }
    int video_mode() override { return inner_->video_mode(); }
    void set_video_mode(int mode) override { inner_->set_video_mode(mode); }
    void set_cursor_shape(uint8_t start, uint8_t end) override { inner_->set_cursor_shape(start, end); }
    void set_cursor(int row, int col) override { inner_->set_cursor(row, col); }
    void get_cursor(int* row, int* col) override { inner_->get_cursor(row, col); }
    void video_store(unsigned offset, const uint8_t* bytes, unsigned count) override {
        inner_->video_store(offset, bytes, count);
    }
    void video_load(unsigned offset, uint8_t* bytes, unsigned count) override {
        inner_->video_load(offset, bytes, count);
    }
    void write_char_attr(uint8_t ch, uint8_t attribute, unsigned count) override {
        inner_->write_char_attr(ch, attribute, count);
    }
    void video_flush() override { inner_->video_flush(); }
    uint8_t status_port() override { return inner_->status_port(); }
    void speaker_divisor(uint16_t divisor) override { inner_->speaker_divisor(divisor); }
    void speaker(bool on) override { inner_->speaker(on); }
    void disk_reset(uint8_t drive) override { inner_->disk_reset(drive); }
    void shutdown(int code) override { inner_->shutdown(code); }

protected:
    int do_key_peek(BiosKey* key) override { return inner_->key_peek(key); }
    int do_key_take(BiosKey* key) override { return inner_->key_take(key); }
    int do_break_take() override { return inner_->break_take(); }
    int do_disk_verify(uint8_t drive, uint8_t cylinder, uint8_t head, uint8_t sector) override {
        return inner_->disk_verify(drive, cylinder, head, sector);
    }
    Machine* inner() const { return inner_; }

private:
    Machine* inner_;
};

enum class ProgramKind {
    Utility,  // keys through DOS 07h/0Bh: the terminal, or the DOS key stream from a pipe
    Player,   // keys through the BIOS; screen memory on the terminal's alternate screen
};

// The machine this run uses, chosen by host_start from PC_SCREEN.
Machine* machine();

// The machines (machine_terminal.cpp, machine_virtual.cpp and
// machine_browser.cpp).
Machine* terminal_machine(ProgramKind kind);
Machine* virtual_machine(ProgramKind kind);
// The browser machine runs behind the page's table of functions
// (pc/browser_page.h) with the screen's font and what the page chose;
// nullptr and the reason when those settings cannot be used.
struct BrowserPage;
struct BrowserFont;
struct BrowserSettings;
Machine* browser_machine(ProgramKind kind, const BrowserPage* page, const BrowserFont* font,
                         const BrowserSettings& settings, std::string* error);
