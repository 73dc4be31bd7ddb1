// Sounds the speaker through the host's sound output as the terminal
// machine does: for each argument DIVISOR:MS, the speaker on at that divisor
// for MS milliseconds, then off for 50 ms.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "pc/audio.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        unsigned divisor = 0, ms = 0;
        if (std::sscanf(argv[i], "%u:%u", &divisor, &ms) != 2 || divisor > 0xFFFF || ms > 10000) {
            std::fprintf(stderr, "speaker_probe: bad tone \"%s\" (DIVISOR:MS)\n", argv[i]);
            return 2;
        }
        audio_tone(true, static_cast<uint16_t>(divisor));
        usleep(ms * 1000);
        audio_tone(false, static_cast<uint16_t>(divisor));
        usleep(50 * 1000);
    }
    audio_shutdown();
    return 0;
}
