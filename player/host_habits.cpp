/*
 * Fits a Unix style of command line, and messages for a shell, around the DOS-style player. main
 * calls is_host_request first, and answer_host_request then ends the program; otherwise
 * take_host_show_path may replace argv[1] before player_main gets the arguments. Messages go
 * straight to standard error, except the show-not-found note: it waits in pending_note until
 * write_host_notes is called, since text written while the screen is in use would be lost in it.
 */
#include "host_habits.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/host_drives.h"
#include "platform/machine.h"
#include "player_run.h"

namespace {

// The option list and the 0-999 range repeat what parse_command_line and read_mem accept, so a
// change there needs one here.
const char HELP[] = "Usage: MORVIX [SHOW] [options]    plays SHOW.PVX from the current directory\r\n"
                    "       MORVIX PATH/TO/SHOW.PVX    plays that file, its folder as drive C:\r\n"
                    "       MORVIX --help | --version\r\n"
                    "\r\n"
                    "MORVIX plays a presentation show full-screen on an 80 x 25 text screen.\r\n"
                    "SHOW is the show's DOS name without its extension (DEMO for DEMO.PVX), found\r\n"
                    "in the current directory of the current drive; a DOS path such as\r\n"
                    "'C:\\SHOWS\\DEMO' may lead to it.  Without SHOW the player plays _FILE_0.PVX.\r\n"
                    "The keys are the show's own: a key it does not bind moves to the next slide,\r\n"
                    "and Ctrl-C (the PC's Ctrl-Break) ends the show.\r\n"
                    "\r\n"
                    "Options (a dash and the word, in any case, anywhere on the line):\r\n"
                    "  -macros     also load the keyboard macros of Alt-A ... Alt-Z from the file\r\n"
                    "              _ALT_A_Z.QM1 in the current directory\r\n"
                    "  -xlate HEX  show each screen attribute as another: HEX is groups of four hex\r\n"
                    "              digits, an attribute and the one to show for it (-xlate 1F70);\r\n"
                    "              every attribute not named shows as 07 (grey on black), 70 as 70\r\n"
                    "  -mem KB     take at most about KB kilobytes (0-999) for the show's data;\r\n"
                    "              by default the player takes all the memory it has (500 KB)\r\n"
                    "  -snow, -ega, -compaq\r\n"
                    "              write each frame to the screen at once, without waiting for\r\n"
                    "              the display's retrace\r\n"
                    "  -slow       wait for a retrace before each character cell (slowest)\r\n"
                    "  -xxx        accepted; does nothing\r\n"
                    "  Without -snow, -ega, -compaq or -slow, frames are written in bursts between\r\n"
                    "  retraces.  An unknown option, or a bad -xlate or -mem value, ends the player\r\n"
                    "  with a message and exit code 0, before the screen is touched.\r\n"
                    "\r\n"
                    "On this host:\r\n"
                    "  The player needs a terminal of at least 80 x 25.  DOSDRIVE_C (the current\r\n"
                    "  directory when unset) and the other DOSDRIVE_x settings name its drives;\r\n"
                    "  dosdrives lists them.  PC_SOUND=off keeps it silent; PC_SCREEN=virtual\r\n"
                    "  runs it headless with scripted keys (PC_KEYS) and a record (PC_LOG).\r\n"
                    "  Exit codes: 0 the show ended; 1 the screen cannot be used, a fatal error\r\n"
                    "  was shown or a host path leads to no file; 128 + N ended by signal N.\r\n"
                    "  See MORVIX(1).\r\n";

// Words shorter than four characters are refused first, as length - 4 would wrap round in an
// unsigned type. OR with 0x20 folds the letters to lower case: 'P' (0x50) becomes 'p' (0x70).
bool ends_with_pvx(const char* word) {
    size_t length = std::strlen(word);
    if (length < 4 || word[length - 4] != '.') return false;
    const char* ext = word + length - 3;
    return (ext[0] | 0x20) == 'p' && (ext[1] | 0x20) == 'v' && (ext[2] | 0x20) == 'x';
}

// The show's name for the command line: the DOS name less ".PVX".
char show_word[13];

// What the run has left to tell on standard error once the screen is given
// back.
std::string pending_note;

void write_stderr(const char* text) {
    uint16_t done = 0;
    // Standard error is the last word: a failed write has nowhere to be told.
    (void)dos_write(2, text, static_cast<uint16_t>(std::strlen(text)), &done);
}

}  // namespace

// Picks one of three reasons: the terminal's size is known, so it was too small; there is a
// terminal machine but no size, so output goes elsewhere; or the machine is the headless one,
// where the video mode decides.
void explain_screen_refusal() {
    int columns = 0, rows = 0;
    char line[160];
    if (host_terminal_size(&columns, &rows))
        std::snprintf(line, sizeof line, "MORVIX: the terminal is %d x %d; the player needs 80 x 25 or more\r\n",
                      columns, rows);
    else if (std::strcmp(machine()->name(), "terminal") == 0)
        std::snprintf(line, sizeof line,
                      "MORVIX: standard output is no terminal; the player needs one of at least 80 x 25\r\n");
    else
        std::snprintf(line, sizeof line,
                      "MORVIX: the headless machine is in video mode %d (PC_MODE); the player needs 3 or 7\r\n",
                      machine()->video_mode());
    write_stderr(line);
}

// Builds the full DOS path as the user would write it. With SHOWS as the current directory of C:,
// "c:demo.pvx" becomes "C:\SHOWS\DEMO.PVX"; "\demo.pvx" skips the directory and starts at the
// root.
void note_show_not_found(const char* name) {
    // The DOS path looked for: the name on the current drive and directory.
    std::string path;
    const char* rest = name;
    uint8_t drive = dos_current_drive();
    if (name[0] != 0 && name[1] == ':') {
        // Clearing bit 0x20 folds the letter to upper case: 'c' gives 'C', less 'A' is drive 2,
        // counted from 0 for A.
        drive = static_cast<uint8_t>((name[0] & ~0x20) - 'A');
        rest = name + 2;
    }
    path += static_cast<char>('A' + drive);
    path += ":\\";
    char directory[64];
    // This call counts drives from 1, hence the + 1. In the root the directory is empty, and
    // adding it would double the backslash; a failed call also leaves the path at the root.
    if (*rest != '\\' && *rest != '/' &&
        dos_current_directory(static_cast<uint8_t>(drive + 1), directory) == DosError::ok && directory[0] != 0) {
        path += directory;
        path += "\\";
    }
    while (*rest == '\\' || *rest == '/') ++rest;
    // Only ASCII a to z are raised; other bytes, such as code page 437 letters, stay as they are.
    for (; *rest; ++rest) path += *rest >= 'a' && *rest <= 'z' ? static_cast<char>(*rest - 0x20) : *rest;
    // A later note replaces an earlier one, so at most one is told.
    pending_note = "MORVIX: " + path + " was not found\r\n";
}

// The note is cleared once written, so a second call writes nothing.
void write_host_notes() {
    if (pending_note.empty()) return;
    write_stderr(pending_note.c_str());
    pending_note.clear();
}

// The match is exact and needs a sole argument. In company, "--help" goes on to
// parse_command_line, which reads it as the unknown option "-help".
bool is_host_request(int argc, char** argv) {
    return argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0);
}

// Any word but --help gets the version, so the caller must have checked it with is_host_request.
void answer_host_request(const char* word) {
    if (std::strcmp(word, "--help") == 0) {
        write_stdout(HELP);
    } else {
        write_stdout("MORVIX, Quennet Issue, version " SUITE_VERSION_TEXT "\r\n");
    }
    // The function is declared noreturn, and this call is what keeps that promise.
    dos_exit(0);
}

// Must run before player_main, which is to see the changed argv[1]. An argument that is not taken
// over stays for the option parser to read as a DOS word.
void take_host_show_path(int argc, char** argv) {
    if (argc != 2 || !ends_with_pvx(argv[1])) return;
    // Room for a DOS 8.3 name: 8 + 1 + 3 characters and the NUL.
    char dos_name[13];
    int found = host_file_as_drive_c(argv[1], dos_name);
    // A host path (it holds '/', which no DOS word of the player's does)
    // that leads to nothing is told as the shell would tell it.
    if (found == 2 && std::strchr(argv[1], '/') != nullptr) {
        std::string line = "MORVIX: no such file: " + cp437_shown_host_text(argv[1]) + "\r\n";
        write_stderr(line.c_str());
        dos_exit(1);
    }
    // Other results leave the argument alone, and so does a 2 for a word without '/', which may
    // still be a DOS name.
    if (found != 0) return;
    // Cutting at the last dot turns "DEMO.PVX" into "DEMO", the form in which a show is named on
    // the command line.
    char* dot = std::strrchr(dos_name, '.');
    if (dot == nullptr) return;
    *dot = '\0';
    // argv[1] is read after this function returns, so the name must move from the local buffer to
    // static storage.
    std::memcpy(show_word, dos_name, sizeof show_word);
    argv[1] = show_word;
}
