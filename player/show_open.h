// Finding and loading the show to play: a name from the command line, or
// the default show in the current directory.
#pragma once

#include <cstdint>

// 0 loaded; 1 not opened; 2 opened but not loaded (last_load_error has the
// code); 3 the name has an extension.  `name` has room for 4 more characters.
[[nodiscard]] int load_named_show(char* name);
// 0 loaded; 1 not opened.  A load that fails is fatal.
[[nodiscard]] int load_default_show();
