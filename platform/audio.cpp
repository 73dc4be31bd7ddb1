// The speaker's sound: silent until the host sound output is connected.
#include "platform/audio.h"

void audio_tone(bool, uint16_t) {}
