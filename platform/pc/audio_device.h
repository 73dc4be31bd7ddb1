// The host's sound output, for the speaker: the sound server through its
// simple playback interface, or else the sound card through ALSA.  Both
// libraries are loaded when first wanted, so the programs run where neither
// is installed; a missing library or device is no error anyone sees.
#pragma once

#include <cstddef>
#include <cstdint>

struct AudioDevice {
    int kind = 0;            // 0 none, 1 sound server, 2 ALSA
    void* handle = nullptr;  // the library's stream or PCM
    uint32_t rate = 0;
    uint32_t buffer_frames = 0;  // what the device holds before it plays
};

// Opens a mono 16-bit playback stream of about `latency_ms` of buffer.
// False, silently, when there is none.
bool audio_device_open(AudioDevice* device, uint32_t rate, uint32_t latency_ms);
// Writes the samples (blocking while the device's buffer is full).  False
// when the device failed for good.
bool audio_device_write(AudioDevice* device, const int16_t* samples, size_t frames);
// Drops what is buffered: the sound stops now.  The next write starts the
// stream again.
void audio_device_stop(AudioDevice* device);
void audio_device_close(AudioDevice* device);
