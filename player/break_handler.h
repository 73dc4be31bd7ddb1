// Ctrl-Break: the player switches DOS's break checking off and takes the
// break key itself.  The handler only raises break_flag; the main flow reads
// and clears it.
#pragma once

// Records DOS's break-checking state and switches checking off.
void install_break_handler();
// Puts DOS's break checking back as it was.
void remove_break_handler();
// Whether a Ctrl-Break has come and not yet been cleared.
bool break_pending();
void clear_break();
// Tests start from no break.
void break_state_reset();
