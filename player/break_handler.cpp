#include "break_handler.h"

#include <cstdint>

#include "platform/dos.h"
#include "platform/machine.h"

namespace {
uint16_t g_break_flag;  // only ever 0 or 1
bool g_installed;
bool g_saved_check;
}  // namespace

void install_break_handler() {
    g_saved_check = dos_get_break_check();
    dos_set_break_check(false);
    g_installed = true;
}

void remove_break_handler() {
    if (!g_installed) return;
    dos_set_break_check(g_saved_check);
    g_installed = false;
}

bool break_pending() {
    // The machine counts the breaks that came in; each one raises the flag.
    if (machine()->break_take()) g_break_flag = 1;
    return g_break_flag != 0;
}

void clear_break() { g_break_flag = 0; }

void break_state_reset() {
    g_break_flag = 0;
    g_installed = false;
}
