// The questions and choices that give an erased entry its first character.
#include "first_char_prompt.h"

#include "name_check.h"
#include "utillib/calendar.h"
#include "utillib/console.h"
#include "utillib/frame.h"
#include "utillib/keyboard.h"

namespace {

// The width of the question, and of the one that offers a character.
constexpr int ASK_WIDTH = 55;
constexpr int OFFER_WIDTH = 60;

void put_question(uint8_t offered) {
    if (offered == 0) {
        clear_line(ASK_WIDTH);
        put_text("Enter the first character of the filename: ");
        return;
    }
    clear_line(OFFER_WIDTH);
    char first[2] = {static_cast<char>(offered), '\0'};
    put_text("Enter the first character of the filename (Enter for ");
    put_text(first);
    put_text("): ");
}

// The ask loop: a character the user typed (upper-cased, valid), `offered`
// for Enter when it is not 0, or 0 for Esc or F10.
uint8_t ask_first_char(uint8_t offered) {
    // The same choice of width as in put_question, so that giving up clears as much of the line as
    // the question was given.
    int width = offered == 0 ? ASK_WIDTH : OFFER_WIDTH;
    while (true) {
        put_question(offered);
        Key key = read_key();
        if (key.extended) {
            if (key.code == SCAN_F10) {
                clear_line(width);
                return 0;
            }
            alarm_beep();
            continue;
        }
        if (key.code == KEY_CTRL_C) {
            put_line_end();
            exit_after_reset();
        }
        if (key.code == KEY_ESC) {
            clear_line(width);
            return 0;
        }
        // With no offer, Enter goes through the validity check like another key.
        if (key.code == KEY_ENTER && offered != 0) return offered;
        if (valid_first_char(key.code)) {
            char c = static_cast<char>(key.code);
            upper_char(&c);
            return static_cast<uint8_t>(c);
        }
        alarm_beep();
    }
}

// Offers `c`, and asks until a character is free or the user gives up.
uint8_t offer_until_free(const ErasedScan& scan, uint16_t index, const char* display_name, uint8_t c) {
    // A 0, from Esc or F10 at the question, ends the loop and leaves the entry erased.
    while (c != 0) {
        clear_line(77);
        put_quoted_name(display_name, c);
        if (!name_in_use(scan.names, scan_entries(scan), index, c)) {
            put_text("' Revivexed.");
            return c;
        }
        put_line("' is already used by another file or directory");
        put_line("Please choose a different first character.");
        // Asked without an offer, so Enter no longer picks a character here, even if one was
        // offered before.
        c = ask_first_char(0);
    }
    return 0;
}

// The offered character is taken without a check of its own: obtain_first_char has already dropped
// one that is in use.
uint8_t choose_automatically(const ErasedScan& scan, uint16_t index, const char* display_name, uint8_t offered) {
    uint8_t c = offered != 0 ? offered : automatic_first_char(scan.names, scan_entries(scan), index);
    if (c == 0) {
        put_line("There is no unique first character available to name the file");
        // Only this entry is given up; the run is not ended here, but its exit code records the
        // failure.
        exit_code = 1;
        return 0;
    }
    put_char('\r');
    put_quoted_name(display_name, c);
    put_text("' Revivexed.");
    return c;
}

}  // namespace

// Works on a copy, so the caller's display name keeps its first character. The closing quote is
// left to the caller, whose next text begins with it.
void put_quoted_name(const char display_name[DISPLAY_NAME_SIZE], uint8_t c) {
    char name[DISPLAY_NAME_SIZE];
    lower_copy(display_name, name);
    char first = static_cast<char>(c);
    lower_char(&first);
    name[0] = first;
    put_char('\'');
    put_text(name);
}

uint8_t obtain_first_char(const ErasedScan& scan, uint16_t index, const char display_name[DISPLAY_NAME_SIZE],
                          uint8_t offered) {
    // Dropped before the modes part, so automatic mode then searches for a character and the
    // question is asked without one for Enter.
    if (offered != 0 && name_in_use(scan.names, scan_entries(scan), index, offered)) offered = 0;
    if (scan.automatic) return choose_automatically(scan, index, display_name, offered);
    // A character given beforehand skips the Y/N question and the offer; the user is asked only if
    // it is in use. Automatic mode, tested first, ignores it.
    if (scan.first_given) return offer_until_free(scan, index, display_name, scan.given_first);

    put_text("Revivex this file (Y/N) ? ");
    if (ask_yes_no() != 2) {
        clear_line(40);
        return 0;
    }
    // The question is asked before the loop starts, so Esc there returns 0 without a name being
    // written.
    return offer_until_free(scan, index, display_name, ask_first_char(offered));
}
