// The run of the disk wiper KZ: the drive argument, the refusals, the
// summary and the danger warning, the answer, and the repetitions of the
// passes with their headings.
#pragma once

// The main routine, called once the command line is split.  Ends the
// program through exit_after_reset (exit code 0, or 1 after any failure).
[[noreturn]] void kz_main();
