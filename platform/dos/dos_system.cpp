// Version, switch character, critical-error mode, break checking and exit.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/host_calls.h"
#include "dos/console.h"
#include "dos/dos_internal.h"
#include "drives/drive_table.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace {

struct SystemState {
    bool critical_handler = false;
    bool break_check = true;
    const uint8_t* break_exit_code = nullptr;
};
SystemState state;

}  // namespace

DosError dos_result(uint16_t function_word, DosError code) {
    if (code != DRIVE_CRITICAL) return code;
    return state.critical_handler ? dos_function_word_result(function_word) : DosError::invalid_data;
}

void dos_enter() { console_send_due(); }

void dos_reset(int current_drive) {
    state = SystemState();
    dos_reset_files();
    dos_reset_searches();
    dos_reset_paths(current_drive);
}

uint16_t dos_version() {
    dos_enter();
    return 3 | (30 << 8);
}

uint8_t dos_switch_char() {
    dos_enter();
    return '/';
}

void dos_set_critical_handler(bool installed) { state.critical_handler = installed; }

bool dos_get_break_check() { return state.break_check; }

void dos_set_break_check(bool on) { state.break_check = on; }

void dos_set_break_exit_code(const uint8_t* code) { state.break_exit_code = code; }

uint8_t dos_break_status() {
    uint8_t code = state.break_exit_code ? *state.break_exit_code : 0;
    return code > BREAK_EXIT_STATUS ? code : BREAK_EXIT_STATUS;
}

void dos_break_exit() {
    // DOS shows the break before it ends the program.
    static const char SHOWN[] = "^C\r\n";
    console_write(ConsoleStream::output, SHOWN, sizeof SHOWN - 1);
    dos_exit(dos_break_status());
}

void dos_exit(uint8_t code) {
    console_end();
    drive_table_flush_all();
    // A run whose writes did not all reach a device has not done its work:
    // each such drive is named, and the run ends with 1 unless its code
    // says more.
    for (int drive = 0; drive < 26; drive++) {
        int error = drive_table_flush_error(drive);
        if (error == 0) continue;
        char line[160];
        int n = std::snprintf(line, sizeof line, "DOSDRIVE_%c: what was written did not reach the device (%s)\n",
                              'A' + drive, std::strerror(error));
        if (n > 0) write_all(2, line, std::min<size_t>(static_cast<size_t>(n), sizeof line - 1));
        if (code == 0) code = 1;
    }
    // A key read that met the end of a piped input was answered by nobody:
    // the run did not do what its script asked.
    if (console_input_ran_out()) {
        static const char RAN_OUT[] = "standard input ended before the question was answered\n";
        write_all(2, RAN_OUT, sizeof RAN_OUT - 1);
        if (code == 0) code = 1;
    }
    if (Machine* m = machine()) m->shutdown(code);
    _exit(code);
}
