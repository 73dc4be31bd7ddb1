// Printing a show model in the text form.
#include <cstring>
#include <map>

#include "platform/little_endian.h"
#include "action_names.h"
#include "macro_lines.h"
#include "plane_pack.h"
#include "show_text.h"
#include "text_codec.h"

namespace {

// Writes one keyword line. Besides the plain byte fields, this is the fallback form when a
// structured line can't carry every byte.
std::string hex_line(const char* keyword, const uint8_t* bytes, size_t count) {
    return std::string(keyword) + " " + hex_text(bytes, count) + "\n";
}

// Strips the spaces out of hex_text's result so the digits form one word, which lets them follow
// "data=" or "0x" inside a line whose fields are parted by spaces.
std::string hex_run(const uint8_t* bytes, size_t count) {
    std::string s = hex_text(bytes, count);
    std::string out;
    for (char c : s)
        if (c != ' ') out += c;
    return out;
}

bool all_zero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// A byte as a quoted character when it prints plainly, else its number.
std::string byte_word(uint8_t b) {
    // Quotes and '{' are kept out of the quoted form although they print: 0x41 gives 'A', but 0x27
    // gives 0x27. Space fails the b > 32 test and has its own case below.
    if (b > 32 && b < 127 && b != '\'' && b != '"' && b != '{') return std::string("'") + char(b) + "'";
    if (b == ' ') return "' '";
    return "0x" + hex_run(&b, 1);
}

// Both predicates are passed to glyph_text, so they share one signature even where position and
// count go unused.
bool escape_in_text(uint8_t b, size_t, size_t) { return b < 0x20 || b == '"' || b == '\''; }
// A zero must stay distinct from a blank, and a space in the last cell would be invisible at the
// end of the line. Here count is the row's length after chars_grid has cut its trailing zeros, so
// "A" followed by a space escapes that space.
bool escape_in_row(uint8_t b, size_t i, size_t count) { return b == 0 || (b == ' ' && i + 1 == count); }

std::string quoted(const uint8_t* bytes, size_t count) {
    return "\"" + glyph_text(bytes, count, escape_in_text) + "\"";
}

// The trigger kind decides how the key byte reads: a class name for 11, a decimal number for 9, a
// key event name for 1 to 3, and a character for the rest. A key event without a name falls back
// to its number.
std::string key_word(uint8_t kind, uint8_t key) {
    if (key == 0) return "any";
    if (kind == 11) return name_of(CLASS_NAMES, 5, key);
    if (kind == 9) return std::to_string(key);
    uint8_t type = kind == 1 ? 2 : (kind == 2 || kind == 3) ? 1 : 0;
    if (type == 0) return byte_word(key);
    std::string name = key_event_name(type, key);
    return name.empty() ? std::to_string(key) : name;
}

// Values from 6 up are slides counted from 1, so 6 prints as slide:1 and 10 as slide:5. The values
// 1, 4 and 5 have no word and stay plain numbers.
std::string target_word(uint16_t v) {
    if (v == 0) return "end";
    if (v == 2) return "next";
    if (v == 3) return "prev";
    if (v >= 6) return "slide:" + std::to_string(v - 5);
    return std::to_string(v);
}

// Bytes 0-1 hold the target, 2 a raw byte, 3 the trigger, 4 its key, 5-6 the tone, 7 the action, 8
// the timer, 9 the chain and 10-13 data. Trigger, action and target are always written; the others
// appear only when nonzero, so a missing word stands for zero.
std::string action_line(const Record14& r) {
    std::string s = "action on=" + name_of(TRIGGER_NAMES, 12, r[3]);
    if (r[4] != 0) s += ":" + key_word(r[3], r[4]);
    s += " do=" + name_of(ACTION_NAMES, 10, r[7]);
    s += " to=" + target_word(get_le16(&r[0]));
    // The named tones need a zero second byte: 254 with 0 is "low", while 254 with 1 stays numeric
    // as 254:1.
    if (r[5] != 0 || r[6] != 0) {
        if (r[6] == 0 && r[5] == 254)
            s += " tone=low";
        else if (r[6] == 0 && r[5] == 255)
            s += " tone=error";
        else
            s += " tone=" + std::to_string(r[5]) + ":" + std::to_string(r[6]);
    }
    if (r[8]) s += " timer=" + std::to_string(r[8]);
    if (r[9]) s += " chain=" + byte_word(r[9]);
    if (r[2]) s += " byte2=" + std::to_string(r[2]);
    if (!all_zero(&r[10], 4)) s += " data=" + hex_run(&r[10], 4);
    return s + "\n";
}

std::string item_line(const Record14& r) {
    uint16_t kind = get_le16(&r[0]);
    // The two offsets are signed bytes, so 0xFF prints as -1.
    auto offset = [](uint8_t b) { return std::to_string(static_cast<int8_t>(b)); };
    std::string s = "item ";
    if (kind == 2)
        s += "own";
    else if (kind == 3)
        s += "typein";
    else if (kind == 4)
        s += "placeholder";
    else if (kind >= 6)
        s += "slide " + std::to_string(kind - 5);
    else
        s += "kind " + std::to_string(kind);
    // Only kind 2 may leave the offsets out, and only when both are zero; other kinds print them
    // even as "0 0".
    if (kind != 2 || r[2] || r[3]) s += " " + offset(r[2]) + " " + offset(r[3]);
    if (!all_zero(&r[4], 10)) s += " data=" + hex_run(&r[4], 10);
    return s + "\n";
}

// Bytes 0-1 are the flag, 2-3 the cursor shape, 4-5 the two cursor numbers and 6-13 data. When the
// words can't express the bytes, the whole record goes out as raw hex and the partly built line is
// dropped.
std::string properties_line(const Record14& p) {
    uint16_t flag = get_le16(&p[0]);
    std::string data = all_zero(&p[6], 8) ? "" : " data=" + hex_run(&p[6], 8);
    if (flag == 0) {
        // "no-cursor" has no room for shape or position, so any nonzero byte there forces the raw
        // form.
        if (p[2] || p[3] || p[4] || p[5]) return hex_line("properties", p.data(), 14);
        return "no-cursor" + data + "\n";
    }
    std::string s = "cursor " + std::to_string(p[4]) + " " + std::to_string(p[5]);
    // A zero in byte 2 makes byte 3 an explicit shape. Otherwise byte 2 is a standard number, with
    // 1 left unsaid, and byte 3 must be zero.
    if (p[2] == 0)
        s += " shape=0x" + hex_run(&p[3], 1);
    else if (p[3] != 0)
        return hex_line("properties", p.data(), 14);
    else if (p[2] != 1)
        s += " standard=" + std::to_string(p[2]);
    // The word "cursor" alone implies flag 1, so only other values are written.
    if (flag != 1) s += " flag=" + std::to_string(flag);
    return s + data + "\n";
}

std::string chars_grid(const Bytes& stream) {
    uint8_t plane[2000];
    unpack_stream(stream, plane);
    // The grid is used only if packing the unpacked plane gives back the identical stream. A
    // stream packed in some other way would lose its exact bytes, so it is printed raw.
    if (pack_plane(plane) != stream) return hex_line("packed-chars", stream.data(), stream.size());
    std::string s = "chars\n";
    // Zero rows at the bottom and zero cells at the right are dropped; zeros further in are kept
    // as escapes. An empty row above a used one still prints as a lone "|", which holds its place.
    int rows = 25;
    while (rows > 0 && all_zero(plane + (rows - 1) * 80, 80)) --rows;
    for (int r = 0; r < rows; ++r) {
        int n = 80;
        while (n > 0 && plane[r * 80 + n - 1] == 0) --n;
        s += "|" + glyph_text(plane + r * 80, static_cast<size_t>(n), escape_in_row) + "\n";
    }
    return s;
}

std::string attrs_grid(const Bytes& stream) {
    uint8_t plane[2000];
    unpack_stream(stream, plane);
    if (pack_plane(plane) != stream) return hex_line("packed-attrs", stream.data(), stream.size());
    // Leaves out '=', which separates key from value in the legend, as well as quotes, backslash,
    // braces and '|'.
    static const char KEYS[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&()*+,-./:;<>?@[]^_`~";
    // With no transparent cell, the commonest attribute is the base and
    // shows as a blank.
    int counts[256] = {};
    for (uint8_t a : plane) counts[a]++;
    uint8_t base = 0;
    // Any zero cell keeps 0 as the base. Otherwise the strict comparison gives a tie to the lowest
    // attribute value.
    if (counts[0] == 0)
        for (int a = 1; a < 256; ++a)
            if (counts[a] > counts[base]) base = static_cast<uint8_t>(a);
    std::map<uint8_t, char> keys;
    for (uint8_t a : plane)
        if (a != base && !keys.count(a)) {
            // sizeof counts the terminating null, so this stops once every key is handed out.
            // There are 87 keys; an 88th non-base value sends the stream to the raw form.
            if (keys.size() + 1 >= sizeof KEYS) return hex_line("packed-attrs", stream.data(), stream.size());
            // The right side is evaluated before keys[a] inserts its entry (guaranteed since
            // C++17), so the first value gets 'a' and not 'b'.
            keys[a] = KEYS[keys.size()];
        }
    std::string s = base ? "attrs 0x" + hex_run(&base, 1) + "\n" : "attrs\n";
    if (!keys.empty()) {
        s += "legend";
        // The map is ordered by attribute value, while keys were given out by first appearance, so
        // the letters may be out of order here.
        for (auto& [a, k] : keys) s += std::string(" ") + k + "=" + hex_run(&a, 1);
        s += "\n";
    }
    int rows = 25;
    auto row_plain = [&](int r) {
        for (int c = 0; c < 80; ++c)
            if (plane[r * 80 + c] != base) return false;
        return true;
    };
    while (rows > 0 && row_plain(rows - 1)) --rows;
    for (int r = 0; r < rows; ++r) {
        int n = 80;
        while (n > 0 && plane[r * 80 + n - 1] == base) --n;
        std::string row;
        // Every non-base value got a key in the loop above, so this lookup never inserts an entry.
        for (int c = 0; c < n; ++c) row += plane[r * 80 + c] != base ? keys[plane[r * 80 + c]] : ' ';
        s += "|" + row + "\n";
    }
    return s;
}

void chain_line(std::string* s, const char* keyword, const Bytes& data) {
    *s += hex_line(keyword, data.data(), data.size());
}

}  // namespace

// Many fields are written only when they differ from what the rest of the model implies, such as a
// slide count equal to the number of slides. A new field needs the same care: print it whenever
// its value could not be inferred from its absence.
std::string print_show_text(const ShowModel& show) {
    std::string s = "# MORVIX show in text form (showc)\n";
    const uint8_t* st = show.settings.data();
    if (std::memcmp(show.signature.data(), "Type D", 6) != 0)
        s += "signature " + quoted(show.signature.data(), 6) + "\n";
    // An absent count is written as 0, even when there are no slides.
    if (!show.slide_count || *show.slide_count != show.slides.size())
        s += "slide-count " + std::to_string(show.slide_count ? *show.slide_count : 0) + "\n";
    s += "current " + std::to_string(get_le16(st)) + "\n";
    if (show.first_copy && *show.first_copy != get_le16(st))
        s += "first-copy " + std::to_string(*show.first_copy) + "\n";
    s += "idle " + std::to_string(get_le16(st + 44)) + "\n";
    s += "draw-items " + std::to_string(get_le16(st + 46)) + "\n";
    s += "fill-char " + byte_word(st[48]) + "\n";
    s += "fill-attribute 0x" + hex_run(st + 50, 1) + "\n";
    s += "footer-attribute 0x" + hex_run(st + 56, 1) + "\n";
    s += "box-attribute 0x" + hex_run(st + 58, 1) + "\n";
    s += "typein-length " + std::to_string(get_le16(st + 88)) + "\n";
    // Every other byte of the settings block, as it stands.
    // A run never covers a field written above: read back after it, its
    // zero would overwrite that field.
    uint8_t rest[100];
    bool named[100] = {};
    std::memcpy(rest, st, 100);
    // Two-byte fields claim both offsets. A field given its own line above must be listed here
    // too, or its bytes would be printed a second time in a settings run.
    for (int at : {0, 1, 44, 45, 46, 47, 48, 50, 56, 58, 88, 89}) rest[at] = 0, named[at] = true;
    for (int i = 0; i < 100;) {
        if (rest[i] == 0) {
            ++i;
            continue;
        }
        // A run carries on over a single zero if a nonzero, unnamed byte follows; two zeros end
        // it. Bytes 5 0 7 0 0 from offset 60 give "settings 60" with the three bytes 5 0 7. Named
        // bytes were zeroed, so rest[i] is unnamed and j always moves forward.
        int j = i;
        while (j < 100 && !named[j] && (rest[j] != 0 || (j + 1 < 100 && !named[j + 1] && rest[j + 1] != 0))) ++j;
        s += "settings " + std::to_string(i) + " " + hex_text(rest + i, static_cast<size_t>(j - i)) + "\n";
        i = j;
    }
    // Trailing spaces are cut from the 80 characters; byte 80 lies past the text and gets its own
    // line when nonzero.
    int typein_end = 80;
    while (typein_end > 0 && show.typein[typein_end - 1] == ' ') --typein_end;
    s += "typein " + quoted(show.typein.data(), static_cast<size_t>(typein_end)) + "\n";
    if (show.typein[80] != 0) s += "typein-end " + std::to_string(show.typein[80]) + "\n";
    if (!all_zero(show.columns.data(), 80)) s += hex_line("authoring-columns", show.columns.data(), 80);
    if (!all_zero(show.rows.data(), 25)) s += hex_line("authoring-rows", show.rows.data(), 25);
    if (!all_zero(show.name.data(), 16)) s += hex_line("authoring-name", show.name.data(), 16);
    if (!all_zero(show.bytes7.data(), 7)) s += hex_line("authoring-bytes", show.bytes7.data(), 7);
    uint16_t count = show.attribute_count ? *show.attribute_count : 0;
    if (count != show.named_attributes.size()) s += "attribute-count " + std::to_string(count) + "\n";
    // With a zero or absent count no records are printed, even if the model holds some; the
    // attribute-count line then notes the mismatch.
    if (count != 0)
        for (const Record14& r : show.named_attributes) {
            // Only a fully plain name has its trailing spaces cut; any other prints all 12 bytes.
            bool plain = true;
            for (int i = 0; i < 12; ++i)
                if (r[i] < 0x20 || r[i] > 0x7E || r[i] == '"' || r[i] == '{') plain = false;
            int n = 12;
            while (n > 0 && r[n - 1] == ' ') --n;
            if (plain)
                s += "named-attribute " + quoted(r.data(), static_cast<size_t>(n)) + " " + std::to_string(r[12]) +
                     " 0x" + hex_run(&r[13], 1) + "\n";
            else
                s += "named-attribute " + quoted(r.data(), 12) + " " + std::to_string(r[12]) + " 0x" +
                     hex_run(&r[13], 1) + "\n";
        }
    if (show.flag_a) s += "flag-a " + std::to_string(show.flag_a) + "\n";
    if (show.chain_a) chain_line(&s, "chain-a", *show.chain_a);
    if (show.flag_b) s += "flag-b " + std::to_string(show.flag_b) + "\n";
    if (show.chain_b) chain_line(&s, "chain-b", *show.chain_b);
    if (show.flag_c) s += "flag-c " + std::to_string(show.flag_c) + "\n";
    if (show.flag_c)
        for (const AuthoringRecord& a : show.c_records) {
            // Works on a copy, since the model is const and its link bytes must stay intact.
            Record16 r = a.record;
            std::memset(&r[10], 0, 6);  // the flags and the link come from the chains and the list
            s += hex_line("c-record", r.data(), 16);
            if (a.chain10) chain_line(&s, "c-chain10", *a.chain10);
            if (a.chain12) chain_line(&s, "c-chain12", *a.chain12);
        }
    if (show.words[0] || show.words[1])
        s += "authoring-words " + std::to_string(show.words[0]) + " " + std::to_string(show.words[1]) + "\n";
    if (!show.trailing.empty()) s += hex_line("trailing", show.trailing.data(), show.trailing.size());

    for (size_t i = 0; i < show.slides.size(); ++i) {
        const SlideModel& sl = show.slides[i];
        s += "\nslide\n";
        if (sl.number != i + 1) s += "number " + std::to_string(sl.number) + "\n";
        // Flag bits: 0 own actions, 1 seek-a, 2 clear-typein, 3-12 the timer (up to 1023), 13-15
        // authoring flags. Flags of 0x29 mean own actions and a timer of 5.
        uint16_t timer = (sl.flags >> 3) & 0x3FF;
        if (timer) s += "timer " + std::to_string(timer) + "\n";
        // Bit 0 normally follows from whether the slide has actions, so it is spelled out only
        // when the two disagree.
        if (((sl.flags & 1) != 0) != sl.has_actions)
            s += std::string("own-actions ") + (sl.flags & 1 ? "yes" : "no") + "\n";
        if (sl.flags & 2) s += "seek-a\n";
        if (sl.flags & 4) s += "clear-typein\n";
        if (sl.flags >> 13) s += "authoring-flags " + std::to_string(sl.flags >> 13) + "\n";
        if (sl.authoring) s += hex_line("authoring-record", sl.authoring->data(), 16);
        if (sl.characters) s += chars_grid(*sl.characters);
        if (sl.attributes) s += attrs_grid(*sl.attributes);
        if (sl.has_items) {
            // The first record holds the slide's properties, so items start at index 1. An empty
            // list is printed from an all-zero record, giving "no-cursor", which still shows that
            // the slide has an item list.
            s += properties_line(sl.items.empty() ? Record14{} : sl.items[0]);
            for (size_t k = 1; k < sl.items.size(); ++k) s += item_line(sl.items[k]);
        }
        for (const Record14& r : sl.actions) s += action_line(r);
    }
    // The heading is printed even with no actions under it, so an empty global list differs from
    // none.
    if (show.has_global) {
        s += "\nglobal\n";
        for (const Record14& r : show.global_actions) s += action_line(r);
    }
    for (int i = 0; i < 10; ++i) {
        // Skipped macros leave gaps, which is why each heading carries its index.
        if (macro_is_default(show.macros[i])) continue;
        s += "\nmacro " + std::to_string(i) + "\n" + macro_lines(show.macros[i]);
    }
    return s;
}
