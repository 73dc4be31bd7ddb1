// The pieces of a listing line, the directory heading and the summary.
//
// A listing line: the name column (12 characters), the details (a blank,
// the size in 10, two blanks, the date in 8, two blanks, the time in 6:
// 29 characters), two blanks and up to 36 characters of comment; with /L
// the name column, two blanks and up to 65 characters of comment.
#pragma once

#include <cstdint>

#include "utillib/paths.h"

struct NqRun;
struct RunSettings;

constexpr int NAME_COLUMN_WIDTH = 12;
constexpr int DETAILS_WIDTH = 29;
// A size too wide for its field of 10 widens the details: 4,294,967,295.
constexpr int DETAILS_MAX = DETAILS_WIDTH + 3;
constexpr int SHORT_COMMENT_CHARS = 36;

// The name column of `shown_name` into `out` (13 bytes): a leading "." or
// ".." as it is, the name up to 8 characters, the extension from the tenth
// character, blanks up to 12.
void name_column_text(const char* shown_name, char (&out)[NAME_COLUMN_WIDTH + 1]);
// The details of an entry into `out` (30 bytes, or up to DETAILS_MAX + 1 for
// a size too wide for its field).
void details_text(const FindData& entry, char (&out)[DETAILS_MAX + 1]);

void list_name(const char* shown_name);
void list_details(const FindData& entry);
// Two blanks and up to `limit` characters of the comment.
void list_comment(const char* comment, int limit);

// Once per directory (see begin_directory_listing) and never in the
// full-screen editor: an empty line when entries were already handled,
// " Directory of " dir, and an empty line.
void begin_directory_listing(NqRun& nq);
void list_heading(NqRun& nq, const char* dir);

// The closing line of the run ("  3 comments added", " 12 files found ...").
void write_summary(const RunSettings& settings);
