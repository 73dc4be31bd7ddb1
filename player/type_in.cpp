/*
 * Edits the type-in line held in the show data. typein_length is both the character count and the
 * index of the next free place, so Backspace just lowers it and leaves the old byte behind.
 */
#include "type_in.h"

#include "display.h"
#include "events.h"
#include "show_data.h"
#include "tones.h"

void type_in(uint16_t type, int16_t value) {
    ShowData& show = show_data();
    request_redraw();
    if (type == EVENT_CHARACTER) {
        if (show.typein_length < TYPEIN_CHARS)
            show.typein_text[show.typein_length++] = static_cast<uint8_t>(value);
        else
            request_tone(TONE_LOW);
        return;
    }
    if (type == EVENT_CONTROL && value == 8) {
        if (show.typein_length > 0)
            --show.typein_length;
        else
            request_tone(TONE_LOW);
        return;
    }
    request_tone(TONE_ERROR);
}
