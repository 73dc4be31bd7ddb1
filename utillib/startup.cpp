// The entry of a utility: the host machine, the Unix habits --help and
// --version, the DOS command tail, and the frame's start-up.
#include <cstring>

#include "platform/dos.h"
#include "platform/host.h"
#include "utillib/cmdline.h"
#include "utillib/console.h"
#include "utillib/frame.h"

namespace {

// What the start-up keeps on the stack below the main routine: the copy of
// the command tail (up to 127 characters and its zero) and its own frames.
constexpr uint16_t TAIL_COPY_BYTES = 128;
constexpr uint16_t STARTUP_FRAME_BYTES = 16;

// The copy of the command tail that the words are cut from; it lives for the run.
char tail_copy[TAIL_COPY_BYTES];

const char* const HOST_NOTES[] = {
    "",
    "On this host:",
    "  DOSDRIVE_A ... DOSDRIVE_Z  the host directory, or FAT disk image file or",
    "                             device, that the drive letter stands for;",
    "                             PATH#N takes partition N of a disk image.",
    "                             C: is the current host directory when unset.",
    "  DOSDRIVE                   the current drive letter (C when unset).",
    "  DOSDRIVE_A_BAD=12,100-120  sectors of an image drive that fail to read and write.",
    "  Type DOS paths with backslashes and quote them, with any * or ? pattern,",
    "  so that the shell passes them on unchanged.  Host paths go in the",
    "  settings only; '/' always starts a switch.",
    "  A host name that is no 8.3 name shows as an alias such as LO5850~1.DOC;",
    "  dosdrives 'C:\\' lists each DOS name of C:\\ beside its host name.",
    "  Answers may be piped as text lines: printf 'y\\n' | ...  DOS_TEXT=utf8",
    "  makes redirected output plain UTF-8 text.",
    "  Exit codes: 0 done, 1 an error was reported or the piped answers ran out,",
    "  130 broken off by Ctrl-C, 128 + N ended by signal N.",
    nullptr,
};

// The program text without its ", ": "NQ-Notelo".
void put_program_name(const char* program_text) {
    int16_t length = text_length(program_text);
    while (length > 0 && (program_text[length - 1] == ' ' || program_text[length - 1] == ',')) --length;
    for (int16_t i = 0; i < length; ++i) put_char(program_text[i]);
}

[[noreturn]] void show_host_help() {
    write_title_line();
    show_usage_text();
    for (const char* const* line = HOST_NOTES; *line != nullptr; ++line) put_line(*line);
    const char* const* examples = current_program()->host_examples;
    if (examples != nullptr) {
        put_line_end();
        put_line("Examples:");
        for (const char* const* line = examples; *line != nullptr; ++line) put_line(*line);
    }
    exit_code = 0;
    exit_program();
}

[[noreturn]] void show_version() {
    put_program_name(current_program()->program_text);
    put_text(", Quennet Issue, version ");
    put_line(SUITE_VERSION);
    exit_code = 0;
    exit_program();
}

}  // namespace

void run_utility(const UtilityProgram& program, int argc, char** argv, void* context) {
    host_start(ProgramKind::Utility, argc, argv);
    // A Ctrl-C break (and SIGINT, SIGTERM, SIGHUP) ends with the current exit_code.
    dos_set_break_exit_code(&exit_code);
    frame_setup(program, context);

    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) show_host_help();
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) show_version();

    char tail[128];
    if (host_command_tail(argc, argv, tail) < 0) {
        // Cutting the tail to DOS's length could name another file.
        write_error_text("Command line too long");
        write_error_text("\r\n");
        exit_code = 1;
        exit_program();
    }

    // The stack is whole at start: its first frame always fits.
    (void)stack_take(TAIL_COPY_BYTES + STARTUP_FRAME_BYTES);
    std::memcpy(tail_copy, tail, sizeof tail_copy);
    tail_copy[sizeof tail_copy - 1] = '\0';
    split_command_line(tail_copy);
}
