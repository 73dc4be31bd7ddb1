// The headless machine (PC_SCREEN=virtual): a PC with no terminal and no
// real time, for exact and fast scripted runs.
//
//   PC_MODE        the video mode it reports: 3 (default), 7 or any number
//   PC_KEYS        a file of keys, one a line: "TICK KEY" (# starts a comment)
//   PC_LOG         a file that receives the record of the run
//   PC_IDLE_LIMIT  ticks it runs on after the last scripted key (or after the
//                  start, with none) before it stops the program (20,000)
//
// The tick count starts at 0 and moves only when the program waits: wait()
// advances one tick when no key is due, wait_tick() always one, key_wait()
// to the tick of the next scripted key.  Reading the count never moves it.
//
// The record, one item a line (numbers in decimal):
//   M TICK MODE               a video mode was set
//   F TICK                    a frame: 25 lines of 80 glyphs (code page 437
//                             in UTF-8, 00h as a blank), then 25 lines of 160
//                             upper-case hexadecimal digits, the attributes
//   C TICK ROW COL SHOWN      the cursor moved, or was shown (1) or hidden (0)
//   T TICK DIVISOR TICKS      a tone: from the tick it started to sound
//   X TICK CODE               the program ended with CODE ("idle" when the
//                             machine stopped it)
// The status port (3DAh) follows the simulated display of status_port.h,
// as on the terminal.
//
// A frame is recorded when the program makes what it stored visible
// (video_flush) after storing anything, and when it is about to wait for a
// key (wait, key_wait) and the screen differs from the last frame recorded.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "pc/status_port.h"
#include "pc/terminal_keys.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace {

constexpr unsigned SCREEN_BYTES = 4000;
constexpr unsigned COLUMNS = 80;
constexpr unsigned ROWS = 25;
constexpr uint32_t DEFAULT_IDLE_LIMIT = 20000;
constexpr int EXIT_IDLE = 124;
constexpr int EXIT_BAD_SETTING = 2;

struct ScriptKey {
    uint32_t tick;
    bool is_break;
    BiosKey key;
};

struct Cursor {
    int row, col;
    bool shown;
    bool operator!=(const Cursor& o) const { return row != o.row || col != o.col || shown != o.shown; }
};

struct VirtualPc {
    ProgramKind kind;
    int mode;
    uint32_t tick;
    uint32_t stop_tick;  // past it the machine stops the program
    bool idle_stop;

    std::vector<ScriptKey> script;
    size_t next;  // first scripted entry not yet due
    std::deque<BiosKey> buffer;
    unsigned breaks;

    uint8_t screen[SCREEN_BYTES];
    uint8_t recorded[SCREEN_BYTES];  // the last frame recorded
    bool stored;                     // something was stored since that frame
    Cursor cursor, recorded_cursor;

    StatusPort status;  // the simulated colour adapter, as on the terminal
    uint16_t divisor;
    bool speaker_on;
    uint32_t tone_start;

    FILE* log;
    bool shut_down;
};

VirtualPc pc;

[[noreturn]] void bad_setting(const char* variable, const std::string& why)
{
    std::fprintf(stderr, "%s: %s\n", variable, why.c_str());
    std::exit(EXIT_BAD_SETTING);
}

// ---- the script ----

struct NamedKey {
    const char* name;
    BiosKey key;
};

// clang-format off
const NamedKey NAMED_KEYS[] = {
    {"Space", 0x3920},      {"Enter", 0x1C0D},      {"Esc", 0x011B},       {"Backspace", 0x0E08},
    {"Ctrl-Backspace", 0x0E7F}, {"Tab", 0x0F09},    {"Shift-Tab", 0x0F00}, {"Up", 0x4800},
    {"Down", 0x5000},       {"Left", 0x4B00},       {"Right", 0x4D00},     {"Home", 0x4700},
    {"End", 0x4F00},        {"PgUp", 0x4900},       {"PgDn", 0x5100},      {"Ins", 0x5200},
    {"Del", 0x5300},        {"Ctrl-Left", 0x7300},  {"Ctrl-Right", 0x7400}, {"Ctrl-End", 0x7500},
    {"Ctrl-PgDn", 0x7600},  {"Ctrl-Home", 0x7700},  {"Ctrl-PgUp", 0x8400},
};
// clang-format on

// The BIOS scan codes of the letters A-Z (the Alt-letter keys).
const uint8_t LETTER_SCAN[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

bool same_name(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A key name of the key table, `Break`, or 0xSSCC.  False when unknown.
bool parse_key(const std::string& name, ScriptKey* out)
{
    out->is_break = false;
    if (name.size() == 1) {
        auto c = static_cast<uint8_t>(name[0]);
        if (c < 0x21 || c > 0x7E)
            return false;
        BiosKey k = bios_key_of_byte(c);
        out->key = k != 0 ? k : c;
        return true;
    }
    if (same_name(name, "Break")) {
        out->is_break = true;
        out->key = 0;
        return true;
    }
    if (name.size() == 6 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
        unsigned v = 0;
        for (size_t i = 2; i < 6; ++i) {
            int d = hex_value(name[i]);
            if (d < 0)
                return false;
            v = v * 16 + static_cast<unsigned>(d);
        }
        out->key = static_cast<BiosKey>(v);
        return true;
    }
    for (const NamedKey& k : NAMED_KEYS)
        if (same_name(name, k.name)) {
            out->key = k.key;
            return true;
        }
    auto prefixed = [&](const char* prefix, std::string* rest) {
        size_t n = std::strlen(prefix);
        if (name.size() <= n || !same_name(name.substr(0, n), prefix))
            return false;
        *rest = name.substr(n);
        return true;
    };
    std::string rest;
    auto function_number = [&](const std::string& r) {
        if (r.size() < 2 || (r[0] != 'F' && r[0] != 'f'))
            return 0;
        int n = std::atoi(r.c_str() + 1);
        return (n >= 1 && n <= 10 && r.size() == (n == 10 ? 3u : 2u)) ? n : 0;
    };
    if (int n = function_number(name)) {
        out->key = static_cast<BiosKey>((0x3A + n) << 8);
        return true;
    }
    struct Modifier {
        const char* prefix;
        uint8_t function_base;  // scan code of F1 with the modifier
    };
    for (const Modifier& m : {Modifier{"Shift-", 0x54}, Modifier{"Ctrl-", 0x5E}, Modifier{"Alt-", 0x68}}) {
        if (!prefixed(m.prefix, &rest))
            continue;
        if (int n = function_number(rest)) {
            out->key = static_cast<BiosKey>((m.function_base + n - 1) << 8);
            return true;
        }
        if (rest.size() != 1)
            return false;
        char c = rest[0];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        if (m.prefix[0] == 'C' && c >= 'A' && c <= 'Z') {
            out->key = bios_key_of_byte(static_cast<uint8_t>(c - 'A' + 1));
            return true;
        }
        if (m.prefix[0] == 'A' && c >= 'A' && c <= 'Z') {
            out->key = static_cast<BiosKey>(LETTER_SCAN[c - 'A'] << 8);
            return true;
        }
        if (m.prefix[0] == 'A' && c >= '0' && c <= '9') {
            out->key = static_cast<BiosKey>((c == '0' ? 0x81 : 0x77 + (c - '0')) << 8);
            return true;
        }
        return false;
    }
    // A character of code page 437 beyond ASCII, written in UTF-8.
    auto b = reinterpret_cast<const uint8_t*>(name.data());
    uint32_t cp = 0;
    size_t len = 0;
    if ((b[0] & 0xE0) == 0xC0)
        cp = b[0] & 0x1F, len = 2;
    else if ((b[0] & 0xF0) == 0xE0)
        cp = b[0] & 0x0F, len = 3;
    if (len == 0 || name.size() != len)
        return false;
    for (size_t i = 1; i < len; ++i) {
        if ((b[i] & 0xC0) != 0x80)
            return false;
        cp = cp << 6 | (b[i] & 0x3F);
    }
    int byte = cp437_from_unicode(cp);
    if (byte < 0)
        return false;
    out->key = static_cast<BiosKey>(byte);
    return true;
}

void load_script(const char* path)
{
    FILE* f = std::fopen(path, "r");
    if (!f)
        bad_setting("PC_KEYS", std::string("cannot open ") + path + ": " + std::strerror(errno));
    char line[512];
    int number = 0;
    while (std::fgets(line, sizeof line, f)) {
        ++number;
        std::string text(line);
        if (!text.empty() && text.back() != '\n' && !std::feof(f)) {
            std::fclose(f);
            bad_setting("PC_KEYS", "line " + std::to_string(number) + " is too long");
        }
        while (!text.empty() &&
               (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
            text.pop_back();
        size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos || text[start] == '#')
            continue;
        text = text.substr(start);
        size_t gap = text.find_first_of(" \t");
        std::string tick = text.substr(0, gap);
        std::string name = gap == std::string::npos ? "" : text.substr(text.find_first_not_of(" \t", gap));
        char* end = nullptr;
        errno = 0;
        unsigned long t = std::strtoul(tick.c_str(), &end, 10);
        ScriptKey key{};
        if (tick.empty() || *end != 0 || errno != 0 || t > 0x7FFFFFFFul || tick[0] == '-') {
            std::fclose(f);
            bad_setting("PC_KEYS", "line " + std::to_string(number) + ": bad tick \"" + tick + "\"");
        }
        if (name.empty() || !parse_key(name, &key)) {
            std::fclose(f);
            bad_setting("PC_KEYS", "line " + std::to_string(number) + ": unknown key \"" + name + "\"");
        }
        key.tick = static_cast<uint32_t>(t);
        // Keep the file's order among keys of one tick; a later line with an
        // earlier tick takes its place by tick.
        auto at = pc.script.end();
        while (at != pc.script.begin() && (at - 1)->tick > key.tick)
            --at;
        pc.script.insert(at, key);
    }
    std::fclose(f);
}

uint32_t read_number(const char* variable, uint32_t fallback, uint32_t max)
{
    const char* text = std::getenv(variable);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text, &end, 10);
    if (*end != 0 || errno != 0 || v > max || text[0] == '-')
        bad_setting(variable, std::string("not a number from 0 to ") + std::to_string(max) + ": \"" + text + "\"");
    return static_cast<uint32_t>(v);
}

// ---- the record ----

void record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void record(const char* format, ...)
{
    if (!pc.log)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(pc.log, format, args);
    va_end(args);
}

void record_frame()
{
    std::memcpy(pc.recorded, pc.screen, SCREEN_BYTES);
    pc.stored = false;
    if (!pc.log)
        return;
    std::string text = "F " + std::to_string(pc.tick) + "\n";
    for (unsigned r = 0; r < ROWS; ++r) {
        for (unsigned c = 0; c < COLUMNS; ++c) {
            char glyph[4];
            size_t n = cp437_utf8(pc.screen[2 * (r * COLUMNS + c)], glyph);
            text.append(glyph, n);
        }
        text += '\n';
    }
    static const char HEX[] = "0123456789ABCDEF";
    for (unsigned r = 0; r < ROWS; ++r) {
        for (unsigned c = 0; c < COLUMNS; ++c) {
            uint8_t a = pc.screen[2 * (r * COLUMNS + c) + 1];
            text += HEX[a >> 4];
            text += HEX[a & 15];
        }
        text += '\n';
    }
    std::fputs(text.c_str(), pc.log);
}

void record_cursor_if_changed()
{
    if (!(pc.cursor != pc.recorded_cursor))
        return;
    pc.recorded_cursor = pc.cursor;
    record("C %u %d %d %d\n", pc.tick, pc.cursor.row, pc.cursor.col, pc.cursor.shown ? 1 : 0);
}

// About to wait for a key: the screen as it stands is what the user sees.
void record_screen_if_changed()
{
    if (std::memcmp(pc.screen, pc.recorded, SCREEN_BYTES) != 0)
        record_frame();
}

// ---- time and keys ----

void make_due()
{
    while (pc.next < pc.script.size() && pc.script[pc.next].tick <= pc.tick) {
        const ScriptKey& k = pc.script[pc.next++];
        if (k.is_break)
            ++pc.breaks;
        else
            pc.buffer.push_back(k.key);
    }
}

void advance_to(uint32_t tick)
{
    if (tick > pc.stop_tick) {
        pc.tick = pc.stop_tick;
        pc.idle_stop = true;
        dos_exit(EXIT_IDLE);
    }
    pc.tick = tick;
    make_due();
}

int v_key_peek(BiosKey* key)
{
    make_due();
    if (pc.buffer.empty())
        return 0;
    *key = pc.buffer.front();
    return 1;
}

int v_key_take(BiosKey* key)
{
    make_due();
    if (pc.buffer.empty())
        return 0;
    *key = pc.buffer.front();
    pc.buffer.pop_front();
    return 1;
}

void v_key_wait()
{
    make_due();
    // A break ends the player's wait; a utility's key read waits on past it.
    bool breaks_end_it = pc.kind == ProgramKind::Player;
    if (!pc.buffer.empty() || (breaks_end_it && pc.breaks != 0))
        return;
    record_screen_if_changed();
    for (size_t i = pc.next; i < pc.script.size(); ++i)
        if (!pc.script[i].is_break || breaks_end_it) {
            advance_to(pc.script[i].tick);
            return;
        }
    advance_to(pc.stop_tick + 1);
}

void v_key_discard()
{
    make_due();
    pc.buffer.clear();
}

int v_break_take()
{
    make_due();
    if (pc.breaks == 0)
        return 0;
    --pc.breaks;
    return 1;
}

uint32_t v_ticks() { return pc.tick; }

void v_wait()
{
    make_due();
    if (!pc.buffer.empty() || pc.breaks != 0)
        return;
    record_screen_if_changed();
    advance_to(pc.tick + 1);
}

void v_wait_tick()
{
    make_due();
    if (pc.breaks != 0)
        return;
    advance_to(pc.tick + 1);
}

// ---- video ----

int v_video_mode() { return pc.mode; }

void clear_screen()
{
    for (unsigned i = 0; i < SCREEN_BYTES; i += 2) {
        pc.screen[i] = ' ';
        pc.screen[i + 1] = 0x07;
    }
}

void v_set_video_mode(int mode)
{
    pc.mode = mode;
    record("M %u %d\n", pc.tick, mode);
    clear_screen();
    pc.cursor = Cursor{0, 0, true};
    record_cursor_if_changed();
}

void v_set_cursor_shape(uint8_t start, uint8_t)
{
    pc.cursor.shown = (start & 0x20) == 0;
    record_cursor_if_changed();
}

void v_set_cursor(int row, int col)
{
    pc.cursor.row = row;
    pc.cursor.col = col;
    record_cursor_if_changed();
}

void v_get_cursor(int* row, int* col)
{
    *row = pc.cursor.row;
    *col = pc.cursor.col;
}

void v_video_store(unsigned offset, const uint8_t* bytes, unsigned count)
{
    if (offset >= SCREEN_BYTES)
        return;
    if (count > SCREEN_BYTES - offset)
        count = SCREEN_BYTES - offset;
    std::memcpy(pc.screen + offset, bytes, count);
    pc.stored = true;
}

void v_video_load(unsigned offset, uint8_t* bytes, unsigned count)
{
    unsigned have = offset >= SCREEN_BYTES ? 0 : SCREEN_BYTES - offset;
    unsigned n = count < have ? count : have;
    if (n)
        std::memcpy(bytes, pc.screen + offset, n);
    if (count > n)
        std::memset(bytes + n, 0, count - n);
}

void v_write_char_attr(uint8_t ch, uint8_t attribute, unsigned count)
{
    if (pc.cursor.row < 0 || pc.cursor.col < 0 || pc.cursor.row >= static_cast<int>(ROWS) ||
        pc.cursor.col >= static_cast<int>(COLUMNS))
        return;
    unsigned cell = static_cast<unsigned>(pc.cursor.row) * COLUMNS + static_cast<unsigned>(pc.cursor.col);
    for (unsigned i = 0; i < count && cell < ROWS * COLUMNS; ++i, ++cell) {
        pc.screen[2 * cell] = ch;
        pc.screen[2 * cell + 1] = attribute;
    }
    pc.stored = true;
}

void v_video_flush()
{
    if (pc.stored)
        record_frame();
}

uint8_t v_status_port() { return status_port_read(&pc.status); }

// ---- speaker, disk ----

void v_speaker_divisor(uint16_t divisor) { pc.divisor = divisor; }

void v_speaker(bool on)
{
    if (on && !pc.speaker_on) {
        pc.speaker_on = true;
        pc.tone_start = pc.tick;
    } else if (!on && pc.speaker_on) {
        pc.speaker_on = false;
        record("T %u %u %u\n", pc.tone_start, pc.divisor, pc.tick - pc.tone_start);
    }
}

int v_disk_verify(uint8_t, uint8_t, uint8_t, uint8_t) { return 0; }
void v_disk_reset(uint8_t) {}

void v_shutdown(int code)
{
    if (pc.shut_down)
        return;
    pc.shut_down = true;
    v_speaker(false);
    if (pc.idle_stop)
        record("X %u idle\n", pc.tick);
    else
        record("X %u %d\n", pc.tick, code);
    if (pc.log) {
        std::fclose(pc.log);
        pc.log = nullptr;
    }
}

Machine virtual_pc_machine = {
    .name = "virtual",
    .key_peek = v_key_peek,
    .key_take = v_key_take,
    .key_wait = v_key_wait,
    .key_discard = v_key_discard,
    .break_take = v_break_take,
    .ticks = v_ticks,
    .wait = v_wait,
    .wait_tick = v_wait_tick,
    .video_mode = v_video_mode,
    .set_video_mode = v_set_video_mode,
    .set_cursor_shape = v_set_cursor_shape,
    .set_cursor = v_set_cursor,
    .get_cursor = v_get_cursor,
    .video_store = v_video_store,
    .video_load = v_video_load,
    .write_char_attr = v_write_char_attr,
    .video_flush = v_video_flush,
    .status_port = v_status_port,
    .speaker_divisor = v_speaker_divisor,
    .speaker = v_speaker,
    .disk_verify = v_disk_verify,
    .disk_reset = v_disk_reset,
    .shutdown = v_shutdown,
};

}  // namespace

Machine* virtual_machine(ProgramKind kind)
{
    pc = VirtualPc{};
    pc.kind = kind;
    pc.mode = static_cast<int>(read_number("PC_MODE", 3, 255));
    uint32_t limit = read_number("PC_IDLE_LIMIT", DEFAULT_IDLE_LIMIT, 0x7FFFFFFF);
    if (const char* keys = std::getenv("PC_KEYS"); keys && *keys)
        load_script(keys);
    uint32_t last = pc.script.empty() ? 0 : pc.script.back().tick;
    pc.stop_tick = last + limit;
    if (const char* path = std::getenv("PC_LOG"); path && *path) {
        pc.log = std::fopen(path, "w");
        if (!pc.log)
            bad_setting("PC_LOG", std::string("cannot create ") + path + ": " + std::strerror(errno));
    }
    clear_screen();
    std::memcpy(pc.recorded, pc.screen, SCREEN_BYTES);
    pc.cursor = pc.recorded_cursor =
        Cursor{kind == ProgramKind::Utility ? 24 : 0, 0, true};  // a utility's console output has reached the last row
    make_due();
    return &virtual_pc_machine;
}
