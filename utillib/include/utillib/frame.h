// The program frame of the utilities NQ, RX, SX and KZ: start-up, the
// exit code and the ways out, the DOS version test, the critical-error
// handler, the title line and usage text, and the small heap of the data
// segment.
//
// A utility supplies one UtilityProgram and hands it to run_utility from its
// C++ main:
//
//     namespace {
//     const char* const USAGE[] = {"  NQ [filespec] ...", "", ..., nullptr};
//     void nq_main(void* context) { write_title_line(); check_dos_version(); ... }
//     const UtilityProgram NQ_PROGRAM = {"NQ-Notelo, ", USAGE, DATA_PARAGRAPHS_FULL,
//                                        STATIC_DATA_NQ, nq_main, nq_stop};
//     }  // namespace
//     int main(int argc, char** argv) { NqRun nq(...); run_utility(NQ_PROGRAM, argc, argv, &nq); }
//
// run_utility starts the host machine, builds the DOS command tail, lays out
// the data segment, asks DOS for its version and switch character, splits
// the tail into words and switches and calls the main routine; when main
// returns the program ends through exit_program.  The context given to
// run_utility (the program's state for the run, or nullptr) is what the
// main routine and the exit routine are called with.
#pragma once

#include <cstdint>

// The edition of the suite, shown by --version.
extern const char* const SUITE_VERSION;

// The paragraphs kept for the data segment: 64 KB, or 10 KB for RX, which
// leaves the rest of memory to its large directory and FAT blocks.
constexpr uint16_t DATA_PARAGRAPHS_FULL = 4096;
constexpr uint16_t DATA_PARAGRAPHS_RX = 640;

// The stack lies directly above the program's static data.
constexpr uint16_t STACK_BYTES = 4000;

// The static data of each utility (texts, tables, settings and zeroed
// globals) at the start of its 64 KB data segment.  The heap gets what the
// data segment has left above the stack, so heap_room gives each program
// the room its data segment leaves.
constexpr uint16_t STATIC_DATA_NQ = 7808;
constexpr uint16_t STATIC_DATA_RX = 3584;
constexpr uint16_t STATIC_DATA_SX = 5632;
constexpr uint16_t STATIC_DATA_KZ = 5120;

struct UtilityProgram {
    const char* program_text;             // "NQ-Notelo, " ...: starts the title line
    const char* const* usage_lines;       // the usage text, one line each, ending with nullptr
    uint16_t data_paragraphs;             // DATA_PARAGRAPHS_FULL or DATA_PARAGRAPHS_RX
    uint16_t static_data_bytes;           // the program's initialised and zeroed data, below the stack
    void (*main_routine)(void* context);  // called once the command line is split
    // The program's exit routine as the library sees it: every library stop
    // (check_dos_version, check_drive, ask_yes_no, the pause keys) ends
    // through it.  nullptr means exit_program; RX and KZ reset the disks
    // (exit_after_reset).  It must not return.
    void (*exit_routine)(void* context);
    // What --help adds after the host notes: the program's own examples and
    // notes, one line each, ending with nullptr.
    const char* const* host_examples = nullptr;
};

// ---- Frame globals ----
extern uint8_t exit_code;     // handed to DOS at the end; 0 at start, 1 after a failure
extern uint16_t os_version;   // DOS 30h: major in the low byte, minor in the high byte
extern char path_separator;   // '\\', or '/' when DOS reports a switch character other than '/'
extern char switch_char;      // '/': starts a switch word on the command line; never changed
extern uint8_t screen_lines;  // 25; the pause count lowers it to 23 for /TV
extern uint16_t data_top;     // offset of the last byte of the data segment
extern uint16_t stack_limit;  // lowest offset of the stack

// ---- Start-up ----

// The program's entry: never returns.  A sole argument --help shows the
// usage text, a note on the host settings and the program's host examples
// and ends with code 0; a sole
// --version shows the version and ends with code 0.  A command tail longer
// than DOS's 126 characters is refused with "Command line too long" on
// standard error and exit code 1.  `context` is handed to the program's
// main and exit routines; it must live until the program ends.
[[noreturn]] void run_utility(const UtilityProgram& program, int argc, char** argv, void* context = nullptr);

// Sets the frame up for `program` as start-up does after the host machine
// is started: lays out the data segment (the build setting's paragraphs, the
// static data, the stack, an empty heap), clears the frame's and the
// library's zeroed state, reads the DOS version and the switch character.
// Tests use it to set up a fresh frame.
void frame_setup(const UtilityProgram& program, void* context = nullptr);

// The program and the context frame_setup was given (nullptr before): the
// frame calls the program's main and exit routines with that context.
const UtilityProgram* current_program();
void* program_context();

// "Incorrect DOS version" and stop_program under DOS 1.x; otherwise 0.
int check_dos_version();

// From now on a critical disk error makes the failing DOS call return a
// failure (the function word it was given) instead of asking the user.
void install_critical_error_handler();

// Writes the title line to standard error: the program text, "Quennet Issue",
// ", ", the copyright line and two line ends.
void write_title_line();

// Writes the program's usage text to standard output, a line end after each line.
void show_usage_text();

// ---- The ways out ----
//
// Every end of a run, from any depth, goes through exit_program with the
// exit_code of that moment.  A stop inside the run goes through the
// program's exit routine (stop_program reaches it from shared code), so
// that RX and KZ reset the disks first.  A failure that stops the run is
// worded by stop_with or one of the message patterns after it: its message
// and a line end on standard output, exit_code 1, then stop_program.  A
// stop the user chose (Esc, Ctrl-C or F10 at a question or a pause), and an
// end with nothing left to do, leave exit_code as it was.

// Ends the program with exit_code (DOS 4Ch).  Under DOS 1.x the program ends
// through its PSP and the code is lost.
[[noreturn]] void exit_program();

// reset_disks (utillib/disk.h), then exit_program: the exit routine of RX and KZ.
[[noreturn]] void exit_after_reset();

// Ends the program through its exit routine (UtilityProgram::exit_routine,
// else exit_program).  Every library operation that stops the program calls it.
[[noreturn]] void stop_program();

// exit_code 1, then stop_program: the end of a run stopped by a failure
// whose message the caller has written, line end included.
[[noreturn]] void stop_failed();

// `message` and a line end, then stop_failed.
[[noreturn]] void stop_with(const char* message);

// The message patterns of the suite's stops, each through stop_with:
// "Directory not found " and the path, "Unable to read from drive " and
// the letter.
[[noreturn]] void stop_directory_not_found(const char* path);
[[noreturn]] void stop_unreadable_drive(char letter);

// A line end, "Insufficient memory" and a line end, exit_code 1, then
// exit_program itself: no disk reset, even in RX and KZ.  The stop of every
// utility for a memory block it cannot have.
[[noreturn]] void fail_out_of_memory();

// "Error " and an operation word ("opening ", "reading ", "writing ",
// "closing ", "deleting ", "verifying ") with no line end: the head of the
// suite's error lines, which the caller completes with the file or object.
void put_error_operation(const char* operation);

// ---- The heap: from the top of the stack up to data_top ----

// A block of at least `bytes` bytes (aligned for any use), or nullptr.
[[nodiscard]] void* heap_alloc(uint16_t bytes);
// Gives a block from heap_alloc back; nullptr is ignored.
void heap_free(void* block);
// data_top minus the heap's current end: the bytes by which the heap can still grow.
uint16_t heap_room();

// ---- The stack of the data segment ----
// The host's own stack holds the C++ frames; these count what a recursive
// walk keeps on the 4,000-byte stack of the data segment, so that its depth
// test ("fewer than 150 bytes above stack_limit") counts real stack room.

// Bytes of the stack still free above stack_limit.
uint16_t stack_room();
// Takes `bytes` for one level of a walk: 0, or 1 (nothing taken) when they
// do not fit above stack_limit.
[[nodiscard]] int stack_take(uint16_t bytes);
// Gives back what stack_take took.
void stack_give(uint16_t bytes);
