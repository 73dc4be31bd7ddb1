// Writing and reading the little-endian words and 15-byte chain groups that
// show files and macro files are made of.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/little_endian.h"
#include "show_model.h"

// Appends a word.
inline void put_word(Bytes* out, uint16_t v) {
    uint8_t b[2];
    put_le16(b, v);
    out->insert(out->end(), b, b + 2);
}

// A chain: 14 data bytes and a continuation byte per group (FFh, 00h last).
inline void put_chain(Bytes* out, const Bytes& data) {
    size_t groups = data.empty() ? 1 : (data.size() + 13) / 14;
    for (size_t g = 0; g < groups; ++g) {
        for (size_t i = 0; i < 14; ++i) {
            size_t at = g * 14 + i;
            out->push_back(at < data.size() ? data[at] : 0);
        }
        out->push_back(g + 1 < groups ? 0xFF : 0x00);
    }
}

// Reads a file front to back; a read past its end fails with the offset
// and `where` (the part being read) in `error`.
struct FileReader {
    const Bytes& file;
    size_t at;
    std::string* error;
    std::string where;

    bool fail(const std::string& why) {
        *error = "offset " + std::to_string(at) + ", " + where + ": " + why;
        return false;
    }
    bool bytes(uint8_t* out, size_t n) {
        if (file.size() - at < n) return fail("the file ends here");
        if (n) std::memcpy(out, file.data() + at, n);
        at += n;
        return true;
    }
    bool word(uint16_t* out) {
        uint8_t b[2];
        if (!bytes(b, 2)) return false;
        *out = get_le16(b);
        return true;
    }
    bool chain(Bytes* out) {
        out->clear();
        for (;;) {
            uint8_t group[15];
            if (!bytes(group, 15)) return false;
            out->insert(out->end(), group, group + 14);
            if (group[14] == 0) return true;
        }
    }
    template <size_t N> bool array(std::array<uint8_t, N>* a) { return bytes(a->data(), N); }
};
