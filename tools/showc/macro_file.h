// The macro file _ALT_A_Z.QM1 (the macros of Alt-A to Alt-Z): its model,
// its bytes, and its text form.
#pragma once

#include <string>

#include "show_model.h"
#include "text_codec.h"

constexpr int MACRO_FILE_SLOTS = 26;  // Alt-A ... Alt-Z

struct MacroFileModel {
    std::array<uint8_t, 6> signature{'T', 'y', 'p', 'e', ' ', 'M'};
    MacroModel macros[MACRO_FILE_SLOTS];  // A first
    Bytes trailing;                       // bytes after the last part (ignored by the player)
};

// The signature, the 26 slot images, then each slot's description record
// and step chain.
Bytes write_macro_file(const MacroFileModel& file);
// False, with `error` saying where and why, when the bytes are not a whole
// macro file (any signature is read: the player is the one to refuse it).
[[nodiscard]] bool read_macro_file(const Bytes& bytes, MacroFileModel* file, std::string* error);

// The text form: `macro A` ... `macro Z` blocks of the show's macro lines
// (steps, length, state, position, last-cell, description, step-cells),
// and `signature "TEXT"` and `trailing HEX` for the whole file.
[[nodiscard]] bool parse_macro_text(const std::string& text, MacroFileModel* file, TextError* error);
std::string print_macro_text(const MacroFileModel& file);
