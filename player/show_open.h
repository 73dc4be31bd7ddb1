// Finding and loading the show to play: a name from the command line, or
// the default show in the current directory.
#pragma once

#include <cstdint>

// What came of finding and loading a show.
enum class ShowOpen : uint8_t {
    loaded = 0,
    not_opened = 1,     // the file could not be opened
    not_loaded = 2,     // opened but not read whole: last_load_error has the code
    has_extension = 3,  // the name carries an extension of its own
};

// `loaded`, `not_opened`, `not_loaded` or `has_extension`.  `name` has room
// for 4 more characters.
[[nodiscard]] ShowOpen load_named_show(char* name);
// `loaded` or `not_opened`.  A load that fails is fatal.
[[nodiscard]] ShowOpen load_default_show();
