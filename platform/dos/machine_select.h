// The machine of the run: host start-up chooses it from PC_SCREEN, a test
// puts its own.  machine() (platform/machine.h) gives it to the DOS layer
// and the programs.
#pragma once

#include "platform/machine.h"

// Makes `m` the machine of the run; nullptr for none.
void machine_select(Machine* m);
