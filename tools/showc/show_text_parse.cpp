// Reading the text form of a show into a model.
#include <cstring>
#include <map>

#include "platform/little_endian.h"
#include "action_names.h"
#include "macro_lines.h"
#include "plane_pack.h"
#include "show_text.h"
#include "text_codec.h"

namespace {

// Which statements a line may hold: line() dispatches on the block opened last, and words a block
// does not know fall back to the top-level ones.
enum class Block { Top, Slide, Global, Macro };
// Which plane the next `|` row is drawn into; None refuses rows.
enum class Grid { None, Chars, Attrs };

// Numbers are range-checked as they are read; a word field keeps the low 16 bits.
void set_word(uint8_t* p, long v) { put_le16(p, static_cast<uint16_t>(v)); }

// One slide while its text is read. Drawn planes stay unpacked, and choices stay apart from their
// defaults, until finish() knows the whole block and fills in the SlideModel.
struct SlideDraft {
    SlideModel slide;
    bool number_given = false;
    // Without an own-actions line the flag follows from whether the slide has actions, so "given"
    // and the value are kept apart.
    bool own_actions_given = false;
    bool own_actions = false;
    bool properties_given = false;
    Record14 properties{};
    // Kept apart from the properties, which finish() must put first whatever the order of the
    // lines.
    std::vector<Record14> items;
    uint8_t chars[2000];
    uint8_t attrs[2000];
    bool chars_drawn = false, attrs_drawn = false;
    // Rows drawn so far, which is also the index of the next row.
    int chars_rows = 0, attrs_rows = 0;
    // The key is the glyph's UTF-8 bytes packed into one number, which legend() and grid_row()
    // must build the same way.
    std::map<uint32_t, uint8_t> legend;  // glyph code point -> attribute
};

// Reads the text one line at a time into `show`. Slides and macro steps are gathered in drafts,
// since their final form depends on lines that may come later, and finish() moves them over; other
// statements write straight into the model. Methods return false once `error` is filled, and their
// callers pass the failure up.
struct Parser {
    ShowModel* show = nullptr;
    TextError* error = nullptr;
    std::string why;  // what a piece of the text form said was wrong
    int line_number = 0;
    Block block = Block::Top;
    Grid grid = Grid::None;
    std::vector<SlideDraft> drafts;
    int macro = -1;
    // One per slot, so a `macro` block opened twice goes on with the same steps.
    MacroDraft macro_drafts[10];
    bool typein_given = false;

    bool fail(const std::string& reason) {
        error->line = line_number > 0 ? line_number : 1;
        error->message = reason;
        return false;
    }

    bool number(const std::string& w, long min, long max, long* out) {
        if (parse_number(w, min, max, out)) return true;
        return fail("expected a number from " + std::to_string(min) + " to " + std::to_string(max) + ": " + w);
    }

    // A byte given as a number or a quoted character.
    bool byte_value(const std::string& w, uint8_t* out) {
        // The quote decides the form: a quoted '7' gives the character's code 55, a bare 7 gives
        // 7.
        if (!w.empty() && (w[0] == '\'' || w[0] == '"')) {
            std::vector<uint8_t> b;
            if (!unquote(w, &b, &why)) return fail(why);
            if (b.size() != 1) return fail("expected one quoted character: " + w);
            *out = b[0];
            return true;
        }
        long n;
        if (!number(w, 0, 255, &n)) return false;
        *out = static_cast<uint8_t>(n);
        return true;
    }

    // Reads hex from word `from` on; blanks between the words do not count. With `exact` at 0 no
    // particular length is demanded.
    bool hex_words(const std::vector<std::string>& w, size_t from, Bytes* out, size_t exact = 0) {
        std::string joined;
        for (size_t i = from; i < w.size(); ++i) joined += w[i] + " ";
        std::string squeezed;
        for (char c : joined)
            if (c != ' ') squeezed += c;
        if (!parse_hex(squeezed, out)) return fail("expected hexadecimal bytes");
        if (exact && out->size() != exact) return fail("expected " + std::to_string(exact) + " bytes");
        return true;
    }

    template <size_t N> bool hex_array(const std::vector<std::string>& w, std::array<uint8_t, N>* out) {
        Bytes b;
        if (!hex_words(w, 1, &b)) return false;
        // Shorter data is allowed and the rest becomes zero: 3 bytes for the 16-byte name leave 13
        // zeros. The check comes before the fill, so a refused line leaves the array alone.
        if (b.size() > N) return fail("at most " + std::to_string(N) + " bytes");
        out->fill(0);
        if (!b.empty()) std::memcpy(out->data(), b.data(), b.size());
        return true;
    }

    bool args(const std::vector<std::string>& w, size_t n) {
        // The keyword itself is w[0], hence n + 1.
        if (w.size() == n + 1) return true;
        return fail(w[0] + " takes " + std::to_string(n) + (n == 1 ? " value" : " values"));
    }

    // The slide being read is the last one. The list must not be empty, which holds for the
    // callers because they run in a Slide block and opening one adds a draft.
    SlideDraft& draft() { return drafts.back(); }

    // ---- grids ----
    bool grid_row(const std::string& row) {
        if (block != Block::Slide || grid == Grid::None) return fail("a screen row outside chars or attrs");
        SlideDraft& d = draft();
        // A reference, so the increment at the end moves the draft's own row count.
        int& rows = grid == Grid::Chars ? d.chars_rows : d.attrs_rows;
        if (rows >= 25) return fail("a screen has 25 rows");
        // Planes hold 80 cells a row without gaps: row 2 starts at byte 160.
        uint8_t* plane = (grid == Grid::Chars ? d.chars : d.attrs) + rows * 80;
        if (grid == Grid::Chars) {
            Bytes b;
            if (!parse_glyphs(row, &b, &why)) return fail(why);
            if (b.size() > 80) return fail("a row holds 80 cells");
            // A short row leaves the cells to its right as they were, which is zero after `slide`.
            if (!b.empty()) std::memcpy(plane, b.data(), b.size());
        } else {
            // `at` counts bytes and `cell` counts glyphs, as a glyph may take up to four bytes.
            size_t at = 0;
            int cell = 0;
            while (at < row.size()) {
                uint32_t cp = static_cast<uint8_t>(row[at]);
                // The lead byte gives the glyph's length: C3h masked with E0h is C0h, so two
                // bytes.
                size_t len = cp < 0x80 ? 1 : (cp & 0xE0) == 0xC0 ? 2 : (cp & 0xF0) == 0xE0 ? 3 : 4;
                std::string key = row.substr(at, len);
                at += len;
                if (cell >= 80) return fail("a row holds 80 cells");
                // A blank keeps the base attribute that `attrs` filled the plane with.
                if (key != " ") {
                    uint32_t code = 0;
                    for (unsigned char c : key) code = code << 8 | c;
                    auto it = d.legend.find(code);
                    // The lookup happens as the row is read, so a legend line must stand before
                    // the rows that use it.
                    if (it == d.legend.end()) return fail("\"" + key + "\" is not in the legend");
                    plane[cell] = it->second;
                }
                ++cell;
            }
        }
        ++rows;
        return true;
    }

    bool legend(const std::vector<std::string>& w) {
        if (block != Block::Slide || grid != Grid::Attrs) return fail("legend belongs after attrs");
        for (size_t i = 1; i < w.size(); ++i) {
            // The last equals sign splits the entry, so the sign can itself be a key: in ==1F the
            // key is = and the value is 1Fh.
            size_t eq = w[i].rfind('=');
            if (eq == std::string::npos || eq == 0) return fail("legend entries are KEY=HH: " + w[i]);
            std::string key = w[i].substr(0, eq);
            Bytes b;
            if (!parse_hex(w[i].substr(eq + 1), &b) || b.size() != 1) return fail("legend value: " + w[i]);
            uint32_t code = 0;
            // Bytes are shifted in from first to last: C3h A9h becomes C3A9h.
            for (unsigned char c : key) code = code << 8 | c;
            if (key == " " || key == "|") return fail("blank and | cannot be legend keys");
            // A key given again takes the new value for the rows that follow.
            draft().legend[code] = b[0];
        }
        return true;
    }

    // ---- actions and items ----
    bool action(const std::vector<std::string>& w, std::vector<Record14>* list) {
        // Layout of the record: 0-1 target word, 2 byte2, 3 trigger, 4 its key, 5-6 tone, 7 action
        // code, 8 timer, 9 chain, 10-13 data. Fields that are not named stay zero.
        Record14 r{};
        bool have_on = false, have_do = false;
        for (size_t i = 1; i < w.size(); ++i) {
            // Split at the first sign, so a value may hold further ones, such as a quoted =.
            size_t eq = w[i].find('=');
            if (eq == std::string::npos) return fail("action fields are NAME=VALUE: " + w[i]);
            std::string name = w[i].substr(0, eq), value = w[i].substr(eq + 1);
            if (name == "on") {
                size_t colon = value.find(':');
                std::string kind = value.substr(0, colon);
                if (!lookup_name(TRIGGER_NAMES, 12, kind, &r[3])) return fail("unknown trigger: " + kind);
                // No key and `any` both store 0.
                r[4] = 0;
                if (colon != std::string::npos) {
                    std::string key = value.substr(colon + 1);
                    uint8_t type, v;
                    // The key is tried as `any`, then for trigger 11 as a class name, then as a
                    // key name, of which the value is kept and the type dropped, and last as a
                    // plain byte. The order settles which meaning a word with several of them
                    // gets.
                    if (key == "any")
                        r[4] = 0;
                    else if (r[3] == 11 && lookup_name(CLASS_NAMES, 5, key, &v))
                        r[4] = v;
                    else if (key_event(key, &type, &v))
                        r[4] = v;
                    else if (!byte_value(key, &r[4]))
                        return false;
                }
                have_on = true;
            } else if (name == "do") {
                if (!lookup_name(ACTION_NAMES, 10, value, &r[7])) return fail("unknown action: " + value);
                have_do = true;
            } else if (name == "to") {
                // Named targets are small codes, and slide N is stored as N + 5: slide:1 gives 6,
                // and the limit of 65530 gives 65535, the largest number a word holds. A bare
                // number is stored as it is.
                long n = 0;
                if (value == "end")
                    n = 0;
                else if (value == "next")
                    n = 2;
                else if (value == "prev")
                    n = 3;
                else if (value.rfind("slide:", 0) == 0) {
                    if (!number(value.substr(6), 1, 65530, &n)) return false;
                    n += 5;
                } else if (!number(value, 0, 65535, &n)) {
                    return false;
                }
                set_word(&r[0], n);
            } else if (name == "tone") {
                // 254 and 255 in the first byte mark the two named tones, so a note written as
                // 254:0 gives the same bytes as `low`.
                if (value == "none")
                    r[5] = 0, r[6] = 0;
                else if (value == "low")
                    r[5] = 254, r[6] = 0;
                else if (value == "error")
                    r[5] = 255, r[6] = 0;
                else {
                    size_t colon = value.find(':');
                    long d, n;
                    if (colon == std::string::npos) return fail("a note is tone=TICKS:NOTE");
                    if (!number(value.substr(0, colon), 0, 255, &d) || !number(value.substr(colon + 1), 0, 255, &n))
                        return false;
                    r[5] = static_cast<uint8_t>(d);
                    r[6] = static_cast<uint8_t>(n);
                }
            } else if (name == "timer") {
                if (!byte_value(value, &r[8])) return false;
            } else if (name == "chain") {
                if (!byte_value(value, &r[9])) return false;
            } else if (name == "byte2") {
                if (!byte_value(value, &r[2])) return false;
            } else if (name == "data") {
                Bytes b;
                // Four bytes are left in the record after the chain byte, so other lengths are
                // refused before the copy.
                if (!parse_hex(value, &b) || b.size() != 4) return fail("an action's data is 4 bytes");
                std::memcpy(&r[10], b.data(), 4);
            } else {
                return fail("unknown action field: " + name);
            }
        }
        // Presence is tracked apart from the record, since a code given as the number 0 looks like
        // an unset byte.
        if (!have_on || !have_do) return fail("an action needs on= and do=");
        list->push_back(r);
        return true;
    }

    bool signed_byte(const std::string& w, uint8_t* out) {
        long n;
        // Negative numbers wrap to two's complement, so -1 and 255 both store FFh.
        if (!number(w, -128, 255, &n)) return false;
        *out = static_cast<uint8_t>(n);
        return true;
    }

    bool item(const std::vector<std::string>& w) {
        Record14 r{};
        // Index of the next unread word; the kinds that take a number move it past that number.
        size_t at = 2;
        if (w.size() < 2) return fail("item needs a kind");
        const std::string& kind = w[1];
        // Slides are numbered as in action targets, N + 5, while `kind` takes the stored word as
        // it is: `slide 1` and `kind 6` give the same word.
        long k = 0;
        if (kind == "own")
            k = 2;
        else if (kind == "typein")
            k = 3;
        else if (kind == "placeholder")
            k = 4;
        else if (kind == "slide" || kind == "kind") {
            if (w.size() < 3) return fail("item " + kind + " needs a number");
            if (!number(w[2], kind == "slide" ? 1 : 0, kind == "slide" ? 65530 : 65535, &k)) return false;
            if (kind == "slide") k += 5;
            at = 3;
        } else {
            return fail("unknown item kind: " + kind);
        }
        set_word(&r[0], k);
        // The slide's own screen needs no row and column (they are 0 then).
        if (k != 2 || (w.size() > at && w[at].find('=') == std::string::npos)) {
            // Both words must exist before they are indexed below; a field such as data= in the
            // row's place is refused here.
            if (w.size() < at + 2 || w[at].find('=') != std::string::npos) return fail("item needs a row and a column");
            if (!signed_byte(w[at], &r[2]) || !signed_byte(w[at + 1], &r[3])) return false;
            at += 2;
        }
        for (; at < w.size(); ++at) {
            if (w[at].rfind("data=", 0) != 0) return fail("unknown item field: " + w[at]);
            Bytes b;
            if (!parse_hex(w[at].substr(5), &b) || b.size() != 10) return fail("an item's data is 10 bytes");
            std::memcpy(&r[4], b.data(), 10);
        }
        draft().items.push_back(r);
        return true;
    }

    bool cursor(const std::vector<std::string>& w) {
        SlideDraft& d = draft();
        d.properties_given = true;
        // Starts from zero, so this line replaces an earlier cursor or properties line entirely.
        d.properties.fill(0);
        // This form leaves the first word 0, where a cursor line stores 1 or its flag= value.
        if (w[0] == "no-cursor") {
            for (size_t i = 1; i < w.size(); ++i) {
                Bytes b;
                if (w[i].rfind("data=", 0) != 0 || !parse_hex(w[i].substr(5), &b) || b.size() != 8)
                    return fail("no-cursor takes only data= (8 bytes)");
                std::memcpy(&d.properties[6], b.data(), 8);
            }
            return true;
        }
        if (w.size() < 3) return fail("cursor needs a row and a column");
        set_word(&d.properties[0], 1);
        // A default that the fields below may change; they apply from left to right, so standard=
        // after shape= sets this byte again.
        d.properties[2] = 1;
        if (!byte_value(w[1], &d.properties[4]) || !byte_value(w[2], &d.properties[5])) return false;
        for (size_t i = 3; i < w.size(); ++i) {
            Bytes b;
            if (w[i].rfind("shape=", 0) == 0) {
                d.properties[2] = 0;
                if (!byte_value(w[i].substr(6), &d.properties[3])) return false;
            } else if (w[i].rfind("flag=", 0) == 0) {
                long n;
                // Zero is refused because the no-cursor form has 0 in this word.
                if (!number(w[i].substr(5), 1, 65535, &n)) return false;
                set_word(&d.properties[0], n);
            } else if (w[i].rfind("standard=", 0) == 0) {
                if (!byte_value(w[i].substr(9), &d.properties[2])) return false;
            } else if (w[i].rfind("data=", 0) == 0 && parse_hex(w[i].substr(5), &b) && b.size() == 8) {
                std::memcpy(&d.properties[6], b.data(), 8);
            } else {
                return fail("unknown cursor field: " + w[i]);
            }
        }
        return true;
    }

    // ---- lines ----
    bool top_line(const std::vector<std::string>& w) {
        const std::string& k = w[0];
        long n;
        uint8_t* s = show->settings.data();
        // Both helpers write into the 100-byte settings block at a fixed offset; words go in low
        // byte first.
        auto setting_word = [&](int offset) {
            if (!args(w, 1) || !number(w[1], 0, 65535, &n)) return false;
            set_word(s + offset, n);
            return true;
        };
        auto setting_byte = [&](int offset) {
            if (!args(w, 1)) return false;
            return byte_value(w[1], s + offset);
        };
        if (k == "signature") {
            Bytes b;
            if (!args(w, 1)) return fail("signature takes a quoted text of 6");
            if (!unquote(w[1], &b, &why)) return fail(why);
            if (b.size() != 6) return fail("a signature is 6 characters");
            std::memcpy(show->signature.data(), b.data(), 6);
        } else if (k == "slide-count") {
            if (!args(w, 1) || !number(w[1], 0, 65535, &n)) return false;
            show->slide_count = static_cast<uint16_t>(n);
        } else if (k == "first-copy") {
            if (!args(w, 1) || !number(w[1], 0, 65535, &n)) return false;
            show->first_copy = static_cast<uint16_t>(n);
        } else if (k == "current") {
            // This is the word write_show repeats ahead of the settings when no first-copy was
            // given.
            return setting_word(0);
        } else if (k == "idle") {
            return setting_word(44);
        } else if (k == "draw-items") {
            return setting_word(46);
        } else if (k == "fill-char") {
            return setting_byte(48);
        } else if (k == "fill-attribute") {
            return setting_byte(50);
        } else if (k == "footer-attribute") {
            return setting_byte(56);
        } else if (k == "box-attribute") {
            return setting_byte(58);
        } else if (k == "typein-length") {
            return setting_word(88);
        } else if (k == "settings") {
            Bytes b;
            if (w.size() < 3 || !number(w[1], 0, 99, &n) || !hex_words(w, 2, &b)) return fail("settings OFFSET HEX");
            // Offset and length together must stay inside the block: at 98 there is room for 2
            // bytes. Settings are written in text order, so a later line wins where two overlap.
            if (n + b.size() > 100) return fail("the settings block is 100 bytes");
            if (!b.empty()) std::memcpy(s + n, b.data(), b.size());
        } else if (k == "typein") {
            Bytes b;
            if (!args(w, 1)) return fail("typein takes a quoted text");
            if (!unquote(w[1], &b, &why)) return fail(why);
            if (b.size() > 80) return fail("the type-in line holds 80 characters");
            // Blanked first so that a shorter text leaves nothing of an earlier one; byte 80 is
            // left to typein-end.
            std::memset(show->typein.data(), ' ', 80);
            if (!b.empty()) std::memcpy(show->typein.data(), b.data(), b.size());
        } else if (k == "typein-end") {
            if (!args(w, 1)) return false;
            return byte_value(w[1], &show->typein[80]);
        } else if (k == "authoring-columns") {
            return hex_array(w, &show->columns);
        } else if (k == "authoring-rows") {
            return hex_array(w, &show->rows);
        } else if (k == "authoring-name") {
            return hex_array(w, &show->name);
        } else if (k == "authoring-bytes") {
            return hex_array(w, &show->bytes7);
        } else if (k == "attribute-count") {
            if (!args(w, 1) || !number(w[1], 0, 65535, &n)) return false;
            show->attribute_count = static_cast<uint16_t>(n);
        } else if (k == "named-attribute") {
            Bytes name;
            Record14 r{};
            if (w.size() != 4) return fail("named-attribute \"NAME\" BYTE ATTRIBUTE (a name of at most 12)");
            if (!unquote(w[1], &name, &why)) return fail(why);
            if (name.size() > 12) return fail("named-attribute \"NAME\" BYTE ATTRIBUTE (a name of at most 12)");
            // The name is padded with blanks to 12 bytes; bytes 12 and 13 take the two values.
            std::memset(r.data(), ' ', 12);
            if (!name.empty()) std::memcpy(r.data(), name.data(), name.size());
            if (!byte_value(w[2], &r[12]) || !byte_value(w[3], &r[13])) return false;
            show->named_attributes.push_back(r);
        } else if (k == "flag-a" || k == "flag-b" || k == "flag-c") {
            if (!args(w, 1) || !number(w[1], 0, 65535, &n)) return false;
            (k == "flag-a" ? show->flag_a : k == "flag-b" ? show->flag_b : show->flag_c) = static_cast<uint16_t>(n);
        } else if (k == "chain-a" || k == "chain-b") {
            Bytes b;
            if (!hex_words(w, 1, &b)) return false;
            (k == "chain-a" ? show->chain_a : show->chain_b) = b;
        } else if (k == "c-record") {
            Bytes b;
            // The text must give the full 16 bytes, but write_show replaces the words at 10, 12
            // and 14 by what the chains and the record's place in the list call for.
            if (!hex_words(w, 1, &b, 16)) return false;
            AuthoringRecord a;
            std::memcpy(a.record.data(), b.data(), 16);
            show->c_records.push_back(a);
        } else if (k == "c-chain10" || k == "c-chain12") {
            Bytes b;
            // The chain goes to the record read last, so there has to be one.
            if (show->c_records.empty()) return fail(k + " follows a c-record");
            if (!hex_words(w, 1, &b)) return false;
            (k == "c-chain10" ? show->c_records.back().chain10 : show->c_records.back().chain12) = b;
        } else if (k == "authoring-words") {
            long a, b;
            if (!args(w, 2) || !number(w[1], 0, 65535, &a) || !number(w[2], 0, 65535, &b)) return false;
            show->words[0] = static_cast<uint16_t>(a);
            show->words[1] = static_cast<uint16_t>(b);
        } else if (k == "trailing") {
            return hex_words(w, 1, &show->trailing);
        } else {
            // The other blocks hand on the words they do not know, so their unknown statements are
            // reported here too.
            return fail("unknown word: " + k);
        }
        return true;
    }

    bool slide_line(const std::vector<std::string>& w) {
        SlideDraft& d = draft();
        const std::string& k = w[0];
        long n;
        // Any statement that gets here ends the drawing, so rows must follow chars or attrs with
        // nothing but legend, blank or comment lines between.
        grid = Grid::None;
        if (k == "number") {
            if (!args(w, 1) || !number(w[1], 0, 65535, &n)) return false;
            d.slide.number = static_cast<uint16_t>(n);
            d.number_given = true;
        } else if (k == "timer") {
            if (!args(w, 1) || !number(w[1], 0, 1023, &n)) return false;
            // The timer fills bits 3 to 12 and leaves the rest: 1FF8h masks these ten bits, 5 is
            // stored as 28h, and the limit of 1023 fills them exactly.
            d.slide.flags = static_cast<uint16_t>((d.slide.flags & ~0x1FF8) | n << 3);
        } else if (k == "own-actions") {
            if (!args(w, 1) || (w[1] != "yes" && w[1] != "no")) return fail("own-actions yes|no");
            // Merged into bit 0 by finish(), because action lines may still come.
            d.own_actions_given = true;
            d.own_actions = w[1] == "yes";
        } else if (k == "seek-a") {
            d.slide.flags |= 0x0002;
        } else if (k == "clear-typein") {
            d.slide.flags |= 0x0004;
        } else if (k == "authoring-flags") {
            if (!args(w, 1) || !number(w[1], 0, 7, &n)) return false;
            // These are the three top bits: 7 becomes E000h, and 1FFFh keeps the bits below.
            d.slide.flags = static_cast<uint16_t>((d.slide.flags & 0x1FFF) | n << 13);
        } else if (k == "authoring-record") {
            Bytes b;
            if (!hex_words(w, 1, &b, 16)) return false;
            d.slide.authoring.emplace();
            std::memcpy(d.slide.authoring->data(), b.data(), 16);
        } else if (k == "chars") {
            if (!args(w, 0)) return false;
            d.chars_drawn = true;
            grid = Grid::Chars;
        } else if (k == "attrs") {
            uint8_t base = 0;
            if (w.size() > 2 || (w.size() == 2 && !byte_value(w[1], &base))) return fail("attrs [BASE]");
            d.attrs_drawn = true;
            // The whole plane takes the base, so blank cells and rows left undrawn have it.
            std::memset(d.attrs, base, sizeof d.attrs);
            grid = Grid::Attrs;
        } else if (k == "packed-chars" || k == "packed-attrs") {
            // A stream given ready-packed is taken as it is and filled with zeros to whole 14-byte
            // cells; a plane drawn in the same slide replaces it in finish().
            Bytes b;
            if (!hex_words(w, 1, &b)) return false;
            while (b.size() % 14) b.push_back(0);
            (k == "packed-chars" ? d.slide.characters : d.slide.attributes) = b;
        } else if (k == "cursor" || k == "no-cursor") {
            return cursor(w);
        } else if (k == "properties") {
            Bytes b;
            if (!hex_words(w, 1, &b, 14)) return false;
            d.properties_given = true;
            std::memcpy(d.properties.data(), b.data(), 14);
        } else if (k == "item") {
            return item(w);
        } else if (k == "action") {
            // Makes own actions the default for this slide, unless an own-actions line says
            // otherwise.
            d.slide.has_actions = true;
            return action(w, &d.slide.actions);
        } else {
            return top_line(w);
        }
        return true;
    }

    bool macro_line(const std::vector<std::string>& w) {
        // What is not a macro line is tried as a top-level statement; an empty `why` means that
        // the line was read.
        if (!read_macro_line(w, &show->macros[macro], &macro_drafts[macro], " takes 1 value", &why)) return top_line(w);
        return why.empty() || fail(why);
    }

    bool line(const std::string& raw) {
        std::string text = raw;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos) return true;
        // Rows are taken before the line is split into words, because their blanks are cells;
        // everything after the bar belongs to the row.
        if (text[start] == '|') return grid_row(text.substr(start + 1));
        if (text[start] == '#') return true;
        std::vector<std::string> w;
        if (!split_words(text, &w, &why)) return fail(why);
        // Handled ahead of slide_line(), which would switch the grid off before the rows that
        // follow the legend.
        if (w[0] == "legend") return legend(w);
        if (w[0] == "slide" && w.size() == 1) {
            block = Block::Slide;
            grid = Grid::None;
            drafts.emplace_back();
            // Zero is what cells hold that no row reaches; `attrs` fills its plane again with its
            // base.
            std::memset(draft().chars, 0, 2000);
            std::memset(draft().attrs, 0, 2000);
            return true;
        }
        if (w[0] == "global" && w.size() == 1) {
            block = Block::Global;
            // Set by the heading, so an empty block still makes write_show store an action list,
            // of one zero record.
            show->has_global = true;
            return true;
        }
        if (w[0] == "macro") {
            long n;
            if (!args(w, 1) || !number(w[1], 0, 9, &n)) return fail("macro takes a slot number from 0 to 9");
            block = Block::Macro;
            macro = static_cast<int>(n);
            return true;
        }
        switch (block) {
            case Block::Top:
                return top_line(w);
            case Block::Slide:
                return slide_line(w);
            case Block::Global:
                // Actions are the one statement particular to this block; anything else is read as
                // top level.
                if (w[0] == "action") return action(w, &show->global_actions);
                return top_line(w);
            case Block::Macro:
                return macro_line(w);
        }
        return true;
    }

    void finish() {
        for (size_t i = 0; i < drafts.size(); ++i) {
            SlideDraft& d = drafts[i];
            SlideModel s = d.slide;
            // The number defaults to the position counted from 1, so the first slide gets 1.
            if (!d.number_given) s.number = static_cast<uint16_t>(i + 1);
            bool own = d.own_actions_given ? d.own_actions : s.has_actions;
            // Bit 0 is set or cleared either way, since an own-actions line may ask for it without
            // actions or deny it with them.
            s.flags = static_cast<uint16_t>(own ? s.flags | 1 : s.flags & ~1);
            if (d.chars_drawn) s.characters = pack_plane(d.chars);
            if (d.attrs_drawn) s.attributes = pack_plane(d.attrs);
            if (d.properties_given || !d.items.empty()) {
                s.has_items = true;
                s.items.clear();
                // The properties lead the list even if no line gave them: two items alone make
                // three records, the first of them zero.
                s.items.push_back(d.properties);
                s.items.insert(s.items.end(), d.items.begin(), d.items.end());
            }
            show->slides.push_back(s);
        }
        // Slots without a steps line pass through unchanged.
        for (int i = 0; i < 10; ++i) finish_macro(macro_drafts[i], &show->macros[i]);
    }
};

}  // namespace

bool parse_show_text(const std::string& text, ShowModel* show, TextError* error) {
    *show = default_show();
    // The 80 text cells start blank, and the byte after them starts at 0.
    std::memset(show->typein.data(), ' ', 80);
    show->typein[80] = 0;
    // The display's own defaults: blanks in light grey, boxes the same, the
    // fatal footer inverse.
    show->settings[48] = ' ';
    show->settings[50] = 0x07;
    show->settings[56] = 0x70;
    show->settings[58] = 0x07;
    Parser p;
    p.show = show;
    p.error = error;
    if (!parse_lines(text, p)) return false;
    // What the whole text lacks is reported at its end.
    if (p.drafts.empty()) return p.fail("a show needs at least one slide");
    p.finish();
    // Checked after the last line because flag-c may stand before or after its records. read_show
    // takes at least one record when the flag is set.
    if (show->flag_c != 0 && show->c_records.empty()) return p.fail("flag-c is set but no c-record follows");
    return true;
}
