/*
 * Loads the optional macro file into slots 10 to 35 of the macro table, where check_macro_key
 * finds the macros of the Alt letters.
 */
#include "macro_file.h"

#include <cstring>

#include "display.h"
#include "message_box.h"
#include "show_loader.h"

namespace {
const char MACRO_FILE[] = "_ALT_A_Z.QM1";
const char MACRO_ERROR[] = "Error loading macros file";
constexpr int FILE_FIRST_SLOT = 10;
constexpr int FILE_SLOTS = 26;
}  // namespace

void load_macro_file() {
    LoadTarget t = player_load_target();
    // A file that cannot be opened is passed over in silence, and the macros stay as they were.
    if (open_for_reading(t.file, MACRO_FILE, false) != FileError::ok) return;
    // Replay keeps its place inside the slots, so no macro may be playing while they are
    // overwritten.
    stop_all_macros(t.macros);
    uint8_t signature[6];
    FileError code = read_bytes(t.file, signature, sizeof signature);
    // The signature is compared only after a full read; a short file keeps its read error and so
    // ends as fatal, not as a notice.
    if (code == FileError::ok && std::memcmp(signature, "Type M", 6) != 0) code = FileError::bad_type;
    if (code == FileError::ok) code = read_macro_slots(t, FILE_FIRST_SLOT, FILE_SLOTS);
    // Closed before any message, because fatal_message does not return.
    close_file(t.file);
    request_redraw();
    if (code == FileError::bad_type)
        show_message(MACRO_ERROR, MESSAGE_NOTICE);
    else if (code != FileError::ok)
        fatal_message(MACRO_ERROR);
}
