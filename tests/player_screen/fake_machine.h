// A PC for unit tests of the player's screen and speaker: screen memory,
// the simulated colour adapter's status port, a tick count that moves only
// when the program waits, and a log of what the program did to the cursor,
// the speaker and screen memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "pc/status_port.h"

struct StoreCall {
    unsigned offset, count;
    bool in_retrace;   // the last status read before it showed the display inactive
    bool in_vertical;  // ... in vertical retrace
};

struct FakePc {
    uint8_t screen[4000];
    StatusPort status;
    uint8_t last_status = 0;
    bool status_read = false;
    std::vector<StoreCall> stores;
    int flushes = 0;
    uint32_t tick = 0;
    std::vector<std::string> events;  // "shape S E", "cursor R C", "divisor D", "on T", "off T"
};

// A fresh fake PC, made the machine of the run.
FakePc& fake_pc_install();
