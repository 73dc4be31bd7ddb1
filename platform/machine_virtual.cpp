// Placeholder until the headless machine lands.
#include "platform/machine.h"

Machine* virtual_machine(ProgramKind) { return nullptr; }
