// The page's keyboard events as the PC's keys: a key event's `key` and
// `code` and its modifiers become a BIOS key (scan code and character), a
// Ctrl-Break, or nothing.
//
// Characters come from `key` (the character the user's layout gives, in
// code page 437 when it has it); Alt with a letter or digit from `code`, the
// physical key, so that Alt-A is Alt-A on every layout (and with the Mac's
// Option key, which gives another character); the other keys by name, with
// their Shift, Ctrl and Alt forms where DOS 3 has one.  Ctrl-Break is
// Ctrl-Pause (the browser's "Cancel" key).  Keys DOS 3 has no code for
// (F11, F12, Ctrl-Up ...), the modifier keys alone, and anything with the
// Meta (Windows, Command) key give nothing.
#pragma once

#include "pc/browser_page.h"
#include "pc/key_script.h"

// True and the key (with `is_break` for Ctrl-Break) when the input gives one.
[[nodiscard]] bool browser_key_of(const BrowserInput& input, ScriptKey* out);
