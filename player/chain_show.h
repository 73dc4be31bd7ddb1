// Chaining: a slide's action replaces the show by _FILE_?.PVX of the
// current directory and plays on in it.
#pragma once

#include <cstdint>

// The name of the chained show for the character `c` ("_FILE_c.PVX"), into
// `name` (12 bytes at least); false when `c` cannot stand in a DOS file
// name, so that no stored byte can make the name reach another directory
// or drive.
[[nodiscard]] bool chained_show_name(uint8_t c, char* name);
// Loads the chained show and starts it on its current slide.  A file that
// cannot be opened shows its notice and ends the show; one that cannot be
// read is fatal.
void chain_show(uint8_t c);
