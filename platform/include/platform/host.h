// Starting a program on the host machine.
#pragma once

#include <cstdint>

#include "platform/machine.h"

// Sets up the machine (terminal or PC_SCREEN=virtual), the drive table from
// DOSDRIVE_*, the console, and the handlers that restore the terminal and
// flush the image drives on SIGINT, SIGTERM, SIGHUP and on a crash.
// Problems with drive settings are written to standard error, one line each.
void host_start(ProgramKind kind, int argc, char** argv);

// The DOS command tail built from the host's arguments (argv[1] on): the
// words joined by one blank; an empty word, or one that holds a blank, tab,
// comma or semicolon, enclosed in double quotes (in single quotes when it
// holds a double quote).  Returns the length, or -1 when the tail would be
// longer than 126 characters.  `out` receives the text and a zero byte.
int host_command_tail(int argc, char** argv, char out[128]);

// The size of the terminal the run's screen is, in columns and rows; false
// when it has none (standard output redirected, the headless machine).
bool host_terminal_size(int* columns, int* rows);
