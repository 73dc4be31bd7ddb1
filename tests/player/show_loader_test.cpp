// Reading show files into the pool: every section, the references, the
// first slide, and bad input of every kind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "show_loader.h"
#include "show_records.h"
#include "show_file_io.h"
#include "show_text.h"

// A code in a failed check reads as its number.
void PrintTo(FileError code, std::ostream* out) { *out << "FileError " << file_error_value(code); }

namespace {

// An input file held in memory, handed out in refills of a chosen size so that a test can place
// refill boundaries or a failure where it wants them.
struct MemorySource {
    Bytes bytes;
    size_t at = 0;
    uint16_t chunk = 4000;              // at most this much per refill
    DosError fail_with = DosError::ok;  // a DOS error for the refill after the first
    // Goes up only while fail_with is set, because memory_read tests fail_with first.
    int refills = 0;
};

// The refill function given to open_source. At the end of the bytes it still returns ok with a
// count of 0, and it is the reader that turns an empty refill into short_file.
DosError memory_read(void* context, uint8_t* buffer, uint16_t count, uint16_t* done) {
    auto* m = static_cast<MemorySource*>(context);
    // The post-increment lets the first refill through and fails the second and later ones, so an
    // error arrives when part of the file has already been read.
    if (m->fail_with != DosError::ok && m->refills++ > 0) return m->fail_with;
    // The smallest of the request, the chunk and what is left. It never exceeds count, so it fits
    // the 16 bits of *done.
    size_t n = std::min<size_t>({count, m->chunk, m->bytes.size() - m->at});
    // An empty vector may have a null data pointer, which memcpy must not be given even for 0
    // bytes; the cut at length 0 comes here.
    if (n) std::memcpy(buffer, m->bytes.data() + m->at, n);
    m->at += n;
    *done = static_cast<uint16_t>(n);
    return DosError::ok;
}

// Everything a load writes to, reset once on construction. A second load on the same object would
// start from the pool, show and macros as the first one left them, so tests use a new Loader for
// each file.
struct Loader {
    ShowFile file{};
    CellPool pool;
    ShowData show;
    MacroTable macros;
    MemorySource source;

    explicit Loader(uint16_t limit_kb = 1024) {
        pool_setup(&pool, limit_kb);
        show_data_reset(&show);
        macro_table_reset(&macros);
    }
    // Rewinds the source and reopens the file, but leaves fail_with, the pool, the show and the
    // macro table as the test prepared them.
    FileError load(const Bytes& bytes, uint16_t chunk = 4000) {
        source.bytes = bytes;
        source.at = 0;
        source.chunk = chunk;
        open_source(&file, memory_read, &source);
        return load_show(LoadTarget{&file, &pool, &show, &macros});
    }
    const uint8_t* cell(CellHandle h) { return cell_data(&pool, h); }
    // Positions count from 0: slide(1) is the slide that the text calls slide:2.
    CellHandle slide(int position) { return chain_nth(&pool, show.first_slide, static_cast<uint16_t>(position)); }
};

// Turns show text into the bytes of a show file. The check is EXPECT because ASSERT cannot be used
// in a function that returns a value; after a parse error the test fails but still goes on with
// whatever the model holds.
Bytes compile(const std::string& text) {
    ShowModel model;
    TextError error;
    EXPECT_TRUE(parse_show_text(text, &model, &error)) << error.line << ": " << error.message;
    return write_show(model);
}

// Has at least one case for each rule checked below: references to slides that exist and that do
// not, a gap inside a text line, and macros whose length needs two cells, exactly fills one, or
// runs past the stored steps.
const char RICH_SHOW[] = R"(current 2
idle 7
draw-items 1
fill-char '.'
fill-attribute 0x1F
footer-attribute 0x4E
box-attribute 0x30
typein-length 3
typein "abc"
named-attribute "Inverse" 0 0x70
named-attribute "Normal" 0 0x07
flag-a 1
chain-a 01 02 03
flag-b 0
chain-b 04 05
flag-c 1
c-record 00 01 02 03 04 05 06 07 08 09 00 00 00 00 00 00
c-chain10 AA BB
authoring-words 5 6

slide
authoring-record 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 00
chars
|Slide one
attrs 0x07
cursor 2 3
item slide 3 1 1
item slide 99 0 0
item kind 5 0 0
item typein 4 4
action on=cursor:PgDn do=goto to=next
action on=cursor:PgUp do=goto to=slide:1
action on=digit do=goto to=slide:3

slide
timer 36
chars
|Slide two {00} with a gap
|second row

slide
number 9
action on=idle do=goto to=4

global
action on=function:F1 do=goto to=slide:2
action on=function:F2 do=goto to=slide:4

macro 0
state 0
description 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10
steps 'a' 'b' 'c' 'd' 'e' 'f' 'g' 'h' 'i'

macro 3
length 7
steps 'a' 'b' 'c' 'd' 'e' 'f' 'g'

macro 5
length 20
steps 'x'
)";

// With no planes, actions or macros in the text, the screen stays all zero, the handle of the
// global actions stays 0 and the ten slots checked are idle.
TEST(ShowLoader, MinimalShow) {
    Loader l;
    ASSERT_EQ(l.load(compile("slide\n")), FileError::ok);
    EXPECT_EQ(l.show.slide_count, 1);
    EXPECT_EQ(l.show.current_slide, l.show.first_slide);
    EXPECT_EQ(l.show.current_number, 1);
    EXPECT_EQ(l.show.global_actions, 0);
    for (uint8_t b : l.show.slide_screen.bytes) ASSERT_EQ(b, 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(l.macros.slots[i].state, MACRO_IDLE);
}

TEST(ShowLoader, EverySectionOfARichShow) {
    Loader l;
    ASSERT_EQ(l.load(compile(RICH_SHOW)), FileError::ok);
    ShowData& s = l.show;
    EXPECT_EQ(s.slide_count, 3);
    EXPECT_EQ(s.idle_seconds, 7);
    EXPECT_EQ(s.draw_items, 1);
    EXPECT_EQ(s.fill_char, '.');
    EXPECT_EQ(s.fill_attribute, 0x1F);
    EXPECT_EQ(s.footer_attribute, 0x4E);
    EXPECT_EQ(s.box_attribute, 0x30);
    EXPECT_EQ(s.typein_length, 3);
    // The length counts the three typed characters, while the line behind them is filled with
    // blanks up to the zero at index 80.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.typein_text), 5), "abc  ");
    EXPECT_EQ(s.typein_text[80], 0);
    EXPECT_EQ(s.authoring_words[0], 5);
    EXPECT_EQ(s.authoring_words[1], 6);
    EXPECT_NE(s.authoring_chain_b, 0);  // read because flag A is set
    EXPECT_EQ(l.cell(s.authoring_chain_b)[0], 0x04);

    // The show starts on the slide the settings name, unpacked.
    EXPECT_EQ(s.current_number, 2);
    EXPECT_EQ(s.current_slide, l.slide(1));
    // Characters are the even bytes and attributes the odd ones. "Slide two " fills cells 0 to 9,
    // so {00} is cell 10, at byte 20, and the second row starts at cell 80, byte 160.
    EXPECT_EQ(s.slide_screen.bytes[0], 'S');
    EXPECT_EQ(s.slide_screen.bytes[2 * 10], 0);  // the gap stays transparent
    EXPECT_EQ(s.slide_screen.bytes[2 * 80], 's');
    EXPECT_EQ(s.slide_screen.bytes[1], 0);  // no attribute plane

    // References: 6 + position names a slide; 5 and past the count name none.
    CellHandle items = get_le16(l.cell(l.slide(0)) + SLIDE_ITEMS);
    // The first word of an item is either a small code, kept as stored, or a slide reference that
    // the loader replaces by the slide's handle. "slide 3" is stored as 6 + 2 = 8 and becomes the
    // handle of the third slide; "slide 99" is past the count of 3 and becomes 0.
    std::vector<uint16_t> kinds;
    for (CellHandle c = items; c; c = cell_link(&l.pool, c)) kinds.push_back(get_le16(l.cell(c)));
    ASSERT_EQ(kinds.size(), 5u);
    EXPECT_EQ(kinds[0], 1);  // the cursor flag (not above 4) stays
    EXPECT_EQ(kinds[1], l.slide(2));
    EXPECT_EQ(kinds[2], 0);
    EXPECT_EQ(kinds[3], 0);
    EXPECT_EQ(kinds[4], 3);
    CellHandle actions = get_le16(l.cell(l.slide(0)) + SLIDE_ACTIONS);
    // Targets follow the same rule: "next" is the code 2 and stays, while slide:1 and slide:3
    // become handles.
    std::vector<uint16_t> targets;
    for (CellHandle c = actions; c; c = cell_link(&l.pool, c)) targets.push_back(get_le16(l.cell(c)));
    EXPECT_EQ(targets, (std::vector<uint16_t>{2, l.slide(0), l.slide(2)}));
    CellHandle third_actions = get_le16(l.cell(l.slide(2)) + SLIDE_ACTIONS);
    // A plain 4 is a code and stays. The global slide:4 below is stored as 6 + 3 = 9, names
    // position 3 of 3 slides, and so becomes 0.
    EXPECT_EQ(get_le16(l.cell(third_actions)), 4);
    EXPECT_EQ(get_le16(l.cell(s.global_actions)), l.slide(1));
    EXPECT_EQ(get_le16(l.cell(cell_link(&l.pool, s.global_actions))), 0);
    EXPECT_EQ(get_le16(l.cell(l.slide(2)) + SLIDE_NUMBER), 9);
    EXPECT_EQ(slide_timer(get_le16(l.cell(l.slide(1)) + SLIDE_FLAGS)), 36);

    // Macro slots: the stored state stays, last_cell follows the length.
    const MacroSlot& m0 = l.macros.slots[0];
    EXPECT_EQ(m0.state, 0);
    EXPECT_EQ(m0.length, 9);
    EXPECT_EQ(l.cell(m0.description)[15], 0x10);
    // Nine steps run into a second cell, so last_cell is the one at chain position 1. The seven
    // steps of macro 3 just fit in one, and last_cell equals steps.
    EXPECT_EQ(m0.last_cell, chain_nth(&l.pool, m0.steps, 1));
    EXPECT_EQ(l.macros.slots[3].last_cell, l.macros.slots[3].steps);
    EXPECT_EQ(l.macros.slots[5].last_cell, 0);  // a length beyond the chain
    uint8_t type, value;
    // Step indexes count from 0: index 8 is the ninth step, in the second cell.
    macro_step_event(&l.pool, &l.macros.slots[0], 8, &type, &value);
    EXPECT_EQ(value, 'i');
    // Index 12 is within the stated length of 20 but past the only stored cell; it reads as type 0
    // and value 0.
    macro_step_event(&l.pool, &l.macros.slots[5], 12, &type, &value);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(value, 0);
}

// With one byte per refill, every field longer than a byte is split between refills; the result
// must not depend on where the splits fall.
TEST(ShowLoader, ChunkedRefillsReadTheSame) {
    Bytes bytes = compile(RICH_SHOW);
    Loader whole, pieces, single;
    ASSERT_EQ(whole.load(bytes), FileError::ok);
    ASSERT_EQ(pieces.load(bytes, 100), FileError::ok);
    ASSERT_EQ(single.load(bytes, 1), FileError::ok);
    EXPECT_EQ(std::memcmp(&whole.show.slide_screen, &pieces.show.slide_screen, 4000), 0);
    EXPECT_EQ(std::memcmp(&whole.show.slide_screen, &single.show.slide_screen, 4000), 0);
    EXPECT_EQ(whole.pool.free_cells, pieces.pool.free_cells);
}

// Only the last letter may be in either case; the rest of the six characters must match exactly.
TEST(ShowLoader, Signatures) {
    // clang-format off
    struct Case {
        const char* signature;
        FileError code;
    } cases[] = {{"Type D", FileError::ok},       {"Type d", FileError::ok},       {"type D", FileError::bad_type},
                 {"TYPE D", FileError::bad_type}, {"Type X", FileError::bad_type}, {"Type M", FileError::bad_type},
                 {"TypeDD", FileError::bad_type}};
    // clang-format on
    for (const Case& c : cases) {
        Bytes bytes = compile("slide\n");
        std::memcpy(bytes.data(), c.signature, 6);
        Loader l;
        // Taken before the load, to show that the signature is judged before any cell is
        // allocated.
        uint16_t before = l.pool.free_cells;
        EXPECT_EQ(l.load(bytes), c.code) << c.signature;
        if (c.code != FileError::ok) {
            EXPECT_EQ(l.pool.free_cells, before) << "a refused file leaves the pool alone";
        }
    }
}

// Each length from 0 to one byte less than the whole must fail, so no section may accept a missing
// tail. current_slide must still be 0 then: it may be set only once the whole file has been read.
TEST(ShowLoader, EveryCutIsShortFile) {
    Bytes bytes = compile(RICH_SHOW);
    for (size_t n = 0; n < bytes.size(); ++n) {
        // A new Loader for each cut, since a failed load can leave cells taken.
        Loader l;
        Bytes cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        ASSERT_EQ(l.load(cut, 37), FileError::short_file) << "cut at " << n;
        ASSERT_EQ(l.show.current_slide, 0) << "cut at " << n;
    }
    // The uncut bytes load, so it was the cutting alone that made the others fail.
    Loader l;
    EXPECT_EQ(l.load(bytes), FileError::ok);
}

TEST(ShowLoader, ReadErrorsPassTheirCode) {
    Loader l;
    l.source.fail_with = DosError::access_denied;
    Bytes bytes = compile(RICH_SHOW);
    l.source.bytes = bytes;
    // The first 50 bytes arrive and the second refill fails. The caller must get the DOS error
    // itself, not short_file.
    l.source.chunk = 50;
    open_source(&l.file, memory_read, &l.source);
    EXPECT_EQ(load_show(LoadTarget{&l.file, &l.pool, &l.show, &l.macros}), file_error_from(DosError::access_denied));
}

TEST(ShowLoader, ChainWithoutEnd) {
    Bytes bytes = compile("slide\nchars\n|x\n");
    // Make every continuation byte of the plane nonzero up to the file's end.
    Bytes endless(bytes.begin(), bytes.begin() + 8 + 16);
    // Each group is 14 data bytes and a nonzero byte that promises another group. After the
    // fiftieth the file ends, and the reader must report that instead of going on.
    for (int g = 0; g < 50; ++g) {
        endless.insert(endless.end(), 14, 'y');
        endless.push_back(0xFF);
    }
    Loader l;
    EXPECT_EQ(l.load(endless), FileError::short_file);
}

TEST(ShowLoader, PoolTooSmallGivesItsCellsBack) {
    // One slide whose character chain needs 320 cells.
    std::string text = "slide\npacked-chars";
    // 320 * 14 = 4480 bytes, at 14 to a cell, is two cells more than the small pool has in all.
    for (int i = 0; i < 320 * 14; ++i) text += " 41";
    text += "\n";
    Loader l(2);  // -mem 0: 318 cells
    EXPECT_EQ(l.load(compile(text)), FileError::no_memory);
    // 318 - 1: the cells already taken for the unfinished chain went back to the pool.
    EXPECT_EQ(l.pool.free_cells, 317);  // only the slide record stays taken
    Loader big;
    // The same show loads in a larger pool, although its 4480 values exceed the 2000 cells of the
    // screen: unpacking stops at the end of the window.
    EXPECT_EQ(big.load(compile(text)), FileError::ok);
}

TEST(ShowLoader, SlideNumberNamingNoSlideStartsOnTheFirst) {
    // Numbers count from 1, so with three slides 0 and 4 lie just outside the range, and 65535 is
    // the largest 16-bit value.
    for (const char* current : {"current 0\n", "current 4\n", "current 65535\n"}) {
        Loader l;
        ASSERT_EQ(l.load(compile(std::string(current) + "slide\nchars\n|one\nslide\nslide\n")), FileError::ok);
        EXPECT_EQ(l.show.current_slide, l.show.first_slide) << current;
        EXPECT_EQ(l.show.current_number, 1);
        // The 'o' of "one" shows that the first slide was also unpacked, not just selected.
        EXPECT_EQ(l.show.slide_screen.bytes[0], 'o');
    }
}

// The stored count, not the length of the list, limits references: slide:2 is stored as 7, and
// position 1 is not below the count of 1.
TEST(ShowLoader, SlideCountSmallerThanTheList) {
    Loader l;
    ASSERT_EQ(l.load(compile("slide-count 1\nslide\naction on=idle do=goto to=slide:2\nslide\n")), FileError::ok);
    CellHandle actions = get_le16(l.cell(l.show.first_slide) + SLIDE_ACTIONS);
    EXPECT_EQ(get_le16(l.cell(actions)), 0);  // position 1 is past the stored count
}

TEST(ShowLoader, FlagWordBDoesNotDecide) {
    // Flag A clear and flag B set: no chain after B, the macros follow at once.
    Loader l;
    ASSERT_EQ(l.load(compile("flag-b 7\nchain-b 01\nslide\nmacro 2\nsteps 'q'\n")), FileError::ok);
    EXPECT_EQ(l.show.authoring_chain_b, 0);
    // If the loader went by flag B, it would take the macro bytes for a chain and this slot would
    // come out wrong.
    EXPECT_EQ(l.macros.slots[2].length, 1);
}

TEST(ShowLoader, TypeInLengthIsAtMostTheLine) {
    Loader l;
    ASSERT_EQ(l.load(compile("typein-length 200\nslide\n")), FileError::ok);
    // 80 is the index of the closing zero in typein_text, so the length can at most point at it.
    EXPECT_EQ(l.show.typein_length, 80);
}

TEST(ShowLoader, LoadEmptiesSlotsThatReferredToCells) {
    Loader l;
    // A slot with nonzero handles is emptied as a whole, its length included, even though the file
    // itself has no macro for it.
    l.macros.slots[15] = MacroSlot{MACRO_IDLE, 4, 0, 0, 1234, 1234, 0, 0};
    l.macros.slots[16] = MacroSlot{MACRO_IDLE, 4, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(l.load(compile("slide\n")), FileError::ok);
    EXPECT_EQ(l.macros.slots[15].length, 0);
    EXPECT_EQ(l.macros.slots[15].steps, 0);
    EXPECT_EQ(l.macros.slots[16].length, 4);  // held no cells: kept
}

TEST(ShowLoader, ReadBytesRefills) {
    // A refill of 100 bytes makes exactly those available; the next refill
    // that delivers nothing is a short file.
    ShowFile file{};
    MemorySource m;
    m.bytes.assign(100, 0x5A);
    m.chunk = 100;
    open_source(&file, memory_read, &m);
    uint8_t out[101];
    EXPECT_EQ(read_bytes(&file, out, 100), FileError::ok);
    EXPECT_EQ(read_bytes(&file, out, 1), FileError::short_file);
    open_source(&file, memory_read, &m);
    // Without the rewind the first refill would already be empty, and the case of a request only
    // partly met, 100 of 101 bytes, would not be reached.
    m.at = 0;
    EXPECT_EQ(read_bytes(&file, out, 101), FileError::short_file);
}

// Some codes have a text of their own, other DOS codes such as 1, 13 and 18 get "I/O Error" with
// their number, and ok and numbers without a meaning here, such as 14, 19 and 23, have no text.
// Leading blanks are part of the text and are compared too.
TEST(ShowFile, NoticeTextOfEachCode) {
    // clang-format off
    struct Case {
        FileError code;
        const char* text;
    } cases[] = {
        {FileError::ok, nullptr},
        {file_error_from(DosError::function), "I/O Error 1\nPress Space to Continue"},
        {file_error_from(DosError::file_not_found), " -- File Not Found --\nPress Space to Continue"},
        {file_error_from(DosError::path_not_found), "-- Directory Not Found --\n Press Space to Continue"},
        {file_error_from(DosError::too_many_files), "--Too Many Open Files --\nPress Space to Continue"},
        {file_error_from(DosError::access_denied), "  -- Access Denied --\nPress Space to Continue"},
        {file_error_from(DosError::invalid_data), "I/O Error 13\nPress Space to Continue"},
        {static_cast<FileError>(14), nullptr},
        {file_error_from(DosError::bad_drive), "-- Invalid Drive --\nPress Space to Continue"},
        {file_error_from(DosError::no_more_files), "I/O Error 18\nPress Space to Continue"},
        {static_cast<FileError>(19), nullptr},
        {FileError::short_file, "-- File Too Short Error --\n Press Space to Continue"},
        {FileError::no_memory, "-- Out of Memory Error --\n Press Space to Continue"},
        {FileError::bad_type, "-- Unknown File Type --\nPress Space to Continue"},
        {static_cast<FileError>(23), nullptr},
        {file_error_from(dos_function_word_result(0x3F00)), nullptr},
    };
    // clang-format on
    for (const Case& c : cases) {
        const char* text = file_error_text(c.code);
        if (c.text == nullptr)
            EXPECT_EQ(text, nullptr) << file_error_value(c.code);
        else
            EXPECT_STREQ(text, c.text) << file_error_value(c.code);
    }
}

TEST(ShowLoader, InitialSlideListAndAttributes) {
    CellPool pool;
    pool_setup(&pool, 2);
    ShowData show;
    show_data_reset(&show);
    ASSERT_TRUE(create_initial_slide_list(&pool, &show));
    EXPECT_EQ(show.slide_count, 1);
    EXPECT_EQ(show.current_number, 1);
    const uint8_t* s = cell_data(&pool, show.first_slide);
    EXPECT_EQ(get_le16(s + SLIDE_FLAGS), SLIDE_HAS_ACTIONS);
    EXPECT_NE(get_le16(s + SLIDE_ITEMS), 0);
    ASSERT_TRUE(create_initial_attributes(&pool, &show));
    // The name is padded with blanks to 12 characters, so the string is built with an explicit
    // length and does not rely on a closing zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cell_data(&pool, show.authoring_attributes)), 12),
              "Inverse     ");
    // The slide list and the attributes together take five cells.
    EXPECT_EQ(pool.free_cells, 318 - 5);
    // Fewer than ten free cells: neither is made.
    while (pool.free_cells >= 10) ASSERT_NE(cell_alloc(&pool), 0);
    ShowData other;
    show_data_reset(&other);
    EXPECT_FALSE(create_initial_slide_list(&pool, &other));
    EXPECT_FALSE(create_initial_attributes(&pool, &other));
}

}  // namespace
