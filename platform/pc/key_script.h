// Keys by name and scripts of keys by tick: the key names of the headless
// machine's PC_KEYS (`a`, `Space`, `PgDn`, `Shift-F3`, `Ctrl-A`, `Alt-1`,
// `Break`, `0xSSCC`, a code page 437 character in UTF-8 ...), which the
// browser's on-screen buttons and its scripted runs use too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

// One key of a script: from `tick` on it is in the buffer (a Break raises
// a Ctrl-Break instead).
struct ScriptKey {
    uint32_t tick;
    bool is_break;
    BiosKey key;
};

// The key a name stands for.  False when the name is unknown, or names a
// combination DOS 3 has no code for ("Ctrl-Up").
[[nodiscard]] bool parse_key_name(const std::string& name, ScriptKey* out);

// A script of keys, one a line: "TICK KEY"; blank lines and lines that
// begin with '#' are passed over.  The keys come in tick order, those of
// one tick in the order of their lines.  False, and the reason ("line 3:
// unknown key \"Foo\""), at the first line that is not a key.
[[nodiscard]] bool parse_key_script(const std::string& text, std::vector<ScriptKey>* keys, std::string* error);
