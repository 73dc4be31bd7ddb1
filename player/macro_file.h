// The macro file _ALT_A_Z.QM1: the macros of Alt-A to Alt-Z (slots 10-35).
#pragma once

// Reads the macro file of the current directory when there is one.  A file
// with another signature is a notice; any other failure is fatal.
void load_macro_file();
