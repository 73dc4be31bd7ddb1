// Timings for bench/player_unpack.bench: unpacking a full-screen plane
// against copying 4,000 bytes ten times, each repeated, best of several
// rounds.  Prints "unpack_ns copy_ns"; with "cells", the pool's size.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cell_pool.h"
#include "packed_plane.h"
#include "screen_buffer.h"

namespace {

// A slide's character plane: text lines with blank runs between them
// (kind 0), every cell a different letter (1), or blank (2).
std::vector<uint8_t> sample_stream(int kind) {
    uint8_t plane[2000];
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            bool text = kind == 1 || (kind == 0 && (r % 3 != 0) && c >= 4 && c < 4 + (r * 7) % 70);
            plane[r * 80 + c] = text ? static_cast<uint8_t>('a' + (r * 80 + c) % 26) : ' ';
        }
    std::vector<uint8_t> out;
    for (int i = 0; i < 2000;) {
        int n = 1;
        while (i + n < 2000 && plane[i + n] == plane[i] && n < 255) ++n;
        if (n >= 3) {
            out.insert(out.end(), {0, static_cast<uint8_t>(n), plane[i]});
            i += n;
        } else {
            out.push_back(plane[i]);
            ++i;
        }
    }
    out.insert(out.end(), {0, 1});
    return out;
}

template <typename F> double best_ns(F f, int repeat) {
    double best = 1e30;
    for (int round = 0; round < 7; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < repeat; ++i) f();
        double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / repeat;
        if (ns < best) best = ns;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "cells") == 0) {
        // The cells a show may use with the default pool.
        CellPool full;
        pool_setup(&full, 1024);
        std::printf("%u\n", full.free_cells);
        return 0;
    }
    CellPool pool;
    pool_setup(&pool, 100);
    std::vector<uint8_t> stream = sample_stream(argc > 1 ? std::atoi(argv[1]) : 0);
    CellHandle first = 0, prev = 0;
    for (size_t at = 0; at < stream.size(); at += 14) {
        CellHandle h = cell_alloc(&pool);
        uint8_t* d = cell_data(&pool, h);
        std::memset(d, 0, 16);
        std::memcpy(d, stream.data() + at, std::min<size_t>(14, stream.size() - at));
        if (prev)
            set_cell_link(&pool, prev, h);
        else
            first = h;
        prev = h;
    }
    static ScreenBuffer screen;
    static uint8_t source[4000], dest[4000];
    std::memset(source, 7, sizeof source);
    double unpack = best_ns(
        [&] {
            unpack_plane(&pool, first, character_plane(&screen), 0, 0, 80, 25);
            asm volatile("" : : "r"(screen.bytes) : "memory");
        },
        20000);
    double copy = best_ns(
        [&] {
            for (int k = 0; k < 10; ++k) {
                std::memcpy(dest, source, sizeof dest);
                asm volatile("" : : "r"(dest) : "memory");
            }
        },
        20000);
    std::printf("%.1f %.1f\n", unpack, copy);
    return 0;
}
