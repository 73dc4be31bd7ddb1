// The inside of the host start-up, for tests.
#pragma once

#include "platform/machine.h"

// Makes `m` the machine of the run (host_start does this).
void machine_select(Machine* m);
