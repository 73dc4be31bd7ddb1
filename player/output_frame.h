// Writing a composed frame to screen memory: attributes translated when
// -xlate asked for it, then one of the four output methods.  The two
// retrace methods touch screen memory only while the colour adapter's
// status port (3DAh) shows the display inactive.
#pragma once

#include "options.h"
#include "screen.h"

// Translates the frame's attributes (with -xlate), stores it by the
// screen's method and makes it visible.
void output_frame(ScreenState* screen, const PlayerOptions* options);
