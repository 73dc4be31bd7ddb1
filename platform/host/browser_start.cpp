// Starting a program in the browser (the build for the web).
//
// Before the page starts the program it hands over, through the functions
// below, the screen's font, the show's files (which become drive C:, a
// memory drive, and its current drive) and its choices: the display (mode 3
// colour, 7 monochrome), a script of keys and whether to keep the run's
// record.  host_start then sets up the browser machine behind the page's
// functions, the drive table and the console: standard output and standard
// error are the page's (it shows them beside the screen), and the keys are
// the machine's.  There are no signals and no terminal to give back.
//
// A file the program opens that drive C: does not hold (a show it chains
// to, the macro file) is asked of the page, which fetches it from the
// show's folder on its site when it came from there: the program waits
// suspended in that call (Asyncify), as it does in its sleeps.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dos/console.h"
#include "dos/dos_internal.h"
#include "dos/machine_select.h"
#include "drives/drive_table.h"
#include "drives/memory_drive.h"
#include "pc/browser_font.h"
#include "pc/browser_page_web.h"
#include "platform/host.h"
#include "platform/host_drives.h"
#include "platform/machine.h"

namespace {

constexpr int DRIVE_C = 2;
constexpr int EXIT_BAD_SETTING = 2;

BrowserFont font;
bool font_loaded = false;
BrowserSettings settings;
std::unique_ptr<MemoryDrive> drive_c = std::make_unique<MemoryDrive>();

// clang-format off
// The page's file of a DOS name: its size, the page keeping its bytes for
// js_take_file, or -1 when it has none.
EM_ASYNC_JS(int, js_fetch_file, (const char* name), {
    return await Module.morvixPage.fetchFile(UTF8ToString(name));
});

// The bytes of the file js_fetch_file found, and its DOS time and date.
EM_JS(void, js_take_file, (uint8_t* bytes, int size, int* stamp), {
    Module.morvixPage.takeFile(HEAPU8, bytes, size, stamp);
});
// clang-format on

bool fetch_from_page(const std::string& dos_name, MemoryFetched* file) {
    int size = js_fetch_file(dos_name.c_str());
    if (size < 0 || static_cast<uint32_t>(size) > MEMORY_DRIVE_BYTES) return false;
    file->bytes.resize(static_cast<size_t>(size));
    int stamp[2] = {0, 0};
    js_take_file(file->bytes.data(), size, stamp);
    file->time = static_cast<uint16_t>(stamp[0]);
    file->date = static_cast<uint16_t>(stamp[1]);
    return true;
}

}  // namespace

// What the page hands over before the program starts.
extern "C" {

// The screen's font file (browser_font.h): the number of characters it has
// no glyph for, or -1 when it is no font file.
EMSCRIPTEN_KEEPALIVE int browser_set_font(const uint8_t* bytes, uint32_t size) {
    int missing = browser_font_load(bytes, size, &font);
    font_loaded = missing >= 0;
    return missing;
}

// A file of drive C:, with its host name and DOS time stamp.  0 and its DOS
// name in `dos_name` (13 bytes), or the DOS error.
EMSCRIPTEN_KEEPALIVE int browser_add_file(const char* host_name, const uint8_t* bytes, uint32_t size, uint32_t time,
                                          uint32_t date, char* dos_name) {
    std::string name;
    DosError r =
        drive_c->add_file(host_name, bytes, size, static_cast<uint16_t>(time), static_cast<uint16_t>(date), &name);
    if (r == DosError::ok) std::snprintf(dos_name, 13, "%s", name.c_str());
    return dos_result_value(r);
}

EMSCRIPTEN_KEEPALIVE void browser_set_display(int mode) { settings.mode = mode; }

EMSCRIPTEN_KEEPALIVE void browser_set_record(int on) { settings.record = on != 0; }

// A script of keys by tick, for an exact run.
EMSCRIPTEN_KEEPALIVE void browser_set_keys(const char* script) { settings.keys = script; }

}  // extern "C"

void host_start(ProgramKind kind, int, char**) {
    const BrowserPage* page = web_page();
    if (!font_loaded) {
        std::fputs("The screen's font was not loaded\n", stderr);
        page->ended(EXIT_BAD_SETTING);
        std::exit(EXIT_BAD_SETTING);
    }
    std::string error;
    Machine* m = browser_machine(kind, page, &font, settings, &error);
    if (!m) {
        std::fprintf(stderr, "Keys: %s\n", error.c_str());
        page->ended(EXIT_BAD_SETTING);
        std::exit(EXIT_BAD_SETTING);
    }
    drive_c->set_fetch(fetch_from_page);
    drive_table_set(DRIVE_C, std::move(drive_c));
    machine_select(m);
    dos_reset(DRIVE_C);

    ConsoleSetup console;
    console.keys_from_machine = true;
    console_setup(console);
}

// The page is no terminal.
bool host_terminal_size(int*, int*) { return false; }

// The page has no host files to name: the show's files are drive C:
// already, so a host path never changes it.
int host_file_as_drive_c(const char*, char[13]) { return 1; }
