// Measurements for bench/player_screen.bench.
//
//   screen_bench compose   "COMPOSE_NS PEER_NS": building one frame of a
//                          full-screen slide with three overlays (fill, the
//                          slide's own screen, the three moved screens), and
//                          the peer: the same frame laid together from the
//                          four screens already unpacked, cell by cell
//   screen_bench bytes     "KEY NEW FULL": the bytes the terminal is sent for
//                          one type-in keystroke, for a new slide, and for a
//                          full repaint of that slide
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dos/machine_select.h"
#include "pc/terminal_screen.h"
#include "cell_pool.h"
#include "compose_slide.h"
#include "message_box.h"
#include "packed_plane.h"
#include "screen.h"
#include "show_data.h"
#include "show_records.h"
#include "show_builder.h"

namespace {

struct Move {
    int dr, dc;
};

// A screen of text lines with blank runs, in a few colours; `seed` makes
// each slide's different.
ScreenBuffer sample_screen(int seed, bool holes) {
    ScreenBuffer s;
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLUMNS; ++c) {
            uint8_t* cell = s.bytes + 2 * (r * SCREEN_COLUMNS + c);
            bool text = (r + seed) % 3 != 0 && c >= 4 && c < 4 + (r * 7 + seed * 11) % 70;
            cell[0] = text ? static_cast<uint8_t>('a' + (r * 80 + c + seed) % 26) : (holes ? 0 : ' ');
            cell[1] = text ? static_cast<uint8_t>(0x1E + (c / 20 + seed) % 3) : (holes ? 0 : 0x07);
        }
    return s;
}

// The item list: the cursor shown (the standard shape) on row 24, as on a
// slide that takes typing, the slide's own screen, the overlays and the
// type-in text on row 24, which moves the cursor along.
void give_bench_items(CellPool* pool, CellHandle slide, const std::vector<CellHandle>& overlays, const Move* moves) {
    std::vector<BuiltItem> items{{2, 0, 0}};
    for (size_t i = 0; i < overlays.size(); ++i) items.push_back({overlays[i], moves[i].dr, moves[i].dc});
    items.push_back({3, 24, 0});
    give_items(pool, slide, 1, 24, 0, items);
}

// clang-format off
struct Bench {
    CellPool pool;
    ShowData show;
    MessageState message;
    ScreenState screen;
    std::vector<ScreenBuffer> screens;  // unpacked: the slide's own, then the overlays
    Move moves[3] = {{-3, 10}, {2, -5}, {5, 20}};
    CellHandle main_slide = 0, other_slide = 0;
};
// clang-format on

void set_up(Bench* b) {
    pool_setup(&b->pool, 1024);
    show_data_reset(&b->show);
    message_state_reset(&b->message);
    screen_state_reset(&b->screen);
    std::vector<CellHandle> overlays;
    for (int k = 0; k < 3; ++k) {
        b->screens.push_back(sample_screen(k + 1, true));
        overlays.push_back(make_slide(&b->pool, b->screens.back()));
    }
    ScreenBuffer own = sample_screen(0, false);
    b->screens.insert(b->screens.begin(), own);
    b->main_slide = make_slide(&b->pool, own);
    give_bench_items(&b->pool, b->main_slide, overlays, b->moves);
    b->other_slide = make_slide(&b->pool, sample_screen(7, false));
    b->show.draw_items = 1;
    b->show.current_slide = b->main_slide;
    b->show.slide_screen = own;
}

// The peer: the same frame from the unpacked screens, cell by cell.
void plain_compose(const Bench& b, ScreenBuffer* frame) {
    for (int i = 0; i < SCREEN_BYTES; i += 2) {
        frame->bytes[i] = ' ';
        frame->bytes[i + 1] = 0x07;
    }
    for (int i = 0; i < SCREEN_BYTES; ++i)
        if (b.screens[0].bytes[i]) frame->bytes[i] = b.screens[0].bytes[i];
    for (int k = 0; k < 3; ++k) {
        const ScreenBuffer& src = b.screens[k + 1];
        for (int r = 0; r < SCREEN_ROWS; ++r)
            for (int c = 0; c < SCREEN_COLUMNS; ++c) {
                int sr = r - b.moves[k].dr, sc = c - b.moves[k].dc;
                if (sr < 0 || sr >= SCREEN_ROWS || sc < 0 || sc >= SCREEN_COLUMNS) continue;
                for (int j = 0; j < 2; ++j) {
                    uint8_t v = src.bytes[2 * (sr * SCREEN_COLUMNS + sc) + j];
                    if (v) frame->bytes[2 * (r * SCREEN_COLUMNS + c) + j] = v;
                }
            }
    }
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

int compose(Bench* b) {
    // The two ways must agree before either is timed (the type-in line is
    // empty, so it adds nothing).
    ScreenBuffer peer;
    plain_compose(*b, &peer);
    build_frame(&b->screen, &b->pool, &b->show, &b->message);
    if (std::memcmp(peer.bytes, b->screen.frame.bytes, SCREEN_BYTES) != 0) {
        std::fprintf(stderr, "screen_bench: the composed frame differs from the peer's\n");
        return 1;
    }
    double ours = best_ns(
        [&] {
            build_frame(&b->screen, &b->pool, &b->show, &b->message);
            asm volatile("" : : "r"(b->screen.frame.bytes) : "memory");
        },
        20000);
    double theirs = best_ns(
        [&] {
            plain_compose(*b, &peer);
            asm volatile("" : : "r"(peer.bytes) : "memory");
        },
        20000);
    std::printf("%.1f %.1f\n", ours, theirs);
    return 0;
}

// A frame to the terminal, with the cursor where the slide put it.
size_t show_frame(Bench* b, TerminalScreen* t) {
    build_frame(&b->screen, &b->pool, &b->show, &b->message);
    screen_store(t, 0, b->screen.frame.bytes, SCREEN_BYTES);
    int row = 0, col = 0;
    machine()->get_cursor(&row, &col);
    screen_cursor_shape(t, 6, 7);
    screen_set_cursor(t, row, col);
    return screen_render(t).size();
}

int bytes(Bench* b) {
    TerminalScreen t;
    screen_reset(&t, -1, 3);
    show_frame(b, &t);
    // A keystroke: one more character of the type-in line.
    b->show.typein_text[0] = 'k';
    b->show.typein_length = 1;
    size_t key = show_frame(b, &t);
    // A new slide, then the same frame repainted whole.
    b->show.current_slide = b->other_slide;
    b->show.slide_screen = sample_screen(7, false);
    size_t fresh = show_frame(b, &t);
    screen_repaint(&t);
    size_t full = screen_render(&t).size();
    std::printf("%zu %zu %zu\n", key, fresh, full);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The headless machine takes the cursor calls; nothing is recorded.
    machine_select(virtual_machine(ProgramKind::Player));
    static Bench b;
    set_up(&b);
    std::string what = argc > 1 ? argv[1] : "";
    if (what == "compose") return compose(&b);
    if (what == "bytes") return bytes(&b);
    std::fprintf(stderr, "usage: screen_bench compose|bytes\n");
    return 2;
}
