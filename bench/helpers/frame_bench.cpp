// Measurements for bench/player_frame.bench: the CPU time of one frame
// written to screen memory by each output method of the player, on the
// headless machine (its simulated colour adapter's status port, its screen
// memory, no record).
//
//   frame_bench   "BURST_NS EACH_NS DIRECT_NS": CPU nanoseconds of one
//                 output_frame by retrace-synchronised bursts (the default
//                 method), by a retrace before every cell (-slow) and by
//                 one direct store (-ega), each the best of several rounds
//
// Before anything is timed, each method must have stored the whole frame.
#include <time.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "dos/machine_select.h"
#include "options.h"
#include "output_frame.h"
#include "platform/machine.h"
#include "screen.h"

namespace {

uint64_t cpu_ns() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec);
}

// A frame with every cell different.
void sample_frame(ScreenBuffer* frame, int seed) {
    for (int i = 0; i < SCREEN_BYTES; ++i) frame->bytes[i] = static_cast<uint8_t>(i * 7 + seed);
}

bool stores_whole_frame(OutputMethod method, const PlayerOptions& options) {
    ScreenState s;
    screen_state_reset(&s);
    s.method = method;
    sample_frame(&s.frame, 3);
    ScreenBuffer sent = s.frame;
    output_frame(&s, &options);
    uint8_t shown[SCREEN_BYTES];
    machine()->video_load(0, shown, SCREEN_BYTES);
    return std::memcmp(shown, sent.bytes, SCREEN_BYTES) == 0;
}

double frame_ns(OutputMethod method, const PlayerOptions& options, int frames) {
    ScreenState s;
    screen_state_reset(&s);
    s.method = method;
    sample_frame(&s.frame, 5);
    double best = 1e30;
    for (int round = 0; round < 7; ++round) {
        uint64_t start = cpu_ns();
        for (int i = 0; i < frames; ++i) output_frame(&s, &options);
        double ns = static_cast<double>(cpu_ns() - start) / frames;
        if (ns < best) best = ns;
    }
    return best;
}

}  // namespace

int main() {
    machine_select(virtual_machine(ProgramKind::Player));
    PlayerOptions options;
    options_reset(&options);
    for (OutputMethod m : {RETRACE_BURST, RETRACE_EACH, DIRECT_COLOUR}) {
        if (!stores_whole_frame(m, options)) {
            std::fprintf(stderr, "frame_bench: method %d did not store the whole frame\n", static_cast<int>(m));
            return 1;
        }
    }
    double burst = frame_ns(RETRACE_BURST, options, 2000);
    double each = frame_ns(RETRACE_EACH, options, 500);
    double direct = frame_ns(DIRECT_COLOUR, options, 20000);
    std::printf("%.1f %.1f %.1f\n", burst, each, direct);
    return 0;
}
