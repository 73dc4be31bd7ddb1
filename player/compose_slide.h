// Building a frame: the fill, the current slide with its items (other
// slides' screens moved and overlaid, the type-in text, placeholders, its
// own screen) and the message box.  The slide's cursor is set on the way.
#pragma once

#include "cell_pool.h"
#include "message_box.h"
#include "screen.h"
#include "screen_buffer.h"
#include "show_data.h"

// Copies `source` over `dest`, leaving `dest` where a source byte is 0.
// Characters and attributes count separately.
void copy_transparent(ScreenBuffer* dest, const ScreenBuffer* source);

// Draws `slide` (0: none) into `frame` over what is there, items only when
// the show draws them, and sets the hardware cursor the slide asks for.
void compose_slide(ScreenState* screen, const CellPool* pool, const ShowData* show, CellHandle slide,
                   ScreenBuffer* frame);

// The whole frame in screen->frame: fill, current slide, message box.
void build_frame(ScreenState* screen, const CellPool* pool, const ShowData* show, const MessageState* message);
