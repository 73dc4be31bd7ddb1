/*
 * Replaces the running show by the one a single character names. chain_show builds the file name,
 * opens and loads the file, then sets the idle time, empties the return stack and posts a timer
 * event for the new current slide. A refused name, a failed open or a failed load goes to end_show
 * instead.
 */
#include "chain_show.h"

#include <cstring>

#include "platform/machine.h"
#include "display.h"
#include "events.h"
#include "macro_file.h"
#include "message_box.h"
#include "options.h"
#include "show_data.h"
#include "show_file.h"
#include "show_loader.h"
#include "show_records.h"
#include "slide_navigation.h"

namespace {

bool allowed_in_file_name(uint8_t c) {
    if (c <= ' ' || c == 127) return false;
    // Bytes from 128 up pass, since the list holds none of them.
    return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

// The chained file is missing or cannot be opened: its notice is drawn
// once, with its tone, before the program ends.
void chain_refused(FileError code) {
    if (const char* text = file_error_text(code)) show_message(text, MESSAGE_NOTICE);
    close_file(&player_file());
    end_show();
}

}  // namespace

bool chained_show_name(uint8_t c, char* name) {
    if (!allowed_in_file_name(c)) return false;
    // Twelve bytes are the eleven characters and the closing zero. Index 6 is the question mark,
    // so 'A' gives _FILE_A.PVX.
    std::memcpy(name, "_FILE_?.PVX", 12);
    name[6] = static_cast<char>(c);
    return true;
}

void chain_show(uint8_t c) {
    char name[12];
    if (!chained_show_name(c, name)) {
        chain_refused(file_error_from(DosError::file_not_found));
        return;
    }
    LoadTarget t = player_load_target();
    if (open_for_reading(t.file, name, true) != FileError::ok) {
        // open_for_reading has shown the notice.
        close_file(t.file);
        end_show();
        return;
    }
    FileError code = load_show(t);
    if (code != FileError::ok) {
        t.show->last_load_error = code;
        close_file(t.file);
        const char* text = file_error_text(code);
        if (text != nullptr) fatal_message(text);
        end_show();
        return;
    }
    close_file(t.file);
    if (t.show->last_load_error == FileError::ok && player_options().macros_wanted) load_macro_file();
    // get_event reads idle_seconds at the start of a wait, so the new show's timeout holds from
    // the next call on.
    event_state().idle_seconds = t.show->idle_seconds;
    return_stack_reset(&return_stack());
    uint16_t flags = get_le16(cell_data(t.pool, t.show->current_slide) + SLIDE_FLAGS);
    if (flags & SLIDE_CLEAR_TYPEIN) {
        machine()->key_discard();
        t.show->typein_length = 0;
    }
    request_redraw();
    push_event(EVENT_TIMER, static_cast<int16_t>(slide_timer(flags)));
}
