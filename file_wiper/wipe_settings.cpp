// The file wiper's run-wide settings.
#include "wipe_settings.h"

#include <cstring>

// Holds the one settings object that the whole run shares.
FileWipeSettings wipe_settings;

void reset_wipe_settings() { std::memset(&wipe_settings, 0, sizeof wipe_settings); }

// An empty pattern, as after reset_wipe_settings, gives 0.
int pattern_has_wildcards() {
    const char* pattern = wipe_settings.name_pattern;
    return (std::strchr(pattern, '*') != nullptr || std::strchr(pattern, '?') != nullptr) ? 1 : 0;
}
