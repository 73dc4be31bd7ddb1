// The terminal's key bytes decoded into BIOS keys (scan code << 8 | char).
//
// Accepts the xterm, tmux, rxvt and Linux console forms: CSI and SS3
// sequences with modifier parameters, Esc-prefixed Alt keys, control bytes,
// and UTF-8 for the characters code page 437 has.  Keys DOS 3 has no code
// for (F11, F12, Ctrl-Up, Alt-arrows ...) are consumed and not delivered.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/machine.h"

enum class KeyStatus {
    Key,           // `key` holds a key
    Skip,          // bytes that give no key (unknown sequence, a key DOS lacks)
    NeedMore,      // a sequence has begun: wait for more bytes (or the Esc timeout)
    CursorReport,  // a cursor position report: `row`, `col` from 1
};

struct DecodedKey {
    KeyStatus status;
    size_t used;  // bytes consumed (0 only with NeedMore)
    BiosKey key;
    int row, col;
};

// Decodes the key at the head of `bytes`.  `timed_out` says that no further
// byte came within the Esc timeout: a lone Esc is then the Esc key and a
// sequence cut short is dropped.  `want_report` makes a CSI row;col R a
// cursor position report instead of a function key (xterm's Ctrl-F3 and
// the report share that form).
DecodedKey decode_key(const uint8_t* bytes, size_t count, bool timed_out, bool want_report);

// How long a lone Esc waits for the rest of a sequence.
constexpr int ESC_TIMEOUT_MS = 50;

// The BIOS key of a printable ASCII character or control byte as a US
// keyboard gives it (0 for a byte no key gives).
BiosKey bios_key_of_byte(uint8_t byte);
