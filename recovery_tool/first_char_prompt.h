// Finding the lost first character of an erased entry: from the file spec,
// from the user, or chosen in automatic mode.
#pragma once

#include <cstdint>

#include "entry_listing.h"
#include "erased_scan.h"

// Writes "'", the display name with `c` as its first character in lower
// case (no quote after it).
void put_quoted_name(const char display_name[DISPLAY_NAME_SIZE], uint8_t c);

// The character entry `index` gets back, after its listing line has been
// written: the character taken, or 0 when the entry stays erased (skipped
// by the user, or no unique character in automatic mode, which sets
// exit_code 1).  Ctrl-C at a question ends the run.  `offered` (0: none),
// the character a long name's checksum gives, when no entry has that name:
// automatic mode takes it, and the question asked after Y offers it for
// Enter.
uint8_t obtain_first_char(const ErasedScan& scan, uint16_t index, const char display_name[DISPLAY_NAME_SIZE],
                          uint8_t offered);
