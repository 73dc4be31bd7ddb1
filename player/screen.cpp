/*
 * Chooses how frames reach screen memory and sends them there. check_screen sets the output method
 * from the video mode; compose_frame then builds the frame in the shared ScreenState and outputs
 * it by that method. Until check_screen has run, the method is the RETRACE_BURST of
 * screen_state_reset.
 */
#include "screen.h"

#include <cstring>

#include "platform/dos.h"
#include "platform/machine.h"
#include "compose_slide.h"
#include "host_habits.h"
#include "display.h"
#include "message_box.h"
#include "options.h"
#include "output_frame.h"
#include "player_run.h"
#include "show_data.h"
#include "tones.h"
#include "player_state.h"

namespace {

void hide_cursor() { machine()->set_cursor_shape(0x3F, 0x0F); }

}  // namespace

ScreenState& screen_state() { return player_state().screen; }

void screen_state_reset(ScreenState* s) {
    std::memset(&s->frame, 0, sizeof s->frame);
    s->method = RETRACE_BURST;
    s->default_cursor_shape = 0x67;
    s->cursor_shown = false;
    s->applied_shape = 0;
}

void check_screen(char screen_letter) {
    int mode = machine()->video_mode();
    if (mode == 2 || mode == 3) {
        screen_state().default_cursor_shape = 0x67;
        // The option letter counts only in modes 2 and 3: 'e' gives DIRECT_COLOUR in mode 3, while
        // mode 7 takes DIRECT_MONO whatever the letter.
        screen_state().method = screen_letter == 's'   ? RETRACE_EACH
                                : screen_letter == 'e' ? DIRECT_COLOUR
                                                       : RETRACE_BURST;
    } else if (mode == 7) {
        screen_state().default_cursor_shape = 0xBC;
        screen_state().method = DIRECT_MONO;
    } else {
        write_stdout("KOVA: Cannot run in current screen mode.\r\n\r\n      Use: mode mono    or\r\n"
                     "           mode bw80    or\r\n           mode co80\r\n\a");
        explain_screen_refusal();
        dos_exit(1);
    }
    hide_cursor();
    set_display_defaults();
}

void set_display_defaults() {
    ShowData& show = show_data();
    show.fill_char = ' ';
    show.fill_attribute = 0x07;
    show.footer_attribute = 0x70;
    show.box_attribute = 0x07;
    // A message box or pending tone from before this call is dropped along with the old colours.
    message_state().visible = false;
    request_redraw();
    pending_tone().pending = false;
}

void compose_frame() {
    build_frame(&screen_state(), &player_pool(), &show_data(), &message_state());
    // Attributes are translated in place, so the frame must be built anew each time: a table
    // swapping 07h and 70h would undo itself on a second pass.
    output_frame(&screen_state(), &player_options());
}

void reset_video_mode() {
    Machine* pc = machine();
    pc->set_video_mode(pc->video_mode());
}
