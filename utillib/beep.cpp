// The console bell, at most once in a clock second.
#include "platform/dos.h"
#include "utillib/calendar.h"
#include "utillib/console.h"

namespace {

struct LastBell {
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
};

LastBell last_bell = {0, 0, 0};

}  // namespace

void reset_alarm_beep() { last_bell = LastBell{0, 0, 0}; }

void alarm_beep() {
    uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
    dos_get_time(&hour, &minute, &second, &hundredths);
    // Hundredths are left out of the comparison, so calls at 10:15:30.10 and 10:15:30.90 ring
    // once. A silent call leaves last_bell unchanged, and the next different second rings again.
    if (hour == last_bell.hour && minute == last_bell.minute && second == last_bell.second) return;
    last_bell = LastBell{hour, minute, second};
    put_char('\a');
}
