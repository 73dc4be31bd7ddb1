// The table of macro slots that ends a show file and fills a macro file:
// six words for each slot (its state, length, position, whether a
// description and whether steps follow, its last cell), then each slot's
// description record and step chain, slot by slot.
#pragma once

#include <span>
#include <string>

#include "file_bytes.h"
#include "show_model.h"

void put_macro_table(Bytes* out, std::span<const MacroModel> slots);
// False, with the reader's error naming the slot (`slot_name(i)`), when the
// bytes end inside the table.
[[nodiscard]] bool read_macro_table(FileReader* in, std::span<MacroModel> slots, std::string (*slot_name)(int));
