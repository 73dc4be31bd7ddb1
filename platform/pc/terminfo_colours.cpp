// Compiled terminfo entries: a header of six little-endian 16-bit numbers
// (magic, sizes of the names, the booleans, the numbers and the strings),
// the names, the booleans, a pad byte to an even offset, then the numbers,
// 16 bits each (magic 0432) or 32 bits each (magic 01036).  "colors" is
// number 13.
#include "pc/terminfo_colours.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/little_endian.h"

namespace {

constexpr int MAGIC_16 = 0432;
constexpr int MAGIC_32 = 01036;
constexpr unsigned COLOURS_INDEX = 13;
constexpr unsigned long MAX_ENTRY = 1 << 16;  // real entries are a few KB

bool read_file(const std::string& path, std::vector<unsigned char>* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out->resize(MAX_ENTRY);
    size_t n = std::fread(out->data(), 1, out->size(), f);
    std::fclose(f);
    out->resize(n);
    return n > 0;
}

// A terminal name that is safe to join to a directory: no path of its own.
bool plain_name(const char* term) {
    if (!term || !*term || std::strlen(term) > 128 || term[0] == '.') return false;
    return std::strchr(term, '/') == nullptr;
}

}  // namespace

int terminfo_entry_colours(const unsigned char* b, unsigned long size) {
    if (size < 12) return -1;
    int magic = get_le16(b);
    if (magic != MAGIC_16 && magic != MAGIC_32) return -1;
    unsigned long names = get_le16(b + 2), bools = get_le16(b + 4);
    unsigned long numbers = get_le16(b + 6);
    if (names > 0x7FFF || bools > 0x7FFF || numbers > 0x7FFF) return -1;
    unsigned long at = 12 + names + bools;
    if (at % 2) ++at;
    if (numbers <= COLOURS_INDEX) return 0;
    unsigned width = magic == MAGIC_16 ? 2 : 4;
    at += COLOURS_INDEX * width;
    if (at + width > size) return -1;
    long value;
    if (width == 2) {
        value = get_le16(b + at);
        if (value >= 0x8000) value -= 0x10000;
    } else {
        value = static_cast<long>(static_cast<int32_t>(get_le32(b + at)));
    }
    return value < 0 ? 0 : static_cast<int>(value > 0x7FFFFFFF ? 0x7FFFFFFF : value);
}

int terminfo_colours(const char* term) {
    if (!plain_name(term)) return -1;
    std::vector<std::string> dirs;
    if (const char* own = std::getenv("TERMINFO"); own && *own) dirs.push_back(own);
    if (const char* home = std::getenv("HOME"); home && *home) dirs.push_back(std::string(home) + "/.terminfo");
    for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/usr/lib/terminfo"})
        dirs.push_back(d);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
    std::vector<unsigned char> entry;
    for (const std::string& dir : dirs)
        for (const std::string& sub : {std::string(1, term[0]), std::string(hex)})
            if (read_file(dir + "/" + sub + "/" + term, &entry))
                return terminfo_entry_colours(entry.data(), entry.size());
    return -1;
}
