/*
 * Opens a show file, by a given name or the default one, runs load_show on the player's own pool
 * and tables, and turns the file error code into a ShowOpen result or a fatal message.
 */
#include "show_open.h"

#include <cstring>

#include "display.h"
#include "message_box.h"
#include "show_loader.h"

namespace {
const char DEFAULT_SHOW[] = "_FILE_0.PVX";
}

ShowOpen load_named_show(char* name) {
    // Only the last part of a path may not carry an extension.
    size_t length = std::strlen(name);
    // Scans back from the end and stops at a backslash, so C:\A.B\DEMO is accepted while DEMO.PVX
    // is refused with the name unchanged.
    for (size_t i = length; i-- > 0 && name[i] != '\\';)
        if (name[i] == '.') return ShowOpen::has_extension;
    std::strcat(name, ".pvx");
    LoadTarget t = player_load_target();
    if (open_for_reading(t.file, name, false) != FileError::ok) return ShowOpen::not_opened;
    FileError code = load_show(t);
    ShowOpen result = ShowOpen::loaded;
    if (code != FileError::ok) {
        t.show->last_load_error = code;
        result = ShowOpen::not_loaded;
    }
    close_file(t.file);
    // Needed after a failed load too, since load_show may have emptied slide_screen.
    request_redraw();
    return result;
}

ShowOpen load_default_show() {
    LoadTarget t = player_load_target();
    if (open_for_reading(t.file, DEFAULT_SHOW, false) != FileError::ok) return ShowOpen::not_opened;
    FileError code = load_show(t);
    uint16_t value = file_error_value(code);
    if (value >= 1 && value <= 22) {
        t.show->last_load_error = code;
        fatal_message("-- ERROR LOADING _FILE_0.PVX --");
    }
    close_file(t.file);
    request_redraw();
    return ShowOpen::loaded;
}
