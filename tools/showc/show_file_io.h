// A show model to and from the bytes of a .PVX file.
#pragma once

#include <string>

#include "show_model.h"

// The show file of the model: its sections in file order, planes run-packed.
Bytes write_show(const ShowModel& show);

// Reads a show file the way the player does.  False, with `error` saying
// where and why, when the bytes are not a whole show.
[[nodiscard]] bool read_show(const Bytes& file, ShowModel* show, std::string* error);
