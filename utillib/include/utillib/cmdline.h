// The command line of the utilities: argument words and switch words.
//
// The frame copies the DOS command tail and hands it to split_command_line,
// which cuts it into words in place (each word ends with a zero written into
// the copy), records them in two tables and calls the main routine.  Main
// routines ask find_switch, switch_value and wants_help what was given.
//
// Separators: blank, tab, ',' and ';'.  Quotes: '"' and '\''.  A switch word
// is the text after switch_char, upper-cased; argument words keep their case.
#pragma once

#include <cstdint>

constexpr int ARG_WORDS_MAX = 12;
constexpr int SWITCH_WORDS_MAX = 16;

extern char* arg_words[ARG_WORDS_MAX];
extern int16_t arg_count;
extern char* switch_words[SWITCH_WORDS_MAX];
extern int16_t switch_count;

// Results of find_switch and switch_value: 0 not given, 1 given, and
constexpr int16_t SWITCH_PLUS = 101;   // the name directly followed by '+' alone
constexpr int16_t SWITCH_MINUS = 102;  // by '-' alone (find_switch: or '_')
// switch_value gives n - 32767 (negative) for a number n from 0 to 32766
// typed after the name; add SWITCH_NUMBER_BIAS to get n back.
constexpr int16_t SWITCH_NUMBER_BIAS = 32767;

// Cuts `tail` into words and fills the tables (words beyond the limits are
// cut out but not recorded), then upper-cases the switch words.
void split_words(char* tail);
// split_words, then the main routine of the current program, then exit_program.
[[noreturn]] void split_command_line(char* tail);
// Empties the tables.
void reset_command_line();

// The switch words are tried from the last typed to the first; a word
// matches when it begins with `name` (upper case) and the character after
// the name is not a capital letter.
int16_t find_switch(const char* name);
int16_t switch_value(const char* name);

// 1 for a lone "?" argument (and no switch) or a /HELP switch, else 0.
int wants_help();
