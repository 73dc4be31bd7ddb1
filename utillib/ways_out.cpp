// The ways out of a utility: the exit with its code, the exit routine of
// the program, and the stops after a failure in the suite's words.
#include "platform/dos.h"
#include "utillib/console.h"
#include "utillib/disk.h"
#include "utillib/frame.h"

void exit_program() {
    // DOS 1.x ends a program through its PSP, which has no exit code.
    if ((os_version & 0xFF) < 2) dos_exit(0);
    dos_exit(exit_code);
}

void exit_after_reset() {
    reset_disks();
    exit_program();
}

void stop_program() {
    const UtilityProgram* program = current_program();
    if (program != nullptr && program->exit_routine != nullptr) program->exit_routine(program_context());
    // An exit routine must not return; should one do so, end here all the same.
    exit_program();
}

void stop_failed() {
    exit_code = 1;
    stop_program();
}

void stop_with(const char* message) {
    put_line(message);
    stop_failed();
}

void stop_directory_not_found(const char* path) {
    put_text("Directory not found ");
    stop_with(path);
}

void stop_unreadable_drive(char letter) {
    char text[] = "Unable to read from drive ?";
    text[sizeof text - 2] = letter;
    stop_with(text);
}

void fail_out_of_memory() {
    put_line_end();
    put_line("Insufficient memory");
    exit_code = 1;
    exit_program();
}

void put_error_operation(const char* operation) {
    put_text("Error ");
    put_text(operation);
}
