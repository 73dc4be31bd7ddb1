// SXPROBE: runs single steps of the SX wipe engine on one file, for the
// tests of what a whole SX run cannot show (a verify that finds other bytes,
// a short file, the rounded length a pass writes).
//
//     SXPROBE PASSES file [/G] [/Vn] [/Rn] [/Bn]   the plan's passes over the file
//     SXPROBE VERIFY file [/Vn] [/Bn]              one verify pass of the value
//
// The file is searched for its length, which is rounded to the drive's
// clusters; /Bn sets the transfer buffer to n bytes (by default it is as
// large as SX makes it).  The
// probe writes what the engine wrote on the file's line, then a line end,
// "result " and the step's result.  The file is never cut, renamed or deleted.
#include <cstring>

#include "file_engine.h"
#include "wipe_plan.h"
#include "wipe_settings.h"
#include "utillib/cmdline.h"
#include "utillib/console.h"
#include "utillib/disk.h"
#include "utillib/frame.h"
#include "utillib/paths.h"

namespace {

const char* const USAGE[] = {"SXPROBE PASSES|VERIFY file [/G] [/Vn] [/Rn] [/Bn]", nullptr};

void put_result(int result) {
    put_line_end();
    char text[24];
    TextBuilder out(text);
    out.append("result ");
    number_text(out, static_cast<uint16_t>(result), 0);
    put_line(out.text());
}

void probe_main(void*) {
    if (arg_count < 2) {
        stop_with("usage: SXPROBE PASSES|VERIFY file");
    }
    install_critical_error_handler();
    FileWipeSettings s;
    reset_wipe_settings(s);
    upper_text(arg_words[0]);
    upper_text(arg_words[1]);
    const char* path = arg_words[1];

    char letter = path[1] == ':' ? path[0] : default_drive();
    s.drive_layout.fat_count = 0;
    get_drive_params(letter, &s.drive_layout);
    if (s.drive_layout.fat_count == 0) {
        stop_with("no drive layout");
    }

    FindData data;
    std::memset(&data, 0, sizeof data);
    set_dta(&data);
    if (!find_first(path, FIND_FILES)) {
        stop_with("file not found");
    }
    uint8_t fits = 0;
    uint32_t rounded = rounded_length_of(data.size, cluster_bytes(s), &fits);
    if (!fits) {
        stop_with("too long");
    }

    WipePlan plan = make_wipe_plan(0);
    s.wipe = 1;
    s.wipe_value = plan.wipe_value;
    s.repeat_count = plan.repeat_count;
    s.government = plan.government;
    s.log = 1;
    int16_t buffer_switch = switch_value("B");
    uint16_t room = heap_room();
    s.buffer_size = buffer_switch < 0 ? static_cast<uint16_t>(buffer_switch + SWITCH_NUMBER_BIAS)
                                      : static_cast<uint16_t>(room > 100 ? room - 100 : 0);
    if (s.buffer_size == 0) {
        stop_with("buffer of 0 bytes");
    }
    s.buffer = static_cast<uint8_t*>(heap_alloc(s.buffer_size));
    if (s.buffer == nullptr) {
        stop_with("no buffer");
    }
    std::memcpy(s.current_name, data.name, sizeof s.current_name);
    s.current_name[sizeof s.current_name - 1] = 0;

    if (std::strcmp(arg_words[0], "PASSES") == 0) {
        put_result(wipe_file_passes(s, path, rounded, 0));
    } else if (std::strcmp(arg_words[0], "VERIFY") == 0) {
        s.remaining = rounded;
        put_result(verify_pass(s, s.wipe_value, path));
    } else {
        stop_with("unknown step");
    }
}

const UtilityProgram PROBE_PROGRAM = {"SXPROBE, ", USAGE, DATA_PARAGRAPHS_FULL, STATIC_DATA_SX, probe_main, nullptr};

}  // namespace

int main(int argc, char** argv) { run_utility(PROBE_PROGRAM, argc, argv); }
