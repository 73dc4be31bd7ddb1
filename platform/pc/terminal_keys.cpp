// Decoding the terminal's key bytes.
#include "pc/terminal_keys.h"

#include "platform/cp437.h"

namespace {

// BIOS scan codes of the main keys, by the ASCII character they give
// unshifted or shifted.
uint8_t scan_of_char(uint8_t c) {
    // The rows come in pairs, unshifted then shifted, and FIRST gives both the same first code, so
    // a character's place in its row is its distance from that code: 'e' and 'E' stand at 2 in
    // rows from 10h, giving 12h.
    static const char* const ROWS[] = {
        // scan codes 02h-0Dh
        "1234567890-=",
        "!@#$%^&*()_+",
        // 10h-1Bh
        "qwertyuiop[]",
        "QWERTYUIOP{}",
        // 1Eh-29h
        "asdfghjkl;'`",
        "ASDFGHJKL:\"~",
        // 2Ch-35h
        "zxcvbnm,./",
        "ZXCVBNM<>?",
    };
    static const uint8_t FIRST[] = {0x02, 0x02, 0x10, 0x10, 0x1E, 0x1E, 0x2C, 0x2C};
    for (int r = 0; r < 8; r++)
        for (int i = 0; ROWS[r][i]; i++)
            if (static_cast<uint8_t>(ROWS[r][i]) == c) return static_cast<uint8_t>(FIRST[r] + i);
    if (c == '\\' || c == '|') return 0x2B;
    if (c == ' ') return 0x39;
    return 0;
}

BiosKey extended(uint8_t scan) { return static_cast<BiosKey>(scan << 8); }

enum : int { MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4 };

// Named keys of the sequences.
enum class Named { None, Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, F1 };

// The DOS key of a named key with modifiers, or 0 when DOS 3 has none.
BiosKey named_key(Named key, int fn, int mods) {
    // Alt is tested before Ctrl and Ctrl before Shift, so with several held the first of these
    // decides; Shift changes only the function keys.
    bool alt = mods & MOD_ALT, ctrl = mods & MOD_CTRL;
    switch (key) {
        case Named::F1:
            if (fn < 1 || fn > 10) return 0;
            // Each modifier has its own run of ten codes: Alt-F3 is 68h + 2 = 6Ah, Ctrl-F3 60h,
            // Shift-F3 56h, F3 alone 3Dh.
            if (alt) return extended(static_cast<uint8_t>(0x68 + fn - 1));
            if (ctrl) return extended(static_cast<uint8_t>(0x5E + fn - 1));
            if (mods & MOD_SHIFT) return extended(static_cast<uint8_t>(0x54 + fn - 1));
            return extended(static_cast<uint8_t>(0x3B + fn - 1));
        case Named::Up:
            return alt || ctrl ? 0 : extended(0x48);
        case Named::Down:
            return alt || ctrl ? 0 : extended(0x50);
        case Named::Left:
            return alt ? 0 : extended(ctrl ? 0x73 : 0x4B);
        case Named::Right:
            return alt ? 0 : extended(ctrl ? 0x74 : 0x4D);
        case Named::Home:
            return alt ? 0 : extended(ctrl ? 0x77 : 0x47);
        case Named::End:
            return alt ? 0 : extended(ctrl ? 0x75 : 0x4F);
        case Named::PgUp:
            return alt ? 0 : extended(ctrl ? 0x84 : 0x49);
        case Named::PgDn:
            return alt ? 0 : extended(ctrl ? 0x76 : 0x51);
        case Named::Ins:
            return alt || ctrl ? 0 : extended(0x52);
        case Named::Del:
            return alt || ctrl ? 0 : extended(0x53);
        case Named::None:
            break;
    }
    return 0;
}

DecodedKey result(KeyStatus status, size_t used, BiosKey key = 0) {
    DecodedKey d{};
    d.status = status;
    d.used = used;
    d.key = key;
    return d;
}

// A key of 0 still consumes its bytes, so a sequence without a DOS key is removed whole and its
// tail is not read as typed characters.
DecodedKey key_or_skip(size_t used, BiosKey key) {
    return key ? result(KeyStatus::Key, used, key) : result(KeyStatus::Skip, used);
}

// Parameters of a sequence: up to 4 numbers separated by ';'; a missing one is -1.
struct Params {
    int value[4];
    int count;
    bool private_marker;
};

// "1;5" gives the values 1 and 5 with count 2, ";5" gives -1 and 5, and no bytes at all give count
// 0. Parsing ends at the fourth ';', before value[4] could be written.
Params parse_params(const uint8_t* p, size_t n) {
    Params out{{-1, -1, -1, -1}, 0, false};
    if (n > 0 && p[0] >= 0x3C && p[0] <= 0x3F) out.private_marker = true;
    int index = 0;
    bool any = false;
    for (size_t i = 0; i < n; i++) {
        if (p[i] == ';') {
            index++;
            any = true;
            if (index >= 4) break;
        } else if (p[i] >= '0' && p[i] <= '9') {
            any = true;
            int v = out.value[index] < 0 ? 0 : out.value[index];
            // No more digits are taken once the value reaches 10000, so it stays below 100000 and
            // a long run of digits cannot overflow.
            if (v < 10000) v = v * 10 + (p[i] - '0');
            out.value[index] = v;
        }
    }
    out.count = any ? index + 1 : 0;
    return out;
}

// The modifier bits of an xterm modifier parameter (2 = Shift ... 8).
int modifier_bits(int param) { return param >= 2 && param <= 16 ? (param - 1) & 7 : 0; }

// Keys of the "CSI n ~" family (and rxvt's ^ $ @ endings).
DecodedKey tilde_key(size_t used, int n, int mods) {
    switch (n) {
        case 1:
        case 7:
            return key_or_skip(used, named_key(Named::Home, 0, mods));
        case 2:
            return key_or_skip(used, named_key(Named::Ins, 0, mods));
        case 3:
            return key_or_skip(used, named_key(Named::Del, 0, mods));
        case 4:
        case 8:
            return key_or_skip(used, named_key(Named::End, 0, mods));
        case 5:
            return key_or_skip(used, named_key(Named::PgUp, 0, mods));
        case 6:
            return key_or_skip(used, named_key(Named::PgDn, 0, mods));
        default:
            break;
    }
    // The numbering has gaps, so each run has its own offset: 15 is F5 but 17 is F6, and 28 is
    // Shift-F5. Numbers outside the runs, such as 16 or 24, leave fn at 0.
    int fn = 0;
    if (n >= 11 && n <= 15)
        fn = n - 10;
    else if (n >= 17 && n <= 21)
        fn = n - 11;
    else if (n == 25 || n == 26)  // rxvt Shift-F3, Shift-F4
        fn = n - 22, mods |= MOD_SHIFT;
    else if (n == 28 || n == 29)
        fn = n - 23, mods |= MOD_SHIFT;
    else if (n >= 31 && n <= 34)
        fn = n - 24, mods |= MOD_SHIFT;
    return key_or_skip(used, fn ? named_key(Named::F1, fn, mods) : 0);
}

Named letter_key(uint8_t final) {
    switch (final) {
        case 'A':
            return Named::Up;
        case 'B':
            return Named::Down;
        case 'C':
            return Named::Right;
        case 'D':
            return Named::Left;
        case 'H':
            return Named::Home;
        case 'F':
            return Named::End;
        default:
            return Named::None;
    }
}

// Finds the end of the sequence first, past parameter and intermediate bytes, and only then reads
// its meaning. NeedMore reports 0 bytes used, so the caller must offer the same bytes again with
// more behind them.
DecodedKey decode_csi(const uint8_t* b, size_t n, bool timed_out, bool want_report) {
    // b[0] = ESC, b[1] = '['.  Linux console F1-F5: ESC [ [ A..E.
    if (n >= 3 && b[2] == '[') {
        if (n < 4) return timed_out ? result(KeyStatus::Skip, n) : result(KeyStatus::NeedMore, 0);
        if (b[3] >= 'A' && b[3] <= 'E') return key_or_skip(4, named_key(Named::F1, b[3] - 'A' + 1, 0));
        return result(KeyStatus::Skip, 4);
    }
    size_t i = 2;
    while (i < n && b[i] >= 0x30 && b[i] <= 0x3F) i++;
    size_t params_end = i;
    if (i < n && b[i] == '$') {
        // rxvt Shift forms end with '$'
    } else {
        while (i < n && b[i] >= 0x20 && b[i] <= 0x2F) i++;
    }
    if (i >= n) {
        // Past 32 bytes without a final byte the sequence is dropped, so endless input cannot keep
        // the decoder waiting.
        if (i > 32 || timed_out) return result(KeyStatus::Skip, n);
        return result(KeyStatus::NeedMore, 0);
    }
    uint8_t final = b[i];
    size_t used = i + 1;
    // The stray byte is left for the next call because it may begin a key of its own: in ESC [ 1
    // ESC [ A the first 3 bytes go and Up follows.
    if (!(final >= 0x40 && final <= 0x7E) && final != '$')
        return result(KeyStatus::Skip, i);                                      // malformed: drop up to the stray byte
    if (params_end != i && final != '$') return result(KeyStatus::Skip, used);  // intermediates: no key of ours
    Params p = parse_params(b + 2, params_end - 2);
    if (p.private_marker) return result(KeyStatus::Skip, used);

    // Must come before the function keys: ESC [ 1 ; 5 R is row 1, column 5 when a report is wanted
    // and Ctrl-F3 otherwise.
    if (final == 'R' && want_report && p.count == 2 && p.value[0] >= 1 && p.value[1] >= 1) {
        DecodedKey d = result(KeyStatus::CursorReport, used);
        d.row = p.value[0];
        d.col = p.value[1];
        return d;
    }
    switch (final) {
        case '~':
            // ESC [ 5 ; 5 ~ is PgUp with modifier 5, which is bit value 4 or Ctrl, so 8400h;
            // without a second number the -1 there gives no modifiers.
            return tilde_key(used, p.value[0], modifier_bits(p.value[1]));
        case '^':
            return tilde_key(used, p.value[0], MOD_CTRL);
        case '$':
            return tilde_key(used, p.value[0], MOD_SHIFT);
        case '@':
            return tilde_key(used, p.value[0], MOD_CTRL | MOD_SHIFT);
        case 'Z':
            return result(KeyStatus::Key, used, extended(0x0F));
        case 'P':
        case 'Q':
        case 'R':
        case 'S': {
            // A single parameter is taken as the modifier itself, and with none the -1 in value[0]
            // means no modifiers.
            int mods = modifier_bits(p.count >= 2 ? p.value[1] : p.value[0]);
            return key_or_skip(used, named_key(Named::F1, final - 'P' + 1, mods));
        }
        case 'a':
        case 'b':
        case 'c':
        case 'd':  // rxvt Shift-arrows
            // Arrows have no shifted code in named_key, so these end as the plain arrows: 'a'
            // gives 4800h.
            return key_or_skip(used, named_key(letter_key(static_cast<uint8_t>(final - 'a' + 'A')), 0, MOD_SHIFT));
        default:
            break;
    }
    Named named = letter_key(final);
    if (named == Named::None) return result(KeyStatus::Skip, used);
    int mods = modifier_bits(p.count >= 2 ? p.value[1] : p.value[0]);
    return key_or_skip(used, named_key(named, 0, mods));
}

BiosKey keypad_key(uint8_t final) {
    static const char KEYPAD[] = "pqrstuvwxy";  // 0 .. 9
    // Indexed alongside KEYPAD: 'p' is at 0, so scan code 52h and the character '0' make 5230h.
    static const uint8_t DIGIT_SCAN[] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    for (int i = 0; i < 10; i++)
        if (KEYPAD[i] == final) return static_cast<BiosKey>(DIGIT_SCAN[i] << 8 | ('0' + i));
    switch (final) {
        case 'M':
            return 0x1C0D;
        case 'j':
            return 0x372A;
        case 'k':
            return 0x4E2B;
        case 'm':
            return 0x4A2D;
        case 'n':
            return 0x532E;
        case 'o':
            return 0x352F;
        default:
            return 0;
    }
}

// ESC O is both the start of a sequence and Alt-Shift-O, and only the timeout tells them apart.
// Parameters may stand before the final letter: ESC O 5 D is Ctrl-Left, 7300h.
DecodedKey decode_ss3(const uint8_t* b, size_t n, bool timed_out) {
    size_t i = 2;
    while (i < n && ((b[i] >= '0' && b[i] <= '9') || b[i] == ';')) i++;
    if (i >= n) {
        if (n == 2 && timed_out)  // "ESC O" alone: Alt-Shift-O
            return result(KeyStatus::Key, 2, extended(0x18));
        if (i > 16 || timed_out) return result(KeyStatus::Skip, n);
        return result(KeyStatus::NeedMore, 0);
    }
    uint8_t final = b[i];
    size_t used = i + 1;
    Params p = parse_params(b + 2, i - 2);
    int mods = modifier_bits(p.count >= 2 ? p.value[1] : p.value[0]);
    if (final >= 'P' && final <= 'S') return key_or_skip(used, named_key(Named::F1, final - 'P' + 1, mods));
    if (final >= 'a' && final <= 'd')  // rxvt Ctrl-arrows
        return key_or_skip(used, named_key(letter_key(static_cast<uint8_t>(final - 'a' + 'A')), 0, MOD_CTRL));
    Named named = letter_key(final);
    if (named != Named::None) return key_or_skip(used, named_key(named, 0, mods));
    if (final < 0x20 || final > 0x7E) return result(KeyStatus::Skip, i);
    return key_or_skip(used, keypad_key(final));
}

// Esc followed by a printable character: the Alt key.
BiosKey alt_key(uint8_t c) {
    // Alt gives one code for both cases: 'a' and 'A' both become 1E00h.
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return extended(scan_of_char(c));
    // The top row counts on from 78h: '9' is 80h, and '0', '-' and '=' follow it.
    if (c >= '1' && c <= '9') return extended(static_cast<uint8_t>(0x78 + c - '1'));
    if (c == '0') return extended(0x81);
    if (c == '-') return extended(0x82);
    if (c == '=') return extended(0x83);
    return 0;
}

// Leads C0h, C1h and above F4h, and stray continuation bytes, are dropped one at a time, since no
// valid character starts with them.
DecodedKey decode_utf8(const uint8_t* b, size_t n, bool timed_out) {
    uint8_t lead = b[0];
    size_t length;
    uint32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, cp = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, cp = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, cp = lead & 0x07;
    else
        return result(KeyStatus::Skip, 1);
    for (size_t i = 1; i < length; i++) {
        if (i >= n) return timed_out ? result(KeyStatus::Skip, n) : result(KeyStatus::NeedMore, 0);
        // Only the bytes before the mismatch are dropped, so an Esc or letter that cut the
        // character short is still decoded.
        if ((b[i] & 0xC0) != 0x80) return result(KeyStatus::Skip, i);
        cp = cp << 6 | (b[i] & 0x3F);
    }
    int byte = cp437_from_unicode(cp);
    // The key has scan code 0 and the code page 437 byte as its character: C3h A9h is U+00E9, byte
    // 82h, key 0082h.
    return byte < 0 ? result(KeyStatus::Skip, length) : result(KeyStatus::Key, length, static_cast<BiosKey>(byte));
}

}  // namespace

BiosKey bios_key_of_byte(uint8_t byte) {
    // These bytes are settled before the letter rule below, which would make 09h Ctrl-I (1709h)
    // where Tab must give 0F09h.
    switch (byte) {
        case 0x00:
            return 0x0300;
        case 0x08:
            return 0x0E7F;  // the terminal's 08h is Ctrl-Backspace
        case 0x09:
            return 0x0F09;
        case 0x0A:
            return 0x240A;
        case 0x0D:
            return 0x1C0D;
        case 0x1B:
            return 0x011B;
        case 0x1C:
            return 0x2B1C;
        case 0x1D:
            return 0x1B1D;
        case 0x1E:
            return 0x071E;
        case 0x1F:
            return 0x0C1F;
        case 0x7F:
            return 0x0E08;  // the terminal's 7Fh is Backspace
        default:
            break;
    }
    if (byte >= 0x01 && byte <= 0x1A)
        return static_cast<BiosKey>(scan_of_char(static_cast<uint8_t>('A' + byte - 1)) << 8 | byte);
    if (byte >= 0x20 && byte <= 0x7E) return static_cast<BiosKey>(scan_of_char(byte) << 8 | byte);
    return 0;
}

// Looks at the first byte, and after an Esc at the second, to choose a decoder. Apart from
// NeedMore, each result uses at least one byte, so a caller that drops `used` bytes and calls
// again moves on.
DecodedKey decode_key(const uint8_t* b, size_t n, bool timed_out, bool want_report) {
    if (n == 0) return result(KeyStatus::NeedMore, 0);
    if (b[0] == 0x1B) {
        if (n == 1) return timed_out ? result(KeyStatus::Key, 1, 0x011B) : result(KeyStatus::NeedMore, 0);
        if (b[1] == '[') return decode_csi(b, n, timed_out, want_report);
        if (b[1] == 'O') return decode_ss3(b, n, timed_out);
        if (b[1] >= 0x20 && b[1] <= 0x7E) return key_or_skip(2, alt_key(b[1]));
        if (b[1] == 0x7F) return result(KeyStatus::Skip, 2);  // Alt-Backspace: not in DOS 3
        // Only the Esc is used: ESC ESC [ A gives Esc and then Up.
        return result(KeyStatus::Key, 1, 0x011B);             // Esc, then the next key
    }
    if (b[0] >= 0x80) return decode_utf8(b, n, timed_out);
    return key_or_skip(1, bios_key_of_byte(b[0]));
}
