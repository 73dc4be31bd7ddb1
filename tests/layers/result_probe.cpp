// A call whose result says whether it worked, its result dropped
// (RESULT_PROBE names which) or, with RESULT_PROBE 0, every one of them
// voided as a call site that means it.  The build must refuse the first
// kind and take the second.
#include "platform/dos.h"
#include "platform/machine.h"
#include "utillib/console.h"

void result_probe() {
    [[maybe_unused]] uint16_t written = 0;
    [[maybe_unused]] BiosKey key{};
#if RESULT_PROBE == 1
    dos_delete("A:\\X");
#elif RESULT_PROBE == 2
    write_handle(1, "x", 1, &written);
#elif RESULT_PROBE == 3
    machine()->key_take(&key);
#else
    (void)dos_delete("A:\\X");                // voided: the probe only compiles
    (void)write_handle(1, "x", 1, &written);  // voided: the probe only compiles
    (void)machine()->key_take(&key);          // voided: the probe only compiles
#endif
}
