// The file spec of a run: completing what was typed into a working path.
#pragma once

// Copies `spec` (already upper case) into `buffer` (FULL_PATH_SIZE bytes)
// and completes it: "*.*" after an empty spec, a bare drive or a trailing
// separator, and a separator and "*.*" after a spec that names a directory.
// A drive letter that names no drive stops the program with "Invalid drive
// specification".  Gives the drive letter; sets *fits to 0 (the buffer then
// holds an empty text) when the completed spec would not fit the buffer.
char normalise_file_spec(const char* spec, char* buffer, int* fits);

// 1 when `typed` ends with "*.*" (so that a name pattern beginning with
// "*.*" was typed as such, not completed from a directory, a drive or a
// trailing separator).
int typed_all_files(const char* typed);
