// The text form of a show (see README.md): parsed into a model, and a model
// printed back as text.
#pragma once

#include <string>

#include "show_model.h"
#include "text_codec.h"

// False, with the line and the reason in `error`, when the text is not a show.
[[nodiscard]] bool parse_show_text(const std::string& text, ShowModel* show, TextError* error);
std::string print_show_text(const ShowModel& show);
