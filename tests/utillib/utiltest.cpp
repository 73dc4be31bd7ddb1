// UTILTEST: a small utility made of library operations, for the black-box
// tests of the library.  The first argument word names the operation; the
// rest are its arguments:
//
//   ARGS ...                 every argument word and switch word, in brackets
//   FULLPATH dir path ...    change to dir ("-" for none), then full_path of each path
//   SPEC rule longest spec ...  complete_file_spec of each spec ("-" for an empty
//                            one) with the wildcards N (none), L (leading dot) or
//                            R (lone leading dot): "fits drive text" a line
//   CURDIR letter            current_directory_text
//   DRIVE letter ...         drive_exists of each letter, and the current drive after it
//   CHECK letter             check_drive
//   ASK count                count yes/no questions
//   PAUSE count              count listing lines with the pause count (/P, /TV)
//   BEEP ticks ...           alarm_beep after waiting each number of ticks
//   FILE name                create, write, read back, seek, delete, reopen a file
//   WRITE name text          create a file holding the text
//   FIND spec mask           the entries a search finds
//   OPEN name                open_handle_rw of a file and its result
//   VERSION n                check_dos_version with the DOS major version set to n
//   WALK dir deepest room    walk_directories from dir (/S: the subdirectories
//                            too); each visit shows its path and the count of
//                            entries its own search of the directory finds
//
// /CODEn sets exit_code to n before the operation; /CRIT installs the
// critical-error handler first.
#include <cstdlib>
#include <cstring>

#include "platform/machine.h"
#include "utillib/calendar.h"
#include "utillib/cmdline.h"
#include "utillib/console.h"
#include "utillib/directory_walk.h"
#include "utillib/file_spec.h"
#include "utillib/frame.h"
#include "utillib/keyboard.h"
#include "utillib/paths.h"

namespace {

const char* const USAGE[] = {"  UTILTEST operation [arguments] [/CODEn] [/CRIT]", nullptr};

void put_number(uint32_t value) {
    char text[24];
    TextBuilder out(text);
    long_number_text(out, value, 0);
    put_text(out.text());
}

uint16_t number_argument(int word) {
    if (word >= arg_count) return 0;
    return static_cast<uint16_t>(std::strtoul(arg_words[word], nullptr, 10));
}

void show_args() {
    for (int i = 0; i < arg_count; ++i) {
        put_text("[");
        put_text(arg_words[i]);
        put_text("]");
    }
    put_text(" /");
    for (int i = 0; i < switch_count; ++i) {
        put_text("[");
        put_text(switch_words[i]);
        put_text("]");
    }
    put_line_end();
}

void show_full_paths() {
    if (arg_count >= 2 && std::strcmp(arg_words[1], "-") != 0) {
        DosError error = change_directory(arg_words[1]);
        put_text("cd ");
        put_number(dos_result_value(error));
        put_line_end();
    }
    for (int i = 2; i < arg_count; ++i) {
        char path[FULL_PATH_SIZE + 128];
        std::strncpy(path, arg_words[i], sizeof path - 1);
        path[sizeof path - 1] = '\0';
        FullPath result = full_path(path);
        put_number(static_cast<uint32_t>(result));
        put_text(" ");
        put_line(path);
    }
}

void show_completed_specs() {
    if (arg_count < 3) return;
    char rule = arg_words[1][0];
    SpecWildcards wildcards = rule == 'L'   ? SpecWildcards::leading_dot
                              : rule == 'R' ? SpecWildcards::lone_leading_dot
                                            : SpecWildcards::none;
    int longest = number_argument(2);
    for (int i = 3; i < arg_count; ++i) {
        const char* typed = std::strcmp(arg_words[i], "-") == 0 ? "" : arg_words[i];
        FileSpec spec = complete_file_spec(typed, wildcards, longest);
        put_text(spec.fits ? "1 " : "0 ");
        put_char(spec.drive);
        put_text(" ");
        put_line(spec.text);
    }
}

void show_current_directory() {
    char text[CURRENT_DIRECTORY_SIZE];
    char letter = arg_count >= 2 ? arg_words[1][0] : default_drive();
    if (current_directory_text(letter, text) != 0) {
        put_line("none");
        return;
    }
    put_line(text);
}

void show_drives() {
    for (int i = 1; i < arg_count; ++i) {
        char letter = arg_words[i][0];
        int result = drive_exists(letter);
        put_char(letter);
        put_text(" ");
        put_number(static_cast<uint32_t>(result));
        put_text(" current ");
        put_char(default_drive());
        put_line_end();
    }
}

void ask_questions() {
    uint16_t count = number_argument(1);
    for (uint16_t i = 0; i < count; ++i) {
        put_text("Sure (Y/N) ? ");
        int answer = ask_yes_no();
        put_text(" =");
        put_number(static_cast<uint32_t>(answer));
        put_line_end();
    }
}

void list_with_pauses() {
    pause_mode.paging = find_switch("P") != 0 ? 1 : 0;
    uint16_t count = number_argument(1);
    for (uint16_t i = 1; i <= count; ++i) {
        put_text("line ");
        put_number(i);
        put_line_end();
        count_output_line();
        poll_pause_key();
    }
    put_line("done");
}

void ring_bells() {
    for (int i = 1; i < arg_count; ++i) {
        uint16_t ticks = number_argument(i);
        for (uint16_t t = 0; t < ticks; ++t) machine()->wait_tick();
        put_text("[");
        alarm_beep();
        put_text("]");
    }
    put_line_end();
}

void report(const char* what, uint32_t value) {
    put_text(what);
    put_text(" ");
    put_number(value);
    put_line_end();
}

void report(const char* what, DosError result) { report(what, dos_result_value(result)); }

void exercise_file() {
    const char* name = arg_count >= 2 ? arg_words[1] : "TEST.DAT";
    uint16_t handle = 0;
    report("create", create_handle(&handle, name, 0));
    uint16_t written = 0;
    report("write", static_cast<uint16_t>(write_handle(handle, "hello, world", 12, &written)));
    report("written", written);
    report("close", close_handle(handle));
    report("open", open_handle_rw(&handle, name));
    report("seek", seek_handle(handle, 0, 7));
    char buffer[32];
    uint16_t done = 99;
    report("read", read_handle(handle, buffer, sizeof buffer, &done));
    buffer[done < sizeof buffer ? done : sizeof buffer - 1] = '\0';
    put_line(buffer);
    report("read at end", read_handle(handle, buffer, sizeof buffer, &done));
    report("done", done);
    report("close", close_handle(handle));
    report("read closed", read_handle(handle, buffer, sizeof buffer, &done));
    report("done", done);
    report("delete", delete_file(name));
    report("open missing", open_handle_rw(&handle, name));
}

void write_file() {
    if (arg_count < 3) return;
    uint16_t handle = 0;
    DosError error = create_handle(&handle, arg_words[1], 0);
    report("create", error);
    if (error != DosError::ok) return;
    uint16_t written = 0;
    report("write", static_cast<uint16_t>(write_handle(handle, arg_words[2],
                                                       static_cast<uint16_t>(text_length(arg_words[2])), &written)));
    report("close", close_handle(handle));
}

void show_search() {
    const char* spec = arg_count >= 2 ? arg_words[1] : "*.*";
    uint8_t mask = arg_count >= 3 ? static_cast<uint8_t>(std::strtoul(arg_words[2], nullptr, 16)) : FIND_FILES;
    FindData data;
    set_dta(&data);
    for (int found = find_first(spec, mask); found; found = find_next()) {
        char text[80];
        TextBuilder line(text);
        line.append(data.name);
        line.append(" ");
        number_text(line, data.attribute, NO_COMMAS);
        line.append(" ");
        long_number_text(line, data.size, 0);
        line.append(" ");
        date_text(line, static_cast<int16_t>((data.date >> 5) & 15), static_cast<int16_t>(data.date & 31),
                  static_cast<int16_t>((data.date >> 9) + 1980));
        line.append(" ");
        line.append(time_text(data.time >> 11, (data.time >> 5) & 63, 1));
        put_line(line.text());
    }
    put_line("end");
}

void open_one() {
    uint16_t handle = 0;
    DosError error = open_handle_rw(&handle, arg_count >= 2 ? arg_words[1] : "");
    report("open", error);
    if (error != DosError::ok) return;
    DosError closed = close_handle(handle);
    if (closed != DosError::ok) report("close", closed);
}

// A visit that searches the directory with its own record, as the
// programs' visits do, so that the walk must point DOS at its own again.
void visit_and_count(void*, const char* directory) {
    char spec[FULL_PATH_SIZE];
    uint32_t count = 0;
    if (join_path(spec, sizeof spec, directory, "*.*") == 0) {
        FindData data;
        set_dta(&data);
        for (int found = find_first(spec, FIND_FILES_AND_DIRS); found; found = find_next()) ++count;
    }
    put_text("visit ");
    put_text(directory);
    put_text(" ");
    put_number(count);
    put_line_end();
}

void report_unreadable(void*, const char* directory) {
    put_text("unreadable ");
    put_line(directory);
}

void walk() {
    DirectoryWalk walk = {visit_and_count,    find_switch("S") != 0, number_argument(2),
                          number_argument(3), report_unreadable,     nullptr};
    walk_directories(arg_count >= 2 ? arg_words[1] : "", walk);
    put_line("walked");
}

void utiltest_main(void*) {
    write_title_line();
    int16_t code = switch_value("CODE");
    if (code < 0) exit_code = static_cast<uint8_t>(code + SWITCH_NUMBER_BIAS);
    if (find_switch("CRIT") != 0) install_critical_error_handler();
    if (arg_count >= 2 && std::strcmp(arg_words[0], "VERSION") == 0) os_version = number_argument(1);
    check_dos_version();
    if (wants_help()) {
        show_usage_text();
        stop_program();
    }
    const char* operation = arg_count >= 1 ? arg_words[0] : "";
    if (std::strcmp(operation, "ARGS") == 0)
        show_args();
    else if (std::strcmp(operation, "FULLPATH") == 0)
        show_full_paths();
    else if (std::strcmp(operation, "SPEC") == 0)
        show_completed_specs();
    else if (std::strcmp(operation, "CURDIR") == 0)
        show_current_directory();
    else if (std::strcmp(operation, "DRIVE") == 0)
        show_drives();
    else if (std::strcmp(operation, "CHECK") == 0)
        report("check", static_cast<uint32_t>(check_drive(arg_words[1][0])));
    else if (std::strcmp(operation, "ASK") == 0)
        ask_questions();
    else if (std::strcmp(operation, "PAUSE") == 0)
        list_with_pauses();
    else if (std::strcmp(operation, "BEEP") == 0)
        ring_bells();
    else if (std::strcmp(operation, "FILE") == 0)
        exercise_file();
    else if (std::strcmp(operation, "WRITE") == 0)
        write_file();
    else if (std::strcmp(operation, "FIND") == 0)
        show_search();
    else if (std::strcmp(operation, "OPEN") == 0)
        open_one();
    else if (std::strcmp(operation, "VERSION") == 0)
        put_line("version ok");
    else if (std::strcmp(operation, "WALK") == 0)
        walk();
    else {
        put_line("Unknown operation");
        exit_code = 1;
    }
}

const UtilityProgram UTILTEST_PROGRAM = {"UT-Utiltest, ", USAGE,         DATA_PARAGRAPHS_FULL,
                                         STATIC_DATA_NQ,  utiltest_main, nullptr};

}  // namespace

int main(int argc, char** argv) { run_utility(UTILTEST_PROGRAM, argc, argv); }
