// The frame's globals and its setting up, the DOS version test, the
// critical-error handler, and the title line and usage text.
#include "utillib/frame.h"

#include "platform/dos.h"
#include "utillib/calendar.h"
#include "utillib/cmdline.h"
#include "utillib/console.h"
#include "utillib/data_segment.h"
#include "utillib/keyboard.h"

const char* const SUITE_VERSION = SUITE_VERSION_TEXT;

uint8_t exit_code = 0;
uint16_t os_version = 0;
char path_separator = '\\';
char switch_char = '/';
uint8_t screen_lines = 25;
uint16_t data_top = 0;
uint16_t stack_limit = 0;

namespace {

// Null until frame_setup has run, which is why the text routines below test it.
const UtilityProgram* the_program = nullptr;
void* the_context = nullptr;

const char EDITION_TEXT[] = "Quennet Issue";
const char COPYRIGHT_LINE[] = "Copyright (C) the Quennet Suite project";

}  // namespace

// Puts the globals back to their defaults, so that nothing of an earlier run in the same process
// carries over. It keeps the addresses of program and context, not copies, so both must outlive
// the run.
void frame_setup(const UtilityProgram& program, void* context) {
    the_program = &program;
    the_context = context;
    lay_out_data_segment(program.data_paragraphs, program.static_data_bytes);

    exit_code = 0;
    path_separator = '\\';
    switch_char = '/';
    screen_lines = 25;
    reset_command_line();
    reset_pause_mode();
    reset_alarm_beep();

    os_version = dos_version();
    // The major version is the low byte: DOS 3.30 gives 1E03h, which the mask cuts to 3. The
    // switch character is asked for only from DOS 2 on.
    if ((os_version & 0xFF) >= 2 && dos_switch_char() != '/') path_separator = '/';
}

const UtilityProgram* current_program() { return the_program; }

void* program_context() { return the_context; }

// Relies on the os_version that frame_setup stored; before that it is 0 and counts as too old.
int check_dos_version() {
    if ((os_version & 0xFF) < 2) {
        put_text("Incorrect DOS version");
        put_line_end();
        stop_program();
    }
    return 0;
}

void install_critical_error_handler() { dos_set_critical_handler(true); }

void write_title_line() {
    if (the_program != nullptr) write_error_text(the_program->program_text);
    write_error_text(EDITION_TEXT);
    write_error_text(", ");
    write_error_text(COPYRIGHT_LINE);
    write_error_text("\r\n\r\n");
}

// Goes to standard output, unlike the title line, so it can be redirected. The table must end with
// a null pointer, which is what stops the loop.
void show_usage_text() {
    if (the_program == nullptr || the_program->usage_lines == nullptr) return;
    for (const char* const* line = the_program->usage_lines; *line != nullptr; ++line) put_line(*line);
}
