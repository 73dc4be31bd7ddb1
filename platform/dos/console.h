// The console of the DOS layer: standard output and error, and the DOS key
// stream (07h, 0Bh, 0Ch, and reads of handle 0).
//
// Keys come either from a byte stream (standard input that is no terminal:
// each byte a key, 00h and a byte an extended key, the end of input Ctrl-C
// forever) or from the machine (the terminal's decoded keys, or the headless
// machine's scripted ones), turned into the same two-byte form.
#pragma once

#include <cstddef>
#include <cstdint>

struct ConsoleSetup {
    int input_fd = 0;
    int output_fd = 1;
    int error_fd = 2;
    bool keys_from_machine = false;  // else the byte stream of input_fd
    // The machine's keys come from a terminal, which each look for typed
    // keys asks: the break check of character output looks less often.
    bool keys_from_terminal = false;
    bool output_is_terminal = false;  // bytes 80h-FFh shown as code page 437 glyphs
    bool error_is_terminal = false;
    // The terminal answers the cursor position request ESC[6n (through the
    // machine's get_cursor); otherwise the answer is row 25, column 1.
    bool terminal_reports = false;
    // Redirected standard output and error as plain UTF-8 text (DOS_TEXT=utf8):
    // code page 437 bytes as their characters, CR LF as LF, a line written
    // over in place (CR, backspace) as a terminal would show it, each line
    // sent when it ends.
    bool text_output = false;
};

// Sets the console up fresh.
void console_setup(const ConsoleSetup& setup);

// The console's standard devices, the DOS handles 0, 1 and 2.
enum class ConsoleStream { input, output, error };

// Whether standard input, output or error is the terminal.
bool console_on_terminal(ConsoleStream stream);

// Writes program bytes to standard error, or else to standard output.
// On a terminal they go through the ANSI console (ansi_console.h): its
// sequences translated, every other control byte and byte 80h-FFh shown as
// its glyph.  Redirected, they are passed on as they are.
void console_write(ConsoleStream stream, const void* bytes, size_t count);

// Sends standard output that is held back.  Output goes out in blocks of
// 64 KB, and before anything that could show or depend on its order:
// standard error, a key read or wait, a sleep, the end, a signal, a crash, a
// screen write (those call this or console_emergency_flush).
void console_flush();
// Sends held output when it is due, at every DOS call and key test: on a
// terminal when some milliseconds have passed since the last send, so that
// many small writes go out together and the display stays live; redirected
// output once it has been held a tenth of a second, so that a pipe or a log
// gets large writes and still follows a slow run.
void console_send_due();
// The end of the run's output: a sequence left unfinished shows as text,
// then everything held goes out.
void console_end();
// The same from a signal handler: nothing but write(2).
void console_emergency_flush();

// 3Fh on the standard devices: at least one byte of the key stream (waiting
// for it), and what follows without waiting, up to `count`; 0 at the end of
// the input.
[[nodiscard]] uint16_t console_read(void* buffer, uint16_t count);

// Whether a key read (07h) met the end of a piped or redirected input: it
// gave Ctrl-C, which answered nothing.
bool console_input_ran_out();

// The DOS form of a BIOS key: its character, or 00h and the scan code.
// Gives the number of bytes (1 or 2).
int dos_key_bytes(uint16_t bios_key, uint8_t out[2]);
