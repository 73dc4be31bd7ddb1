// The wait of a slide's entry timer, and the drive-A seek a slide may ask
// for before it.
#pragma once

#include <cstdint>

// BIOS disk verify of cylinder 0 and then cylinder 10 of drive A, each
// followed by a disk reset when it fails.  The results are not used.
void seek_drive_a();
// Sleeps through `count` changes of the tick count; keys typed meanwhile
// stay waiting.  False when Ctrl-Break came first.
[[nodiscard]] bool wait_slide_ticks(uint16_t count);
