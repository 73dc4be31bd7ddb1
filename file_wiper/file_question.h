// The question about one file before it is handled.
#pragma once

#include <cstdint>

#include "wipe_settings.h"

// Settles whether the file settings.current_name is handled, writing
// its line head and question (with confirm_each) or the read-only refusal
// (without).  Gives 1 when the file is to be skipped.  Control-C at the
// question ends the program.
[[nodiscard]] int settle_file_question(const FileWipeSettings& settings, uint8_t read_only);
