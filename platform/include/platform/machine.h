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

struct Machine {
    const char* name;  // "terminal", "virtual" or "browser"

    // ---- keyboard (interrupt 16h) ----
    // 1 and the key when one is waiting (left in the buffer), else 0.
    int (*key_peek)(BiosKey* key);
    // 1 and the key, removed from the buffer; 0 when none is waiting.
    int (*key_take)(BiosKey* key);
    // Sleep until a key is waiting, or for the player a Ctrl-Break is
    // pending (the headless machine moves the tick count to the next
    // scripted key).
    void (*key_wait)();
    // Discard every waiting key (what the terminal has delivered; on the
    // headless machine the keys whose tick has come).
    void (*key_discard)();
    // 1 once for each Ctrl-Break (terminal: Ctrl-C; headless: `Break`).
    int (*break_take)();

    // ---- timer ----
    uint32_t (*ticks)();  // the BIOS tick count at 0040:006Ch (about 18.2 a second)
    // Sleep until a key is waiting, a Ctrl-Break is pending or the tick count
    // has changed; never busy.  The headless machine advances one tick when
    // no key is due.
    void (*wait)();
    // Sleep until the tick count has changed or a Ctrl-Break is pending;
    // waiting keys do not end it (the player's slide timers and tones, which
    // leave typed keys in the buffer).  The headless machine advances one
    // tick.
    void (*wait_tick)();

    // ---- video (interrupt 10h and screen memory) ----
    int (*video_mode)();               // 0Fh: 3 colour, 7 monochrome, 1 for a terminal the player cannot use
    void (*set_video_mode)(int mode);  // 00h: clears the screen, restores the cursor
    void (*set_cursor_shape)(uint8_t start, uint8_t end);  // 01h: bit 5 of start (3Fh) hides it
    void (*set_cursor)(int row, int col);                  // 02h, page 0, from 0
    void (*get_cursor)(int* row, int* col);                // 03h, page 0, from 0
    // Screen memory (B800h or B000h): 4000 bytes, character then attribute.
    void (*video_store)(unsigned offset, const uint8_t* bytes, unsigned count);
    void (*video_load)(unsigned offset, uint8_t* bytes, unsigned count);
    // 09h: write the character with the attribute `count` times from the
    // cursor, which does not move (the comment editor's BIOS mode; on a
    // terminal it is written where the terminal's cursor is).
    void (*write_char_attr)(uint8_t ch, uint8_t attribute, unsigned count);
    // Make what was stored visible now (the terminal sends the changed cells
    // in one write; the headless machine records a frame when it changed).
    void (*video_flush)();
    uint8_t (*status_port)();  // 3DAh: bit 0 display inactive (retrace), bit 3 vertical retrace

    // ---- speaker (timer channel 2, port 61h) ----
    void (*speaker_divisor)(uint16_t divisor);  // port 42h; 0 means 65,536
    void (*speaker)(bool on);                   // port 61h bits 0 and 1

    // ---- BIOS disk (interrupt 13h): touches nothing, succeeds ----
    int (*disk_verify)(uint8_t drive, uint8_t cylinder, uint8_t head, uint8_t sector);
    void (*disk_reset)(uint8_t drive);

    // ---- the end ----
    // Leave the alternate screen and raw mode, stop the speaker, write the
    // exit record.  Called once on every way out (dos_exit, signals).
    void (*shutdown)(int code);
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
