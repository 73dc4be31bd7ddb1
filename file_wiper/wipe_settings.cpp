// The file wiper's run-wide settings.
#include "wipe_settings.h"

#include <cstring>

void reset_wipe_settings(FileWipeSettings& settings) { std::memset(&settings, 0, sizeof settings); }

int pattern_has_wildcards(const FileWipeSettings& settings) {
    const char* pattern = settings.name_pattern;
    return (std::strchr(pattern, '*') != nullptr || std::strchr(pattern, '?') != nullptr) ? 1 : 0;
}
