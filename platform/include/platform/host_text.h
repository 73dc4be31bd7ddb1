// Host names (file names, paths, settings) as text for the host's terminal.
//
// A host name is bytes, most often UTF-8.  Written to a terminal as they are,
// some of them would be taken as commands: the C0 controls (00h-1Fh), DEL
// (7Fh) and the C1 controls (U+0080-U+009F, and a bare byte 80h-9Fh, which a
// terminal in 8-bit mode reads as one, 9Bh as the start of an escape
// sequence).  This module shows each of them as '?' and leaves every other
// byte as it is.  It is not a conversion of character sets.
#pragma once

#include <string>

// `name` with each control character as '?'.
std::string host_text_for_terminal(const std::string& name);
