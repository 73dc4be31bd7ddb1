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
void take_host_show_path(int argc, char** argv);
