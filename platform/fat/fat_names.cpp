#include "fat/fat_names.h"

#include <cstring>

#include "platform/fat_format.h"

namespace {

uint8_t upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

bool allowed_in_name(uint8_t c) {
    if (c <= 0x20 || c == 0x7F) {
        return false;
    }
    // strchr would also find the terminating zero, but the test above has already refused byte 0.
    // Bytes from 80h up are allowed.
    return strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

// The byte of position i as a name shows it: a stored 05h first byte is E5h.
uint8_t shown(const uint8_t name[11], int i) {
    // E5h as the first byte marks an erased entry, so a name that really starts with it is stored
    // with 05h.
    if (i == 0 && name[0] == DIR_ENTRY_E5) {
        return DIR_ENTRY_ERASED;
    }
    return upper(name[i]);
}

}  // namespace

bool make_name11(const std::string& component, uint8_t out[11]) {
    memset(out, ' ', 11);
    size_t dot = component.find('.');
    std::string base = component.substr(0, dot);
    // Everything after the first dot is the extension, so "A.B.C" fails on the dot in "B.C".
    // "README." has an empty extension and gives the same form as "README".
    std::string ext = dot == std::string::npos ? std::string() : component.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) {
        return false;
    }
    for (size_t i = 0; i < base.size(); i++) {
        auto c = static_cast<uint8_t>(base[i]);
        if (!allowed_in_name(c)) {
            return false;
        }
        out[i] = upper(c);
    }
    for (size_t i = 0; i < ext.size(); i++) {
        auto c = static_cast<uint8_t>(ext[i]);
        if (!allowed_in_name(c)) {
            return false;
        }
        out[8 + i] = upper(c);
    }
    if (out[0] == DIR_ENTRY_ERASED) {
        out[0] = DIR_ENTRY_E5;
    }
    return true;
}

void name11_text(const uint8_t name[11], char out[13]) {
    int n = 0;
    int base_end = 8;
    // Only trailing blanks go. The longest result, 8 + 1 + 3 characters and the zero, just fills
    // the 13 bytes.
    while (base_end > 0 && name[base_end - 1] == ' ') {
        base_end--;
    }
    for (int i = 0; i < base_end; i++) {
        out[n++] = static_cast<char>(shown(name, i));
    }
    int ext_end = 11;
    while (ext_end > 8 && name[ext_end - 1] == ' ') {
        ext_end--;
    }
    if (ext_end > 8) {
        out[n++] = '.';
        for (int i = 8; i < ext_end; i++) {
            out[n++] = static_cast<char>(shown(name, i));
        }
    }
    out[n] = '\0';
}

bool name11_matches(const uint8_t name[11], const char pattern[11]) {
    for (int i = 0; i < 11; i++) {
        auto p = static_cast<uint8_t>(pattern[i]);
        // A '?' also matches the blank padding, so eight of them accept a base name of any length.
        if (p == '?') {
            continue;
        }
        if (i == 0 && p == DIR_ENTRY_E5) {
            p = DIR_ENTRY_ERASED;
        }
        if (shown(name, i) != upper(p)) {
            return false;
        }
    }
    return true;
}

bool name11_equal(const uint8_t a[11], const uint8_t b[11]) {
    for (int i = 0; i < 11; i++) {
        if (shown(a, i) != shown(b, i)) {
            return false;
        }
    }
    return true;
}
