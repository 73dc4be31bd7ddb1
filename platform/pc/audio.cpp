// The speaker's sound: a thread that writes the square wave to the host's
// sound output while the speaker is on.
#include "pc/audio.h"

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "pc/audio_device.h"
#include "pc/square_wave.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t SAMPLE_RATE = 48000;
constexpr uint32_t LATENCY_MS = 30;
constexpr uint32_t CHUNK_FRAMES = SAMPLE_RATE / 100;  // 10 ms
constexpr int16_t AMPLITUDE = 0x1800;
constexpr auto SHUTDOWN_WAIT = std::chrono::milliseconds(300);

// Shared between the program and the sound thread, under `lock`.  It is
// never destroyed, so a thread still running at exit finds it intact.
struct Speaker {
    std::mutex lock;
    std::condition_variable changed;
    bool on = false;
    uint16_t divisor = 0;
    uint32_t tone = 0;  // counts the switches on
    bool quit = false;
    bool running = false;      // the thread is there
    bool finished = false;     // the thread has closed the device and ended
    bool unavailable = false;  // no sound output: nothing more is tried
};

Speaker* speaker() {
    static Speaker* s = new Speaker;
    return s;
}

bool sound_wanted() {
    const char* setting = std::getenv("PC_SOUND");
    return !(setting && std::strcmp(setting, "off") == 0);
}

// Plays one tone until the speaker goes off, or another tone begins.
// False when the device failed.
bool play(Speaker* s, AudioDevice* device, std::unique_lock<std::mutex>& held) {
    uint32_t tone = s->tone;
    uint16_t divisor = s->divisor;
    SquareWave wave;
    square_wave_start(&wave, device->rate, divisor, AMPLITUDE);
    // The device plays once its buffer is full, so the first write fills
    // it: the tone is heard from now on, and is cut when it ends.
    uint64_t lead = device->buffer_frames > CHUNK_FRAMES ? device->buffer_frames : CHUNK_FRAMES;
    Clock::time_point start = Clock::now();
    uint64_t written = 0;
    int16_t samples[CHUNK_FRAMES];
    bool ok = true;
    while (s->on && !s->quit && s->tone == tone) {
        if (s->divisor != divisor) {
            divisor = s->divisor;
            square_wave_retune(&wave, divisor);
        }
        auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        uint64_t due = static_cast<uint64_t>(elapsed) * device->rate / 1000000 + lead;
        if (written >= due) {
            // Ahead enough: sleep until a chunk is due, or the speaker changes.
            auto next = start + std::chrono::microseconds((written - lead + CHUNK_FRAMES) * 1000000 / device->rate);
            s->changed.wait_until(held, next);
            continue;
        }
        uint64_t count = due - written < CHUNK_FRAMES ? due - written : CHUNK_FRAMES;
        square_wave_fill(&wave, samples, count);
        held.unlock();
        ok = audio_device_write(device, samples, count);
        held.lock();
        if (!ok) break;
        written += count;
    }
    held.unlock();
    audio_device_stop(device);
    held.lock();
    return ok;
}

void sound_thread(Speaker* s) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);  // signals are the program's

    std::unique_lock<std::mutex> held(s->lock, std::defer_lock);
    {
        // The device is closed as this block ends, before the thread says it
        // has finished.
        AudioDevice device;
        bool opened = audio_device_open(&device, SAMPLE_RATE, LATENCY_MS);
        held.lock();
        if (!opened) s->unavailable = true;
        while (opened && !s->quit) {
            if (!s->on) {
                s->changed.wait(held);
                continue;
            }
            if (!play(s, &device, held)) {
                s->unavailable = true;
                break;
            }
        }
        held.unlock();
    }
    held.lock();
    s->finished = true;
    s->changed.notify_all();
}

// Starts the sound thread unless it runs or sound is off; false when there
// is to be no sound.  Called with the lock held.
bool start_thread(Speaker* s) {
    if (s->running) return true;
    if (!sound_wanted()) {
        s->unavailable = true;
        return false;
    }
    // The device is opened on the thread, so the program never waits for
    // it; the thread lives until the end of the program.
    s->running = true;
    std::thread(sound_thread, s).detach();
    return true;
}

}  // namespace

void audio_prepare() {
    Speaker* s = speaker();
    std::lock_guard<std::mutex> guard(s->lock);
    if (!s->unavailable && !s->quit) start_thread(s);
}

void audio_tone(bool on, uint16_t divisor) {
    Speaker* s = speaker();
    std::lock_guard<std::mutex> guard(s->lock);
    if (s->unavailable || s->quit) return;
    if (on && !s->on) ++s->tone;
    s->on = on;
    s->divisor = divisor;
    if (on && !start_thread(s)) return;
    s->changed.notify_all();
}

void audio_shutdown() {
    Speaker* s = speaker();
    std::unique_lock<std::mutex> held(s->lock);
    if (!s->running || s->finished) return;
    s->on = false;
    s->quit = true;
    s->changed.notify_all();
    // A device that hangs does not hold up the end of the program.
    s->changed.wait_for(held, SHUTDOWN_WAIT, [s] { return s->finished; });
}
