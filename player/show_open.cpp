/*
 * Opens a show file, hands it to load_show, closes it and requests a redraw, whether or not the
 * load worked; a failed open returns before any of that. The named path reports a load error as 2,
 * the default path with a fatal message.
 */
#include "show_open.h"

#include <cstring>

#include "display.h"
#include "message_box.h"
#include "show_loader.h"

namespace {
const char DEFAULT_SHOW[] = "_FILE_0.PVX";
}

int load_named_show(char* name) {
    // Only the last part of a path may not carry an extension.
    size_t length = std::strlen(name);
    // The scan runs backwards and stops at the last backslash, so DIR.A\SHOW passes while SHOW.PVX
    // returns 3.
    for (size_t i = length; i-- > 0 && name[i] != '\\';)
        if (name[i] == '.') return 3;
    std::strcat(name, ".pvx");
    LoadTarget t = player_load_target();
    if (open_for_reading(t.file, name, false) != 0) return 1;
    uint16_t code = load_show(t);
    int result = 0;
    if (code != 0) {
        t.show->last_load_error = code;
        result = 2;
    }
    close_file(t.file);
    request_redraw();
    return result;
}

int load_default_show() {
    LoadTarget t = player_load_target();
    if (open_for_reading(t.file, DEFAULT_SHOW, false) != 0) return 1;
    uint16_t code = load_show(t);
    if (code >= 1 && code <= 22) {
        t.show->last_load_error = code;
        fatal_message("-- ERROR LOADING _FILE_0.PVX --");
    }
    close_file(t.file);
    request_redraw();
    return 0;
}
