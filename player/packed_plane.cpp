#include "packed_plane.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "screen_buffer.h"

namespace {

// The window, in source terms: relative position r = c - skip lands on
// screen cell start + r and is inside when (start column + r) stays within
// `width` columns of the window's row.
struct Window {
    uint8_t* plane;
    uint32_t start;
    uint32_t width;
    uint32_t last;  // the last relative position inside the window
};

// Writes `count` cells of `value` from `p` on, every second byte.  Four
// cells at a time where a fifth follows (so the eight bytes touched stay
// inside the run's own cells), the rest one by one.
inline void fill_cells(uint8_t* p, uint32_t count, uint8_t value) {
#if defined(__SSE2__)
    const __m128i keep = _mm_set1_epi16(static_cast<short>(0xFF00));
    const __m128i fill = _mm_set1_epi16(value);
    while (count >= 9) {
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(_mm_and_si128(d, keep), fill));
        p += 16;
        count -= 8;
    }
#endif
    const uint64_t mask = 0x00FF00FF00FF00FFull;
    const uint64_t pattern = value * 0x0001000100010001ull;
    while (count >= 5) {
        uint64_t chunk;
        std::memcpy(&chunk, p, 8);
        chunk = (chunk & ~mask) | pattern;
        std::memcpy(p, &chunk, 8);
        p += 8;
        count -= 4;
    }
    for (; count > 0; --count, p += 2) *p = value;
}

// Writes `count` cells of `value` from relative position r (already known to
// be at most window.last), clipped to the window.
void write_run(const Window& w, uint32_t r, uint32_t count, uint8_t value) {
    uint32_t end = r + count - 1;
    if (end > w.last) end = w.last;
    while (r <= end) {
        uint32_t column = r % SCREEN_COLUMNS;
        uint32_t row_end = r - column + SCREEN_COLUMNS - 1;  // last position of this row
        if (column < w.width) {
            uint32_t stop = r - column + w.width - 1;
            if (stop > end) stop = end;
            fill_cells(w.plane + 2 * (w.start + r), stop - r + 1, value);
        }
        r = row_end + 1;
    }
}

// The stream's bytes gathered from the cells of its chain into one run of
// memory, a block of cells at a time, so that decoding need not stop at
// every cell's edge.
struct StreamBuffer {
    const CellPool* pool;
    CellHandle next_cell;
    uint32_t pos, count;
    uint8_t bytes[CELL_DATA_BYTES * 64 + 8];

    // Makes at least `wanted` bytes available when the stream has them.
    void ensure(uint32_t wanted) {
        if (count - pos >= wanted || next_cell == 0) return;
        refill();
    }

    // Moves the unread bytes to the front and appends cells after them.
    // The walk along the chain works on locals only: kept in the struct, the
    // handle and the count would go through memory at every cell, since the
    // bytes stored here could (as far as the compiler knows) overwrite them.
    void refill() {
        uint32_t left = count - pos;
        std::memmove(bytes, bytes + pos, left);
        uint8_t* to = bytes + left;
        const uint8_t* const limit = bytes + sizeof bytes - 8 - CELL_DATA_BYTES;
        CellHandle cell = next_cell;
        while (cell != 0 && to <= limit) {
            const uint8_t* data = cell_data(pool, cell);
            cell = get_le16(data + CELL_LINK);
            std::memcpy(to, data, CELL_DATA_BYTES);
            to += CELL_DATA_BYTES;
        }
        next_cell = cell;
        pos = 0;
        count = static_cast<uint32_t>(to - bytes);
    }
};

// Writes `n` single values from `src` to every second byte from `p` on,
// eight at a time while the sixteen bytes touched stay within `room`.
inline void write_values(uint8_t* p, const uint8_t* src, uint32_t n, int64_t room) {
#if defined(__SSE2__)
    const __m128i keep = _mm_set1_epi16(static_cast<short>(0xFF00));
    while (n >= 8 && room >= 16) {
        __m128i values = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        d = _mm_or_si128(_mm_and_si128(d, keep), _mm_unpacklo_epi8(values, _mm_setzero_si128()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), d);
        p += 16;
        src += 8;
        n -= 8;
        room -= 16;
    }
#else
    (void)room;
#endif
    for (; n > 0; --n, p += 2) *p = *src++;
}

// How many bytes from s on (at most `avail`) are not zero; s[0] is not.
// `readable` bytes from s on may be read.
inline uint32_t nonzero_span(const uint8_t* s, uint32_t avail, uint32_t readable) {
    uint32_t span = 1;
#if defined(__SSE2__)
    while (span + 16 <= readable && span < avail) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + span));
        unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, _mm_setzero_si128())));
        if (zeros != 0) {
            span += static_cast<uint32_t>(__builtin_ctz(zeros));
            return span < avail ? span : avail;
        }
        span += 16;
    }
    if (span >= avail) return avail;
#else
    (void)readable;
#endif
    while (span < avail && s[span] != 0) ++span;
    return span;
}

}  // namespace

void unpack_plane(const CellPool* pool, CellHandle first, uint8_t* plane, uint16_t skip, uint16_t start, uint16_t width,
                  uint16_t height) {
    if (first == 0 || width == 0 || height == 0 || start >= SCREEN_CELLS) return;
    if (width > SCREEN_COLUMNS) width = SCREEN_COLUMNS;
    uint32_t last = SCREEN_COLUMNS * (height - 1u) + width - 1u;
    // Never past the screen's last cell, whatever the caller asked.
    if (start + last >= SCREEN_CELLS) last = SCREEN_CELLS - 1u - start;
    Window w{plane, start, width, last};

    StreamBuffer in;
    in.pool = pool;
    in.next_cell = first;
    in.pos = in.count = 0;
    int64_t r = -static_cast<int64_t>(skip);  // relative position of the next source cell
    uint32_t column = (SCREEN_COLUMNS - skip % SCREEN_COLUMNS) % SCREEN_COLUMNS;  // r modulo 80
    uint8_t* out = plane + 2 * static_cast<int64_t>(start);                       // where r = 0 lands
    const int64_t end = static_cast<int64_t>(w.last);
    // Bytes from `out` on that lie inside the screen buffer: up to this
    // plane's last cell (the attribute plane's last byte is the buffer's
    // last, so nothing after it may be touched).
    const int64_t room = 2 * (static_cast<int64_t>(SCREEN_CELLS) - start) - 1;
    while (r <= end) {
        in.ensure(3);
        uint32_t avail = in.count - in.pos;
        if (avail == 0) return;
        const uint8_t* s = in.bytes + in.pos;
        if (s[0] != 0) {
            // A span of single values, as far as the buffer holds them.
            uint32_t span = nonzero_span(s, avail, static_cast<uint32_t>(sizeof in.bytes - in.pos));
            if (static_cast<int64_t>(span) > end - r + 1) span = static_cast<uint32_t>(end - r + 1);
            in.pos += span;
            if (r < 0) {
                uint32_t dropped = static_cast<int64_t>(span) < -r ? span : static_cast<uint32_t>(-r);
                r += dropped;
                column = (column + dropped) % SCREEN_COLUMNS;
                s += dropped;
                span -= dropped;
            }
            while (span > 0) {
                uint32_t k = SCREEN_COLUMNS - column;  // cells left in this row
                if (k > span) k = span;
                if (column < w.width) {
                    uint32_t inside = w.width - column < k ? w.width - column : k;
                    write_values(out + 2 * r, s, inside, room - 2 * r);
                }
                r += k;
                s += k;
                span -= k;
                column += k;
                if (column == SCREEN_COLUMNS) column = 0;
            }
            continue;
        }
        if (avail < 2 || s[1] == 1) return;  // cut short, or the end marker
        uint32_t n = 1;
        uint8_t value = 0;
        if (s[1] == 0) {
            in.pos += 2;
        } else {
            if (avail < 3) return;
            n = s[1];
            value = s[2];
            in.pos += 3;
        }
        if (value != 0 && r + n > 0) {
            // Cut the part of the run that falls before the window's start.
            uint32_t from = r < 0 ? 0 : static_cast<uint32_t>(r);
            write_run(w, from, static_cast<uint32_t>(r + n - from), value);
        }
        r += n;
        column = (column + n) % SCREEN_COLUMNS;
    }
}
