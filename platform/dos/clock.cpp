// The time of day (2Ch): the local clock, or on the headless machine
// midnight plus its ticks.
#include <cstring>
#include <ctime>

#include "dos/dos_internal.h"
#include "platform/dos.h"
#include "platform/machine.h"

void dos_get_time(uint8_t* hour, uint8_t* minute, uint8_t* second, uint8_t* hundredths) {
    dos_enter();
    Machine* m = machine();
    if (m && std::strcmp(m->name(), "virtual") == 0) {
        // Ticks at 1,193,182 / 65,536 a second, counted from midnight.
        uint64_t centis = static_cast<uint64_t>(m->ticks()) * 6553600ull / 1193182ull;
        centis %= 24ull * 3600 * 100;
        *hour = static_cast<uint8_t>(centis / 360000);
        *minute = static_cast<uint8_t>(centis / 6000 % 60);
        *second = static_cast<uint8_t>(centis / 100 % 60);
        *hundredths = static_cast<uint8_t>(centis % 100);
        return;
    }
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm tm {};
    localtime_r(&now.tv_sec, &tm);
    *hour = static_cast<uint8_t>(tm.tm_hour);
    *minute = static_cast<uint8_t>(tm.tm_min);
    *second = static_cast<uint8_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    *hundredths = static_cast<uint8_t>(now.tv_nsec / 10000000);
}
