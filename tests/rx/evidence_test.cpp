// What a cluster's first and last bytes say about a file's type, and the
// long name of an erased entry found in the entries before it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content_evidence.h"
#include "long_name.h"

namespace {

// Checks two sets of calls on small byte buffers made in memory. The content tests pad a file's
// opening bytes to a cluster-like block, or give a bare tail, and compare the verdict with a
// table. The long-name tests build a directory of 32-byte slots with Entries, erase it, and let
// find_long_name search backwards from the short entry's slot. The LongName it fills then goes to
// long_name_text for display or to revive_long_name, which writes into the same slots, so the
// search has to come first.
std::vector<uint8_t> bytes_of(const std::string& text, size_t pad = 64, uint8_t fill = 'x') {
    std::vector<uint8_t> out(text.begin(), text.end());
    out.resize(text.size() + pad, fill);
    return out;
}

// Extensions are three bytes padded with blanks, as in a directory entry. A type with a known
// signature gets no credit for other content: GIF89a under JPG gives EVIDENCE_NONE, while the two
// bytes 01h 02h under BIN already give EVIDENCE_CONTENT.
TEST(ContentEvidence, TheFirstBytesFitTheType) {
    struct Case {
        const char* extension;
        std::string start;
        uint8_t evidence;
    };
    // Built by count, because a literal would end at its first zero byte. The table rows with
    // embedded zeros pass an explicit length for the same reason.
    const std::string zeros(8, '\0');
    // clang-format off
    const Case cases[] = {
        {"JPG", "\xFF\xD8\xFF\xE0", EVIDENCE_SIGNATURE}, {"JPG", "GIF89a", EVIDENCE_NONE},
        {"JPE", "\xFF\xD8\xFF\xE1", EVIDENCE_SIGNATURE}, {"PNG", "\x89PNG\r\n\x1A\n", EVIDENCE_SIGNATURE},
        {"GIF", "GIF87a", EVIDENCE_SIGNATURE},           {"BMP", "BM", EVIDENCE_SIGNATURE},
        {"TIF", std::string("MM\0*", 4), EVIDENCE_SIGNATURE}, {"PDF", "%PDF-1.7", EVIDENCE_SIGNATURE},
        {"ZIP", "PK\3\4", EVIDENCE_SIGNATURE},           {"DOC", "PK\3\4", EVIDENCE_SIGNATURE},
        {"DOC", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", EVIDENCE_SIGNATURE},
        {"XLS", "%PDF-", EVIDENCE_NONE},                 {"RAR", "Rar!\x1A\x07\x01", EVIDENCE_SIGNATURE},
        {"7Z ", "7z\xBC\xAF\x27\x1C", EVIDENCE_SIGNATURE}, {"GZ ", "\x1F\x8B\x08", EVIDENCE_SIGNATURE},
        {"MP3", "ID3", EVIDENCE_SIGNATURE},              {"MP3", "\xFF\xFB\x90", EVIDENCE_SIGNATURE},
        {"MP3", "\xFF\xFB\xF0", EVIDENCE_NONE},  {"MP3", "\xFF\xE9\x90", EVIDENCE_NONE},  // reserved rate, layer
        {"CR2", std::string("II*\0", 4), EVIDENCE_SIGNATURE}, {"NEF", std::string("MM\0*", 4), EVIDENCE_SIGNATURE},
        {"HEI", std::string("\0\0\0\x18" "ftypheic", 12), EVIDENCE_SIGNATURE}, {"JFI", "\xFF\xD8\xFF", EVIDENCE_SIGNATURE},
        {"WEB", "RIFF\1\2\3\4WEBP", EVIDENCE_SIGNATURE}, {"WEB", "\x1A\x45\xDF\xA3", EVIDENCE_SIGNATURE},
        {"MKV", "RIFF", EVIDENCE_NONE},             {"OGG", "OggS", EVIDENCE_SIGNATURE},
        {"WAV", "RIFF\1\2\3\4WAVE", EVIDENCE_SIGNATURE}, {"WAV", "RIFF\1\2\3\4AVI ", EVIDENCE_NONE},
        {"AVI", "RIFF\1\2\3\4AVI ", EVIDENCE_SIGNATURE}, {"MP4", std::string("\0\0\0\x18" "ftyp", 8), EVIDENCE_SIGNATURE},
        {"MOV", "ftypqt  ", EVIDENCE_NONE},              {"EXE", "MZ", EVIDENCE_SIGNATURE},
        {"TXT", "Dear reader,\r\n\tthanks", EVIDENCE_TEXT}, {"CSV", "a,b\x01", EVIDENCE_NONE},
        {"HTM", "<html>", EVIDENCE_TEXT},                {"BIN", "\x01\x02", EVIDENCE_CONTENT},
        {"DAT", zeros, EVIDENCE_NONE},                   {"JPG", zeros, EVIDENCE_NONE},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The all-zero rows need zero padding too, or the filler itself would count as content.
        // Elsewhere the filler is a printable letter, so it cannot spoil a text verdict.
        std::vector<uint8_t> b = bytes_of(c.start, 64, c.start == zeros ? 0 : 'x');
        // The file size of 1000 is larger than any of these buffers, so here the buffer's length
        // is the limit and the padding counts as the file's own.
        EXPECT_EQ(content_evidence(reinterpret_cast<const uint8_t*>(c.extension), b.data(),
                                   static_cast<uint32_t>(b.size()), 1000),
                  c.evidence)
            << c.extension << " " << c.start;
    }
}

TEST(ContentEvidence, OnlyTheFilesOwnBytesCount) {
    // A 3-byte text file in a cluster whose slack holds anything; a file whose own bytes are zeros.
    std::vector<uint8_t> b = bytes_of("abc", 60, 0x01);
    EXPECT_EQ(content_evidence(reinterpret_cast<const uint8_t*>("TXT"), b.data(), 63, 3), EVIDENCE_TEXT);
    // With a size of 5, two of the 01h bytes after "abc" belong to the file, and those are not
    // text.
    EXPECT_EQ(content_evidence(reinterpret_cast<const uint8_t*>("TXT"), b.data(), 63, 5), EVIDENCE_NONE);
    std::vector<uint8_t> z(64, 0);
    // The only nonzero byte lies at 40, past the 32 bytes of the file in the first check; with
    // size 0 no byte belongs to the file at all.
    z[40] = 1;
    EXPECT_EQ(content_evidence(reinterpret_cast<const uint8_t*>("BIN"), z.data(), 64, 32), EVIDENCE_NONE);
    EXPECT_EQ(content_evidence(reinterpret_cast<const uint8_t*>("BIN"), z.data(), 64, 0), EVIDENCE_NONE);
}

// The mark has to close the tail: one byte after FFh D9h makes the JPG fail, whereas a PDF may
// have a line end after its mark. The ZIP row is an end record of 4 + 18 = 22 bytes with an empty
// comment.
TEST(ContentEvidence, EndMarks) {
    struct Case {
        const char* extension;
        std::string tail;
        bool fits;
    };
    // clang-format off
    const Case cases[] = {
        {"JPG", "xxxx\xFF\xD9", true},    {"JPG", "\xFF\xD9x", false},
        {"PNG", std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12), true}, {"PNG", "IEND", false},
        {"GIF", "xx;", true},             {"PDF", "xx\n%%EOF\r\n", true}, {"PDF", "xx%EOF", false},
        {"ZIP", std::string("PK\5\6", 4) + std::string(18, '\0'), true},
        {"DOC", std::string("PK\5\6", 4) + std::string(18, '\0'), false},  // the compound file has no mark
        {"BIN", "\xFF\xD9", false},       {"TXT", "end", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        const uint8_t* ext = reinterpret_cast<const uint8_t*>(c.extension);
        EXPECT_EQ(end_fits(ext, reinterpret_cast<const uint8_t*>(c.tail.data()), static_cast<uint32_t>(c.tail.size())),
                  c.fits)
            << c.extension;
    }
}

// A directory of entries in memory: long-name parts written as a file system writes them.
struct Entries {
    // Eight zeroed slots. at() does not check its index, so slots must stay within 0 to 7 and a
    // name needs as many slots before its short entry as it has parts.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(32 * 8, 0);
    uint8_t* at(int i) { return bytes.data() + 32 * i; }

    void short_entry(int i, const char* name11) {
        std::memcpy(at(i), name11, 11);
        at(i)[11] = 0x20;
    }
    // Part `ordinal` (1 first) of `name` at slot i, for the short name of slot `short_slot`.
    void part(int i, const std::u16string& name, int ordinal, bool last, const uint8_t* name11) {
        // Where the 13 UTF-16 units of a part lie. The gaps leave out bytes 11 to 13 (attribute,
        // type, checksum) and the cluster word at 26, which stays zero.
        static const int offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        uint8_t* p = at(i);
        std::memset(p, 0, 32);
        // Bit 40h marks the part with the end of the name, which comes first in the directory:
        // part 2 of 2 starts with 42h.
        p[0] = static_cast<uint8_t>(ordinal | (last ? 0x40 : 0));
        p[11] = 0x0F;
        p[13] = short_name_checksum(name11);
        for (int u = 0; u < 13; ++u) {
            size_t k = static_cast<size_t>(ordinal - 1) * 13 + u;
            // One zero unit ends the name and FFFFh fills the rest. For the 17 units of "Holiday
            // photo.jpg", part 2 holds units 13 to 16, the zero at 17 and padding from 18 to 25. A
            // name of exactly 13 units gets neither.
            uint16_t unit = k < name.size() ? name[k] : k == name.size() ? 0x0000 : 0xFFFF;
            p[offsets[u]] = static_cast<uint8_t>(unit);
            p[offsets[u] + 1] = static_cast<uint8_t>(unit >> 8);
        }
    }
    // The long name `name` in the parts before slot `short_slot`, all erased as a deleter leaves them.
    void erased_file(int short_slot, const std::u16string& name, const char* name11) {
        short_entry(short_slot, name11);
        // Rounds up: 17 units give 29 / 13 = 2 parts, 13 units give 25 / 13 = 1.
        int parts = static_cast<int>((name.size() + 12) / 13);
        for (int k = 1; k <= parts; ++k)
            part(short_slot - k, name, k, k == parts, reinterpret_cast<const uint8_t*>(name11));
        // Must follow the writing of the parts, since E5h replaces their ordinals and end flag. It
        // also takes the short name's first character, but the checksums were computed from the
        // whole name and still cover it.
        for (int k = 0; k <= parts; ++k) at(short_slot - k)[0] = 0xE5;
    }
};

std::string text_of(const LongName& name) {
    char out[300];
    long_name_text(name, out, sizeof out);
    return out;
}

TEST(LongName, AWholeRunGivesTheNameAndTheFirstCharacter) {
    Entries d;
    d.erased_file(4, u"Holiday photo.jpg", "HOLIDA~1JPG");
    LongName name;
    find_long_name(d.bytes.data(), 4, &name);
    EXPECT_EQ(name.parts, 2);
    // The short entry now starts with E5h, so this letter cannot be read from it directly.
    EXPECT_EQ(name.first, 'H');
    EXPECT_EQ(text_of(name), "Holiday photo.jpg");
    // Puts the ordinals back: slot 3, next to the short entry, becomes part 1, and slot 2 becomes
    // part 2 with the end flag.
    revive_long_name(d.bytes.data(), 4, name);
    EXPECT_EQ(d.at(2)[0], 0x42);
    EXPECT_EQ(d.at(3)[0], 0x01);
    EXPECT_EQ(d.at(4)[0], 0xE5);  // the short entry is the restoration's

    // A name that fills its top part exactly ends in the short name's extension ...
    Entries full;
    // These 13 units leave no room for a terminator, so the part alone cannot show that the name
    // ends here. The extension decides: "txt" agrees with TXT here, but not with DOC below.
    full.erased_file(3, u"Exactly13.txt", "EXACTL~1TXT");
    find_long_name(full.bytes.data(), 3, &name);
    EXPECT_EQ(name.parts, 1);
    EXPECT_EQ(text_of(name), "Exactly13.txt");
    // ... or it may have lost its top part to a later entry.
    Entries cut;
    cut.erased_file(3, u"Exactly13.txt", "EXACTL~1DOC");
    // The variable still holds the one-part result from before, so this also shows that a failed
    // search sets parts to 0.
    find_long_name(cut.bytes.data(), 3, &name);
    EXPECT_EQ(name.parts, 0);
}

// Each spoil changes an otherwise good two-part run, with part 1 in slot 3 and part 2 in slot 2.
// One bad part rejects the whole run: no shorter name is returned, even where the other part is
// intact.
TEST(LongName, RunsThatDoNotCheckOut) {
    struct Spoil {
        const char* what;
        void (*apply)(Entries*);
    };
    const Spoil spoils[] = {
        {"a live part", [](Entries* d) { d->at(3)[0] = 0x01; }},
        {"another checksum", [](Entries* d) { d->at(2)[13] ^= 1; }},
        {"a cluster word", [](Entries* d) { d->at(3)[26] = 1; }},
        {"a part that is not full",
         [](Entries* d) {
             // Bytes 30 and 31 are the part's thirteenth unit. A zero there would end the name in
             // part 1 although part 2 follows.
             d->at(3)[30] = 0;
             d->at(3)[31] = 0;
         }},
        {"padding that is not FFFFh", [](Entries* d) { d->at(2)[30] = 'x'; }},
        {"a character no long name holds", [](Entries* d) { d->at(3)[1] = '*'; }},
        {"a checksum of a lower-case first character",
         [](Entries* d) {
             // Both parts get the same checksum, so they agree with each other; what fails is the
             // first character it implies, as a short name holds no lower-case letters.
             uint8_t form[11];
             std::memcpy(form, "hOLIDA~1JPG", 11);
             d->at(2)[13] = d->at(3)[13] = short_name_checksum(form);
         }},
    };
    for (const Spoil& s : spoils) {
        Entries d;
        d.erased_file(4, u"Holiday photo.jpg", "HOLIDA~1JPG");
        s.apply(&d);
        LongName name;
        find_long_name(d.bytes.data(), 4, &name);
        EXPECT_EQ(name.parts, 0) << s.what;
    }
    LongName name;
    Entries d;
    find_long_name(d.bytes.data(), 0, &name);  // the first entry has nothing before it
    EXPECT_EQ(name.parts, 0);
}

TEST(LongName, ShownInTheRoomThereIs) {
    Entries d;
    d.erased_file(4, u"A very long name of a photo.jpeg", "AVERYL~1JPE");
    LongName name;
    find_long_name(d.bytes.data(), 4, &name);
    ASSERT_EQ(name.parts, 3);
    // Room for 15 characters and the terminator: 12 of the name, then three dots.
    char out[16];
    long_name_text(name, out, sizeof out);
    EXPECT_STREQ(out, "A very long ...");
    Entries e;
    // Ten units, so one part with a terminator. The accented letter has a code page 437 byte, 82h;
    // the other non-ASCII character has none.
    e.erased_file(4, u"Caf\u00e9 \u65e5.txt", "CAF_~1  TXT");
    find_long_name(e.bytes.data(), 4, &name);
    ASSERT_EQ(name.parts, 1);
    EXPECT_EQ(text_of(name), "Caf\x82 _.txt");  // code page 437, '_' where it has no glyph
}

}  // namespace
