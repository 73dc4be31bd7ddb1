// The host's sound output, for the speaker: the sound server through its
// simple playback interface, or else the sound card through ALSA.  Both
// libraries are loaded when first wanted, so the programs run where neither
// is installed; a missing library or device is no error anyone sees.
#pragma once

#include <cstddef>
#include <cstdint>

enum class AudioKind { none, sound_server, alsa };

// An open playback stream, closed by audio_device_close or with its owner.
struct AudioDevice {
    AudioKind kind = AudioKind::none;
    void* handle = nullptr;  // the library's stream or PCM
    uint32_t rate = 0;
    uint32_t buffer_frames = 0;  // what the device holds before it plays

    AudioDevice() = default;
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;
    ~AudioDevice();
};

// Opens a mono 16-bit playback stream of about `latency_ms` of buffer (a
// stream the device held before is closed first).  False, silently, when
// there is none.
[[nodiscard]] bool audio_device_open(AudioDevice* device, uint32_t rate, uint32_t latency_ms);
// Writes the samples (blocking while the device's buffer is full).  False
// when the device failed for good.
[[nodiscard]] bool audio_device_write(AudioDevice* device, const int16_t* samples, size_t frames);
// Drops what is buffered: the sound stops now.  The next write starts the
// stream again.
void audio_device_stop(AudioDevice* device);
// Closes the stream; a device without one is left as it is.
void audio_device_close(AudioDevice* device);
