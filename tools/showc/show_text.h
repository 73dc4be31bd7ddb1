// The text form of a show (see README.md): parsed into a model, and a model
// printed back as text.
#pragma once

#include <string>

#include "show_model.h"

// False, with `error` naming the line, when the text is not a show.
bool parse_show_text(const std::string& text, ShowModel* show, std::string* error);
std::string print_show_text(const ShowModel& show);
