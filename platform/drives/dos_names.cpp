// DOS file names and the aliases of host names that are no DOS names.
#include "drives/dos_names.h"

#include <cstring>

// Converts and compares names in three forms: host names, 8.3 text and the 11-byte form padded
// with blanks. Text goes through dos_name_to_fcb, and dos_fcb_match compares the result byte by
// byte with a pattern. A host name is first tried with host_name_is_dos_name; where that fails, or
// its result is taken, callers count k up through host_name_alias until a name is free. Nothing
// here keeps state, so keeping names unique is the caller's work.
bool dos_name_char(uint8_t c) {
    if (c >= 0x80) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the terminating zero of its string, so a zero byte is ruled out
    // separately.
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

namespace {

// Fills one part (name or extension) of the 11-byte form.
bool fill_part(const char* text, size_t length, bool wildcards, char* out, size_t width) {
    size_t used = 0;
    for (size_t i = 0; i < length; i++) {
        uint8_t c = static_cast<uint8_t>(text[i]);
        // Comes before the width test, so "ABCDEFGH*" is accepted although the '*' has nothing
        // left to fill.
        if (c == '*') {
            if (!wildcards) return false;
            while (used < width) out[used++] = '?';
            return true;  // DOS ignores what follows a '*' within its part
        }
        if (c == '?') {
            if (!wildcards) return false;
        } else if (!dos_name_char(c)) {
            return false;
        }
        if (used == width) return false;
        out[used++] = static_cast<char>(c);
    }
    return true;
}

}  // namespace

bool dos_name_to_fcb(const char* text, size_t length, bool wildcards, char fcb[11]) {
    std::memset(fcb, ' ', 11);
    if (length == 1 && text[0] == '.') {
        fcb[0] = '.';
        return true;
    }
    if (length == 2 && text[0] == '.' && text[1] == '.') {
        fcb[0] = fcb[1] = '.';
        return true;
    }
    const char* dot = static_cast<const char*>(std::memchr(text, '.', length));
    size_t name_length = dot ? static_cast<size_t>(dot - text) : length;
    // Refuses empty text and ".TXT" alike; "." and ".." were answered above because they would
    // fail here.
    if (name_length == 0) return false;
    if (!fill_part(text, name_length, wildcards, fcb, 8)) return false;
    if (dot) {
        const char* ext = dot + 1;
        size_t ext_length = length - name_length - 1;
        // fill_part stops at a '*', so without this test the second dot in "*.*.X" would go
        // unnoticed.
        if (std::memchr(ext, '.', ext_length)) return false;
        if (!fill_part(ext, ext_length, wildcards, fcb + 8, 3)) return false;
    }
    return true;
}

void dos_fcb_to_name(const char fcb[11], char name[13]) {
    size_t n = 0;
    for (size_t i = 0; i < 8 && fcb[i] != ' '; i++) name[n++] = fcb[i];
    if (fcb[8] != ' ') {
        name[n++] = '.';
        for (size_t i = 8; i < 11 && fcb[i] != ' '; i++) name[n++] = fcb[i];
    }
    name[n] = 0;
}

bool dos_fcb_match(const char pattern[11], const char fcb[11]) {
    for (size_t i = 0; i < 11; i++)
        if (pattern[i] != '?' && pattern[i] != fcb[i]) return false;
    return true;
}

namespace {

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool ascii_name_char(char c) {
    uint8_t u = static_cast<uint8_t>(upper_ascii(c));
    // Bytes from 80h up pass dos_name_char but are refused here, so a host name holding one gets
    // an alias.
    return u < 0x80 && dos_name_char(u);
}

}  // namespace

bool host_name_is_dos_name(const std::string& host, std::string* upper) {
    size_t dot = host.find('.');
    size_t name_length = dot == std::string::npos ? host.size() : dot;
    if (name_length < 1 || name_length > 8) return false;
    if (dot != std::string::npos) {
        size_t ext_length = host.size() - dot - 1;
        if (ext_length < 1 || ext_length > 3) return false;
    }
    std::string result;
    for (size_t i = 0; i < host.size(); i++) {
        if (i == dot) {
            result += '.';
            continue;
        }
        // A second dot fails here: "a.b.c" passes the length tests with "b.c" as its extension.
        if (!ascii_name_char(host[i])) return false;
        result += upper_ascii(host[i]);
    }
    *upper = result;
    return true;
}

std::string host_name_alias(const std::string& host, unsigned k) {
    // FNV-1a over the whole name, folded to 16 bits.
    uint32_t hash = 2166136261u;
    for (unsigned char c : host) {
        hash ^= c;
        hash *= 16777619u;
    }
    hash = (hash >> 16) ^ (hash & 0xFFFF);

    size_t last_dot = host.rfind('.');
    std::string base = last_dot == std::string::npos || last_dot == 0 ? host : host.substr(0, last_dot);
    std::string ext = last_dot == std::string::npos ? std::string() : host.substr(last_dot + 1);
    if (last_dot == 0) base.clear();  // ".profile": the part after the dot is the extension

    std::string tail = "0000~" + std::to_string(k);
    static const char HEX[] = "0123456789ABCDEF";
    for (int i = 0; i < 4; i++) tail[i] = HEX[(hash >> (12 - 4 * i)) & 0xF];
    // k = 1 leaves room for two characters of the name, 10 for one, 100 for none; from 1000 on the
    // tail alone is nine characters and no alias exists.
    if (tail.size() > 8) return std::string();
    size_t room = 8 - tail.size();
    if (room > 2) room = 2;

    std::string alias;
    for (char c : base) {
        if (alias.size() == room) break;
        if (ascii_name_char(c)) alias += upper_ascii(c);
    }
    alias += tail;
    std::string alias_ext;
    for (char c : ext) {
        if (alias_ext.size() == 3) break;
        if (ascii_name_char(c)) alias_ext += upper_ascii(c);
    }
    if (!alias_ext.empty()) alias += "." + alias_ext;
    return alias;
}
