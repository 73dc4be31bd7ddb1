// The machine of the run.
#include "dos/machine_select.h"

namespace {

Machine* chosen = nullptr;

}  // namespace

Machine* machine() { return chosen; }

void machine_select(Machine* m) { chosen = m; }
