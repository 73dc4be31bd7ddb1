// Starting a program on the host machine, and ending it on a signal.
#include "platform/host.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/host_calls.h"
#include "dos/console.h"
#include "dos/dos_internal.h"
#include "dos/machine_select.h"
#include "drives/drive_table.h"
#include "host/drive_settings.h"
#include "pc/machine_terminal.h"
#include "platform/cp437.h"

namespace {

bool on_terminal = false;

const int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction crash_previous[sizeof CRASH_SIGNALS / sizeof CRASH_SIGNALS[0]];

void give_back_terminal() {
    console_emergency_flush();
    if (on_terminal) terminal_emergency_restore();
}

// SIGINT, SIGTERM, SIGHUP and the other signals that would end the process
// (SIGQUIT, the user signals, SIGALRM, the limits): the program ends at once:
// terminal restored, drives written out (their locks go with the process),
// and the exit status 128 + the signal's number, which Unix shells give a
// process a signal ended, so that `KZ A: /E && echo wiped` says nothing.
const int END_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ};

void on_end_signal(int sig) {
    int status = 128 + sig;
    give_back_terminal();
    drive_table_flush_all();
    if (!on_terminal && machine()) machine()->shutdown(status);
    _exit(status);
}

// A crash: the terminal and the drives first, then the signal's own
// handling (a core dump, or the sanitizer's report) as it was.
void on_crash(int sig, siginfo_t* info, void*) {
    give_back_terminal();
    drive_table_flush_all();
    for (size_t i = 0; i < sizeof CRASH_SIGNALS / sizeof CRASH_SIGNALS[0]; i++)
        if (CRASH_SIGNALS[i] == sig) sigaction(sig, &crash_previous[i], nullptr);
    // A fault comes back when the instruction runs again; a sent signal is
    // raised again.
    if (info->si_code <= 0 || sig == SIGABRT) raise(sig);
}

void on_resize(int) { terminal_note_resize(); }

// A program that ends by returning from main still gives the terminal back.
void at_exit() {
    console_end();
    if (on_terminal) terminal_emergency_restore();
}

void install_handlers() {
    struct sigaction end {};
    end.sa_handler = on_end_signal;
    sigemptyset(&end.sa_mask);
    for (int sig : END_SIGNALS) sigaddset(&end.sa_mask, sig);
    for (int sig : END_SIGNALS) sigaction(sig, &end, nullptr);

    struct sigaction crash {};
    crash.sa_sigaction = on_crash;
    crash.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&crash.sa_mask);
    for (size_t i = 0; i < sizeof CRASH_SIGNALS / sizeof CRASH_SIGNALS[0]; i++)
        sigaction(CRASH_SIGNALS[i], &crash, &crash_previous[i]);

    struct sigaction resize {};
    resize.sa_handler = on_resize;
    resize.sa_flags = SA_RESTART;
    sigemptyset(&resize.sa_mask);
    sigaction(SIGWINCH, &resize, nullptr);

    // A closed output pipe loses the output; the program goes on, as DOS's would.
    signal(SIGPIPE, SIG_IGN);
    atexit(at_exit);
}

// DOS_TEXT=utf8 asks for redirected output as plain UTF-8 text; unset, it
// is the DOS bytes.  Another value is told and changes nothing.
bool text_output_wanted() {
    const char* setting = std::getenv("DOS_TEXT");
    if (!setting || *setting == 0) return false;
    if (std::strcmp(setting, "utf8") == 0) return true;
    static const char LINE[] = "DOS_TEXT: unknown setting (utf8 gives redirected output as UTF-8 text)\n";
    (void)write_all(2, LINE, sizeof LINE - 1);
    return false;
}

}  // namespace

void host_start(ProgramKind kind, int, char**) {
    // The drive settings are checked first, so their lines reach standard
    // error before the terminal changes.
    int current = drive_table_build();

    Machine* m = nullptr;
    const char* screen = std::getenv("PC_SCREEN");
    bool headless = false;
    if (screen && std::strcmp(screen, "virtual") == 0) {
        m = virtual_machine(kind);
        headless = m != nullptr;
    }
    if (!m) {
        m = terminal_machine(kind);
        on_terminal = true;
    }
    machine_select(m);
    dos_reset(current);

    ConsoleSetup console;
    console.output_is_terminal = isatty(1);
    console.error_is_terminal = isatty(2);
    console.keys_from_machine = headless || isatty(0);
    console.keys_from_terminal = !headless && isatty(0);
    console.terminal_reports = !headless && isatty(0) && terminal_has_keyboard() && console.output_is_terminal;
    console.text_output = text_output_wanted();
    console_setup(console);
    install_handlers();
}

bool host_terminal_size(int* columns, int* rows) {
    struct winsize ws {};
    if (!on_terminal || !isatty(1) || ioctl(1, TIOCGWINSZ, &ws) != 0) return false;
    *columns = ws.ws_col;
    *rows = ws.ws_row;
    return true;
}

int host_command_tail(int argc, char** argv, char out[128]) {
    std::string tail;
    for (int i = 1; i < argc; i++) {
        // A word typed in UTF-8 reaches the program in code page 437, as
        // typed keys do, when the code page has all its characters.
        std::string typed = argv[i] ? argv[i] : "";
        cp437_from_utf8(typed, &typed);
        const char* word = typed.c_str();
        if (i > 1) tail += ' ';
        bool quote = *word == 0 || std::strpbrk(word, " \t,;") != nullptr;
        if (quote) {
            char mark = std::strchr(word, '"') ? '\'' : '"';
            tail += mark;
            tail += word;
            tail += mark;
        } else {
            tail += word;
        }
        if (tail.size() > 126) return -1;
    }
    std::memcpy(out, tail.c_str(), tail.size() + 1);
    return static_cast<int>(tail.size());
}
