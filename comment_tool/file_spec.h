// Turning the typed file spec into the spec searched in each directory.
#pragma once

// Room for a typed spec (DOS's 126-character command tail) and what
// resolve_file_spec appends to it.
constexpr int FILE_SPEC_SIZE = 160;

// Copies `spec` into `out` (FILE_SPEC_SIZE bytes), upper-cased, and
// completes it: "*.*" for an empty spec, a bare drive or a trailing
// separator; separator and "*.*" after a name that is a directory; and,
// with `wildcards` (listing and /PACK), ".*" after a last name without a
// '.', '*' before a last name that begins with '.'.  A drive that does not
// exist stops the run with "Invalid drive specification".  Gives the
// drive letter.
char resolve_file_spec(const char* spec, char* out, bool wildcards);
