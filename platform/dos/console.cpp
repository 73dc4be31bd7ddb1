// The console made up of its two owners: standard output and error
// (console_output.cpp) and the DOS key stream (key_stream.cpp).
#include "dos/console.h"

#include "dos/console_shared.h"

void console_setup(const ConsoleSetup& setup) {
    console_output_setup(setup);
    key_stream_setup(setup);
}

bool console_on_terminal(ConsoleStream stream) {
    if (stream == ConsoleStream::input) return key_stream_on_terminal();
    return console_output_on_terminal(stream);
}
