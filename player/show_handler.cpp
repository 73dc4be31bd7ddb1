// Answering an event: the slide-entry timer, then up to 99 passes over
// action lists.
//
// A pass looks at one list: the own list of slide S, or the show-wide list
// when S is none.  The first record whose trigger matches decides the
// action ("state"); a slide without a list of its own simply moves on to
// the next slide; an event that neither the slide's list nor the show-wide
// list claims moves on as well, except the slide's own timer, which then
// does nothing.  Actions 7 (pass to the show-wide list) and 8 (consult
// another slide's list) start a further pass; after 99 passes the show
// ends, so that lists that send the event round in a circle cannot hang
// the player.
//
// Cases the stored show leaves open, decided here:
// - Action 8 whose target is the next or previous slide of a slide that has
//   none, or is relative to no slide (S none), or is the value 4: the show
//   ends, as when going to a missing next slide.
// - A go-to target of 4 names no slide either: the show ends.
#include "show_handler.h"

#include "action_match.h"
#include "break_handler.h"
#include "cell_pool.h"
#include "chain_show.h"
#include "events.h"
#include "show_data.h"
#include "show_records.h"
#include "slide_timer.h"
#include "tones.h"
#include "type_in.h"

namespace {

// Action codes (the state of a pass).
enum : uint16_t {
    DO_NOTHING = 0,
    DO_GOTO = 1,
    DO_CALL = 2,
    DO_RETURN = 3,
    DO_START_TIMER = 4,
    DO_TYPE_IN = 5,
    DO_END = 6,
    DO_PASS_ON = 7,
    DO_CONSULT = 8,
    DO_CHAIN = 9,
    DO_NO_LIST = 10,      // a slide without its own list: go to the next
    DO_SLIDE_TIMER = 12,  // the slide timer has run and nothing claimed it
};

constexpr uint16_t FIRST_ACTION_TIMER = 1023;  // action timer n is the event (3, 1023 + n)

uint16_t slide_flags(CellHandle slide) { return get_le16(cell_data(&player_pool(), slide) + SLIDE_FLAGS); }

void request_action_tone(const uint8_t* record) {
    uint8_t tone = record[ACTION_TONE];
    if (tone == 0) return;
    if (tone == 254)
        request_tone(TONE_LOW);
    else if (tone == 255)
        request_tone(TONE_ERROR);
    else
        request_tone(static_cast<uint16_t>(tone << 8 | record[ACTION_NOTE]));
}

// The slide that action 8 consults, or 0 when the target names none.
CellHandle consulted_slide(uint16_t target, CellHandle s) {
    switch (target) {
        case 0:
        case 1:
            return show_data().current_slide;
        case TARGET_NEXT:
            return slide_after(s);
        case TARGET_PREVIOUS:
            if (s == 0) return 0;
            return slide_at(get_le16(cell_data(&player_pool(), s) + SLIDE_NUMBER) - 2);
        case TARGET_NONE:
            return 0;
        default:
            return target;
    }
}

// What one pass over a list decides.
struct Choice {
    uint16_t state;
    uint16_t target;
    const uint8_t* record;  // the matching action record, or nullptr
    bool from_slide_list;   // the record is of a slide's own list
    bool try_show_list;     // nothing claimed the event: the show-wide list is next
};

Choice choose(uint16_t type, int16_t value, CellHandle s, uint16_t base_state) {
    Choice c{base_state, 0, nullptr, false, false};
    if (type == EVENT_BREAK) {
        request_tone(TONE_ERROR);
        c.state = DO_END;
        return c;
    }
    const CellPool& pool = player_pool();
    CellHandle list = show_data().global_actions;
    if (s != 0) {
        if (!(slide_flags(s) & SLIDE_HAS_ACTIONS)) {
            c.state = DO_NO_LIST;
            c.target = TARGET_NEXT;
            return c;
        }
        list = get_le16(cell_data(&pool, s) + SLIDE_ACTIONS);
        c.from_slide_list = true;
    }
    CellHandle match = find_action(&pool, list, type, value);
    if (match != 0) {
        c.record = cell_data(&pool, match);
        c.state = c.record[ACTION_CODE];
        c.target = get_le16(c.record + ACTION_TARGET);
        request_action_tone(c.record);
        return c;
    }
    if (s != 0) {
        c.try_show_list = true;
    } else if (c.state == DO_NOTHING) {
        c.state = DO_GOTO;  // an event nobody claimed moves to the next slide
        c.target = TARGET_NEXT;
    }
    return c;
}

}  // namespace

bool show_handler(uint16_t, uint32_t, uint16_t type, int16_t value) {
    if (break_pending()) return true;
    CellHandle s0 = show_data().current_slide;
    uint16_t base_state = DO_NOTHING;
    if (type == EVENT_TIMER && value >= 0 && value <= 1023) {
        if (slide_flags(s0) & SLIDE_SEEK_DRIVE_A) seek_drive_a();
        if (!wait_slide_ticks(static_cast<uint16_t>(value))) return true;
        base_state = DO_SLIDE_TIMER;
    }

    CellHandle s = s0;
    for (int pass = 0; pass < MAX_PASSES; ++pass) {
        Choice c = choose(type, value, s, base_state);
        if (c.try_show_list) {
            s = 0;  // the show-wide list gets its turn
            continue;
        }
        switch (c.state) {
            case DO_NOTHING:
            case DO_SLIDE_TIMER:
                return true;
            case DO_CALL:
                call_target(c.target, s0);
                return true;
            case DO_RETURN:
                return_from_call();
                return true;
            case DO_START_TIMER:
                push_event(EVENT_TIMER, static_cast<int16_t>(FIRST_ACTION_TIMER + c.record[ACTION_TIMER]));
                return true;
            case DO_TYPE_IN:
                type_in(type, value);
                return true;
            case DO_END:
                end_show();
                return true;
            case DO_PASS_ON:
                if (c.from_slide_list) {
                    s = 0;
                    continue;
                }
                go_to_target(TARGET_NEXT, s0);
                return true;
            case DO_CONSULT:
                s = consulted_slide(c.target, s);
                if (s == 0) {
                    end_show();
                    return true;
                }
                continue;
            case DO_CHAIN:
                chain_show(c.record[ACTION_CHAIN]);
                return true;
            default:  // 1, 10, 11 and 13 on
                go_to_target(c.target, s0);
                return true;
        }
    }
    end_show();
    return true;
}
