// Replaying keyboard macros: Alt-0 to Alt-9 play the show's own, Alt-A to
// Alt-Z those of the macro file.  A step is delivered as if it were typed.
#pragma once

#include <cstdint>

// Where the event check_macro_key looks at came from.
enum class MacroKeyMode { from_keyboard, from_step };

// The slot an event selects (only type-1 events do), or -1.
int macro_key_slot(uint16_t event_type, int16_t event_value);
// Given the current event: true when get_event must deliver it; a macro key
// starts its macro (or shows "Macro in use!") and is not delivered.
[[nodiscard]] bool check_macro_key(MacroKeyMode mode);
// The next step of the playing macro into the current event: true when it
// is to be delivered.
[[nodiscard]] bool macro_step();
// The macro box: stays until '!' is typed (or Ctrl-Break).
void show_macro_message(const char* text);
