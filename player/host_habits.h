// The habits a Unix user brings to the player's command line: a sole
// --help or --version, and a sole argument that is the host path of a show
// file.  Every DOS form of the command line (a show name, the options) is
// left as it is and read by parse_command_line.
#pragma once

// The command line is a sole --help or --version.
bool is_host_request(int argc, char** argv);

// Writes the help text or the version to standard output and ends the
// program with code 0.  Needs a started host machine.
[[noreturn]] void answer_host_request(const char* word);

// A sole argument that ends in ".pvx" (in any case) and names an existing
// host file: its folder becomes drive C: and the current drive, and the
// argument becomes the show's DOS name without its extension.  Anything
// else stays as it is.
// The argument is ".pvx" host path (it holds '/') that leads to nothing:
// "MORVIX: no such file: PATH" on standard error and the end with code 1,
// before the screen is touched.
void take_host_show_path(int argc, char** argv);

// After the player's refusal of the screen: the terminal's size and the
// 80 x 25 it needs, on standard error.
void explain_screen_refusal();

// The show `name` (as the player opened it) was not found: its DOS path is
// told on standard error once the screen is given back (write_host_notes).
void note_show_not_found(const char* name);
void write_host_notes();
