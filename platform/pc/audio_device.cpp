// The two sound libraries, reached through dlopen.  Only the few calls used
// here are declared, with the types of their stable C interfaces.
#include "pc/audio_device.h"

#include <dlfcn.h>

#include <cerrno>

namespace {

// ---- the sound server's simple interface ----

struct PaSampleSpec {
    int format;  // 3: signed 16-bit little-endian
    uint32_t rate;
    uint8_t channels;
};
// Sizes here are in bytes, not frames. The library reads this struct and the one above by layout,
// so the order and width of their fields must not change.
struct PaBufferAttr {
    uint32_t maxlength, tlength, prebuf, minreq, fragsize;
};
constexpr int PA_SAMPLE_S16LE = 3;
constexpr int PA_STREAM_PLAYBACK = 1;
// All bits set (4,294,967,295) leaves a buffer field for the server to choose.
constexpr uint32_t PA_DEFAULT = static_cast<uint32_t>(-1);

struct PulseCalls {
    void* (*simple_new)(const char*, const char*, int, const char*, const char*, const PaSampleSpec*, const void*,
                        const PaBufferAttr*, int*);
    int (*simple_write)(void*, const void*, size_t, int*);
    int (*simple_flush)(void*, int*);
    void (*simple_free)(void*);
    bool tried = false;   // the library was looked for
    bool loaded = false;  // and every function above found
};

// ---- ALSA ----

constexpr int SND_PCM_STREAM_PLAYBACK = 0;
constexpr int SND_PCM_FORMAT_S16_LE = 2;
constexpr int SND_PCM_ACCESS_RW_INTERLEAVED = 3;

using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);

// The pointers may be called only once `loaded` is true. Their types are written by hand and the
// compiler cannot check them against the library, so each must match the C function exactly.
struct AlsaCalls {
    int (*pcm_open)(void**, const char*, int, int);
    int (*pcm_set_params)(void*, int, int, unsigned, unsigned, int, unsigned);
    int (*pcm_get_params)(void*, unsigned long*, unsigned long*);
    long (*pcm_writei)(void*, const void*, unsigned long);
    int (*pcm_recover)(void*, int, int);
    int (*pcm_drop)(void*);
    int (*pcm_prepare)(void*);
    int (*pcm_close)(void*);
    int (*error_set_handler)(AlsaErrorHandler);
    bool tried = false;   // the library was looked for
    bool loaded = false;  // and every function above found
};

// The sound libraries, looked up once a process.
PulseCalls pulse;
AlsaCalls alsa;

// The library's own complaints (a missing card, say) are not the user's.
void quiet(const char*, int, const char*, int, const char*, ...) {}

// `F` is deduced from the table's field, so the cast takes the type declared there. A missing name
// stores null and gives false, which ends the caller's && chain.
template <typename F> bool find(void* library, const char* name, F* out) {
    void* p = dlsym(library, name);
    *out = reinterpret_cast<F>(p);
    return p != nullptr;
}

bool load_pulse() {
    if (pulse.tried) return pulse.loaded;
    // Set before the lookup, so a failed one is remembered and not repeated at the next open.
    pulse.tried = true;
    void* lib = dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    pulse.loaded = find(lib, "pa_simple_new", &pulse.simple_new) && find(lib, "pa_simple_write", &pulse.simple_write) &&
                   find(lib, "pa_simple_flush", &pulse.simple_flush) && find(lib, "pa_simple_free", &pulse.simple_free);
    return pulse.loaded;
}

bool load_alsa() {
    if (alsa.tried) return alsa.loaded;
    alsa.tried = true;
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    alsa.loaded = find(lib, "snd_pcm_open", &alsa.pcm_open) && find(lib, "snd_pcm_set_params", &alsa.pcm_set_params) &&
                  find(lib, "snd_pcm_get_params", &alsa.pcm_get_params) &&
                  find(lib, "snd_pcm_writei", &alsa.pcm_writei) && find(lib, "snd_pcm_recover", &alsa.pcm_recover) &&
                  find(lib, "snd_pcm_drop", &alsa.pcm_drop) && find(lib, "snd_pcm_prepare", &alsa.pcm_prepare) &&
                  find(lib, "snd_pcm_close", &alsa.pcm_close) &&
                  find(lib, "snd_lib_error_set_handler", &alsa.error_set_handler);
    // Installed before the first pcm_open, as ALSA otherwise prints its errors to stderr, which on
    // a terminal would land on the program's screen.
    if (alsa.loaded) alsa.error_set_handler(quiet);
    return alsa.loaded;
}

bool open_pulse(AudioDevice* d, uint32_t rate, uint32_t latency_ms) {
    if (!load_pulse()) return false;
    PaSampleSpec spec{PA_SAMPLE_S16LE, rate, 1};
    // Two bytes a frame (mono, 16 bits): 48,000 Hz and 30 ms give 1,440 frames, 2,880 bytes.
    uint32_t bytes = rate * latency_ms / 1000 * 2;
    // Playback starts once a third is queued: 2,880 / 3 = 960 bytes, or 480 frames, 10 ms at
    // 48,000 Hz.
    PaBufferAttr attr{PA_DEFAULT, bytes, bytes / 3, PA_DEFAULT, PA_DEFAULT};
    int error = 0;
    void* s =
        pulse.simple_new(nullptr, "speaker", PA_STREAM_PLAYBACK, nullptr, "PC speaker", &spec, nullptr, &attr, &error);
    if (!s) return false;
    d->kind = AudioKind::sound_server;
    d->handle = s;
    d->rate = rate;
    d->buffer_frames = bytes / 2;
    return true;
}

bool open_alsa(AudioDevice* d, uint32_t rate, uint32_t latency_ms) {
    if (!load_alsa()) return false;
    void* pcm = nullptr;
    if (alsa.pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return false;
    // The 1 before the latency lets ALSA resample, so a card without this rate can still take it.
    // The latency is in microseconds: 30 ms is 30,000.
    if (alsa.pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1, latency_ms * 1000) <
        0) {
        // `d` does not own the PCM yet, so its destructor would not close it.
        alsa.pcm_close(pcm);
        return false;
    }
    unsigned long buffer = 0, period = 0;
    // ALSA counts in frames here, so the fallback has no factor of two: 1,440 for 48,000 Hz and 30
    // ms.
    if (alsa.pcm_get_params(pcm, &buffer, &period) < 0 || buffer == 0) buffer = rate * latency_ms / 1000;
    d->kind = AudioKind::alsa;
    d->handle = pcm;
    d->rate = rate;
    d->buffer_frames = static_cast<uint32_t>(buffer);
    return true;
}

}  // namespace

bool audio_device_open(AudioDevice* d, uint32_t rate, uint32_t latency_ms) {
    // Also resets the fields, so when both opens fail the device is left with kind none.
    audio_device_close(d);
    return open_pulse(d, rate, latency_ms) || open_alsa(d, rate, latency_ms);
}

bool audio_device_write(AudioDevice* d, const int16_t* samples, size_t frames) {
    if (d->kind == AudioKind::sound_server) {
        int error = 0;
        return pulse.simple_write(d->handle, samples, frames * 2, &error) == 0;
    }
    if (d->kind != AudioKind::alsa) return false;
    // Counts failures in a row: the fourth without progress gives up.
    int failures = 0;
    while (frames > 0) {
        long n = alsa.pcm_writei(d->handle, samples, frames);
        if (n <= 0) {
            // An underrun between tones, or a suspended device: start again,
            // but not for ever.
            if (++failures > 3) return false;
            // An interrupted or would-block write is simply tried again; other errors go through
            // pcm_recover, which readies the stream or returns an error.
            if (n < 0 && n != -EAGAIN && n != -EINTR && alsa.pcm_recover(d->handle, static_cast<int>(n), 1) < 0)
                return false;
            continue;
        }
        failures = 0;
        // ALSA may take only part: with 300 of 480 frames accepted, the loop goes on with the last
        // 180.
        samples += n;
        frames -= static_cast<size_t>(n);
    }
    return true;
}

void audio_device_stop(AudioDevice* d) {
    if (d->kind == AudioKind::sound_server) {
        int error = 0;
        pulse.simple_flush(d->handle, &error);
    } else if (d->kind == AudioKind::alsa) {
        alsa.pcm_drop(d->handle);
        // After a drop the PCM accepts no writes until it is prepared again.
        alsa.pcm_prepare(d->handle);
    }
}

void audio_device_close(AudioDevice* d) {
    if (d->kind == AudioKind::sound_server)
        pulse.simple_free(d->handle);
    else if (d->kind == AudioKind::alsa)
        alsa.pcm_close(d->handle);
    // With kind none a second close frees nothing, so an explicit close followed by the destructor
    // is harmless.
    d->kind = AudioKind::none;
    d->handle = nullptr;
    d->rate = 0;
    d->buffer_frames = 0;
}

AudioDevice::~AudioDevice() { audio_device_close(this); }
