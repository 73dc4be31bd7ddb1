// Unpacking packed planes through windows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cell_pool.h"
#include "packed_plane.h"
#include "screen_buffer.h"

namespace {

struct Fixture {
    CellPool pool;
    ScreenBuffer screen;
    Fixture() {
        pool_setup(&pool, 100);
        std::memset(&screen, 0xEE, sizeof screen);
    }
    CellHandle stream(const std::vector<uint8_t>& bytes) {
        CellHandle first = 0, prev = 0;
        for (size_t at = 0; at < bytes.size() || first == 0; at += 14) {
            CellHandle h = cell_alloc(&pool);
            uint8_t* d = cell_data(&pool, h);
            std::memset(d, 0, 16);
            for (size_t i = 0; i < 14 && at + i < bytes.size(); ++i) d[i] = bytes[at + i];
            if (prev)
                set_cell_link(&pool, prev, h);
            else
                first = h;
            prev = h;
        }
        return first;
    }
    uint8_t ch(int cell) const { return screen.bytes[2 * cell]; }
    uint8_t attr(int cell) const { return screen.bytes[2 * cell + 1]; }
};

const std::vector<uint8_t> SAMPLE = {0x05, 0x00, 0x03, 0x41, 0x00, 0x00, 0x07, 0x00, 0x01};

TEST(PackedPlane, FullScreenSample) {
    Fixture f;
    unpack_plane(&f.pool, f.stream(SAMPLE), character_plane(&f.screen), 0, 0, 80, 25);
    EXPECT_EQ(f.ch(0), 0x05);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(f.ch(i), 0x41);
    EXPECT_EQ(f.ch(4), 0xEE);  // transparent
    EXPECT_EQ(f.ch(5), 0x07);
    EXPECT_EQ(f.ch(6), 0xEE);                                           // stopped at the end marker
    for (int i = 0; i < SCREEN_CELLS; ++i) EXPECT_EQ(f.attr(i), 0xEE);  // the other plane untouched
}

TEST(PackedPlane, SkipDropsLeadingCells) {
    Fixture f;
    unpack_plane(&f.pool, f.stream(SAMPLE), character_plane(&f.screen), 2, 0, 80, 25);
    EXPECT_EQ(f.ch(0), 0x41);
    EXPECT_EQ(f.ch(1), 0x41);
    EXPECT_EQ(f.ch(2), 0xEE);
    EXPECT_EQ(f.ch(3), 0x07);
    EXPECT_EQ(f.ch(4), 0xEE);
}

TEST(PackedPlane, RunAcrossTheWindowEdge) {
    Fixture f;
    // 255 cells of 'x' in a 40-wide window from column 20 of row 1.
    unpack_plane(&f.pool, f.stream({0x00, 255, 'x', 0x00, 0x01}), character_plane(&f.screen), 0, 100, 40, 25);
    for (int cell = 0; cell < SCREEN_CELLS; ++cell) {
        int r = cell - 100;  // relative position
        bool inside = r >= 0 && r < 255 && r % 80 < 40;
        EXPECT_EQ(f.ch(cell), inside ? 'x' : 0xEE) << cell;
    }
}

TEST(PackedPlane, StopsAtTheWindowEndWithoutMarker) {
    Fixture f;
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 2000; ++i) bytes.push_back(static_cast<uint8_t>(1 + i % 200));
    bytes.push_back('Z');  // one cell too many, never written
    unpack_plane(&f.pool, f.stream(bytes), character_plane(&f.screen), 0, 0, 80, 25);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(f.ch(i), 1 + i % 200);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(f.attr(i), 0xEE);
}

TEST(PackedPlane, ShiftedWindowsFromTheOverlayTable) {
    // A whole screen of distinct cells, drawn moved by (dr, dc) with the
    // window parameters the composer uses.
    struct Case {
        int dr, dc;
    } cases[] = {{-3, 10}, {2, -5}, {0, 0}, {24, 79}, {-24, -79}, {5, 0}, {0, -1}};
    for (const Case& c : cases) {
        Fixture f;
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 2000; ++i) bytes.push_back(static_cast<uint8_t>(1 + (i % 250)));
        bytes.insert(bytes.end(), {0, 1});
        int adc = c.dc < 0 ? -c.dc : c.dc;
        int skip, start, width = 80 - adc, height;
        if (c.dr < 0) {
            skip = 80 * -c.dr + (c.dc < 0 ? -c.dc : 0);
            start = c.dc > 0 ? c.dc : 0;
            height = 25 + c.dr;
        } else {
            skip = c.dc < 0 ? -c.dc : 0;
            start = 80 * c.dr + (c.dc > 0 ? c.dc : 0);
            height = 25 - c.dr;
        }
        unpack_plane(&f.pool, f.stream(bytes), character_plane(&f.screen), static_cast<uint16_t>(skip),
                     static_cast<uint16_t>(start), static_cast<uint16_t>(width), static_cast<uint16_t>(height));
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col) {
                int sr = row - c.dr, sc = col - c.dc;
                bool inside = sr >= 0 && sr < 25 && sc >= 0 && sc < 80;
                int expected = inside ? 1 + ((sr * 80 + sc) % 250) : 0xEE;
                ASSERT_EQ(f.ch(row * 80 + col), expected) << c.dr << "," << c.dc << " at " << row << "," << col;
            }
    }
}

TEST(PackedPlane, StreamsCutShortAndNoPlane) {
    struct Case {
        std::vector<uint8_t> bytes;
        int written;
    } cases[] = {
        {{'a', 'b', 'c', 0x00}, 3},   // ends inside an escape
        {{'a', 'b', 0x00, 0x05}, 2},  // ends before a run's value
        {{0x00, 0x03}, 0},            // the same at the start
    };
    for (const Case& c : cases) {
        Fixture f;
        // A single cell whose remaining bytes are zero would read on; make
        // the stream exactly its bytes by filling a 14-byte cell with them.
        std::vector<uint8_t> bytes = c.bytes;
        CellHandle h = cell_alloc(&f.pool);
        uint8_t* d = cell_data(&f.pool, h);
        std::memset(d, 0, 16);
        // Put the bytes at the cell's end so that the chain ends right after them.
        std::memcpy(d + 14 - bytes.size(), bytes.data(), bytes.size());
        unpack_plane(&f.pool, h, character_plane(&f.screen), 0, 0, 80, 25);
        // The leading zero pairs are transparent cells.
        int first = static_cast<int>((14 - bytes.size()) / 2);
        for (int i = 0; i < c.written; ++i) EXPECT_EQ(f.ch(first + i), c.bytes[i]);
        EXPECT_EQ(f.ch(first + c.written), 0xEE);
    }
    Fixture f;
    unpack_plane(&f.pool, 0, character_plane(&f.screen), 0, 0, 80, 25);
    for (int i = 0; i < 2000; ++i) EXPECT_EQ(f.ch(i), 0xEE);
}

}  // namespace

namespace {

// The decoder as plainly as it can be written: one source cell at a time.
void reference_unpack(const std::vector<uint8_t>& stream, uint8_t* plane, int skip, int start, int width, int height) {
    int last = start + 80 * (height - 1) + width - 1;
    if (last > 1999) last = 1999;
    size_t at = 0;
    long c = 0;
    auto put = [&](uint8_t v) {
        long dest = start + (c - skip);
        if (c >= skip && dest <= last && (c - skip) % 80 < width && v != 0) plane[2 * dest] = v;
        ++c;
        return start + (c - skip) <= last;
    };
    while (at < stream.size()) {
        uint8_t b = stream[at++];
        if (b != 0) {
            if (!put(b)) return;
            continue;
        }
        if (at >= stream.size()) return;
        uint8_t n = stream[at++];
        if (n == 1) return;
        if (n == 0) {
            if (!put(0)) return;
            continue;
        }
        if (at >= stream.size()) return;
        uint8_t v = stream[at++];
        for (int k = 0; k < n; ++k)
            if (!put(v)) return;
    }
}

TEST(PackedPlane, AgreesWithThePlainDecoder) {
    uint64_t seed = 12345;
    auto next = [&seed](uint32_t bound) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(seed >> 33) % bound;
    };
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes;
        int pieces = 1 + static_cast<int>(next(60));
        for (int p = 0; p < pieces; ++p) {
            switch (next(4)) {
                case 0:  // a span of single values
                    for (uint32_t k = 0, n = 1 + next(40); k < n; ++k)
                        bytes.push_back(static_cast<uint8_t>(1 + next(255)));
                    break;
                case 1:  // a run, sometimes transparent
                    bytes.insert(bytes.end(), {0, static_cast<uint8_t>(2 + next(254)),
                                               static_cast<uint8_t>(next(3) == 0 ? 0 : 1 + next(255))});
                    break;
                case 2:
                    bytes.insert(bytes.end(), {0, 0});
                    break;
                default:
                    if (next(8) == 0) bytes.insert(bytes.end(), {0, 1});
                    break;
            }
        }
        if (next(5) == 0 && !bytes.empty()) bytes.resize(next(static_cast<uint32_t>(bytes.size())));
        int width = 1 + static_cast<int>(next(80));
        int start_row = static_cast<int>(next(25)), start_col = static_cast<int>(next(81 - width));
        int start = start_row * 80 + start_col;
        int height = 1 + static_cast<int>(next(static_cast<uint32_t>(25 - start_row)));
        int skip = next(3) == 0 ? static_cast<int>(next(2100)) : 0;
        bool attributes = next(2) == 1;

        Fixture f;
        uint8_t expected[4000];
        for (int i = 0; i < 4000; ++i) f.screen.bytes[i] = expected[i] = static_cast<uint8_t>(i * 7);
        // The stream as cells hold it: zero bytes to the end of its last cell.
        if (bytes.empty()) bytes.push_back('x');
        while (bytes.size() % 14) bytes.push_back(0);
        reference_unpack(bytes, expected + (attributes ? 1 : 0), skip, start, width, height);
        unpack_plane(&f.pool, f.stream(bytes), f.screen.bytes + (attributes ? 1 : 0), static_cast<uint16_t>(skip),
                     static_cast<uint16_t>(start), static_cast<uint16_t>(width), static_cast<uint16_t>(height));
        ASSERT_EQ(std::memcmp(f.screen.bytes, expected, 4000), 0)
            << "round " << round << " skip " << skip << " start " << start << " width " << width << " height "
            << height;
    }
}

}  // namespace

// A plane of single values reaching the screen's last cell touches nothing
// after the buffer (the attribute plane's last byte is the buffer's last):
// the buffer is a heap block of exactly the screen's size, so the address
// checker of the sanitizer build sees any byte beyond it.
TEST(PackedPlane, LastCellsStayInsideTheBuffer) {
    Fixture f;
    std::vector<uint8_t> values(SCREEN_CELLS, 0x1E);
    CellHandle first = f.stream(values);
    auto* screen = static_cast<ScreenBuffer*>(::operator new(sizeof(ScreenBuffer)));
    std::memset(screen, 0, sizeof(ScreenBuffer));
    unpack_plane(&f.pool, first, attribute_plane(screen), 0, 0, 80, 25);
    unpack_plane(&f.pool, first, character_plane(screen), 0, 0, 80, 25);
    for (int i = 0; i < SCREEN_CELLS; ++i) {
        ASSERT_EQ(screen->bytes[2 * i], 0x1E) << i;
        ASSERT_EQ(screen->bytes[2 * i + 1], 0x1E) << i;
    }
    ::operator delete(screen);
}
