/*
 * Packs a 2000-byte plane into a run-coded stream and expands it again. Zero is the escape byte,
 * so it never stands alone. The decoder stops at the end mark, a full plane or a stream that
 * breaks off.
 */
#include "plane_pack.h"

#include <cstring>

std::vector<uint8_t> pack_plane(const uint8_t plane[2000]) {
    std::vector<uint8_t> out;
    int i = 0;
    while (i < 2000) {
        uint8_t v = plane[i];
        int n = 1;
        while (i + n < 2000 && plane[i + n] == v && n < 255) ++n;
        // 2000 equal bytes become seven runs of 255 and one of 215.
        if (n >= 3) {
            out.insert(out.end(), {0, static_cast<uint8_t>(n), v});
            i += n;
        } else {
            if (v == 0)
                out.insert(out.end(), {0, 0});
            else
                out.push_back(v);
            ++i;
        }
    }
    // The end mark can't be mistaken for a run, as runs have counts from 3.
    out.insert(out.end(), {0, 1});
    while (out.size() % 14 != 0) out.push_back(0);
    return out;
}

void unpack_stream(const std::vector<uint8_t>& s, uint8_t plane[2000]) {
    std::memset(plane, 0, 2000);
    size_t at = 0;
    int cell = 0;
    while (at < s.size() && cell < 2000) {
        uint8_t b = s[at++];
        int count = 1;
        uint8_t value = b;
        if (b == 0) {
            if (at >= s.size()) return;
            uint8_t n = s[at++];
            if (n == 1) return;
            if (n >= 2) {
                if (at >= s.size()) return;
                value = s[at++];
                count = n;
            }
        }
        // Zeros only advance `cell`, since the plane was cleared first.
        for (int k = 0; k < count && cell < 2000; ++k, ++cell)
            if (value != 0) plane[cell] = value;
    }
}
