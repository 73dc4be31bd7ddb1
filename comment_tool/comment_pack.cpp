// /PACK: rewriting a comment file with only the records of entries that
// still exist.
#include <cstring>

#include "comment_file.h"
#include "shown_text.h"
#include "platform/little_endian.h"
#include "utillib/console.h"
#include "utillib/frame.h"
#include "utillib/keyboard.h"

namespace {

// Bytes of the comment file's path up to its last separator (the directory
// with its separator).
int directory_prefix_length(const CommentTable& table) {
    int cut = text_length(table.path);
    while (cut > 0 && table.path[cut - 1] != path_separator) --cut;
    return cut;
}

// A stored name that a directory search could give: not empty, and free of
// separators, wildcards and control characters, which no entry name holds.
bool searchable_name(const char* name) {
    if (name[0] == '\0') return false;
    for (const char* p = name; *p != '\0'; ++p) {
        uint8_t c = static_cast<uint8_t>(*p);
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?') return false;
    }
    return true;
}

// A directory that cannot be read cannot tell which records to keep: the
// run stops before anything is written.
[[noreturn]] void stop_unreadable(const CommentTable& table, int prefix_length) {
    char directory[COMMENT_PATH_SIZE];
    int length = prefix_length > 3 ? prefix_length - 1 : prefix_length;  // "C:\" keeps its separator
    std::memcpy(directory, table.path, static_cast<size_t>(length));
    directory[length] = '\0';
    stop_on_file_error(directory, FileOperation::Reading);
}

// The record's entry still exists in the directory: the search for exactly
// its name finds an entry of that name.
bool entry_exists(const CommentTable& table, int slot, int prefix_length) {
    char name[ENTRY_NAME_BYTES + 1];
    std::memcpy(name, record_name(table, slot), ENTRY_NAME_BYTES);
    name[ENTRY_NAME_BYTES] = '\0';
    if (!searchable_name(name)) return false;

    char spec[COMMENT_PATH_SIZE + ENTRY_NAME_BYTES];
    std::memcpy(spec, table.path, static_cast<size_t>(prefix_length));
    std::memcpy(spec + prefix_length, name, std::strlen(name) + 1);

    FindData found;
    set_dta(&found);
    if (!find_first(spec, FIND_FILES_AND_DIRS)) {
        if (search_failed()) stop_unreadable(table, prefix_length);
        return false;
    }
    return std::strncmp(found.name, name, ENTRY_NAME_BYTES) == 0;
}

void put_counted_line(const char* text) {
    put_text(text);
    put_line_end();
    count_output_line();
}

}  // namespace

void pack_comment_file(CommentTable& table) {
    int prefix_length = directory_prefix_length(table);
    // The directory without its final separator: "C:" for a root.
    put_text(" Directory of ");
    for (int i = 0; i < prefix_length - 1; ++i) put_char(shown_char(table.path[i]));
    put_line_end();
    count_output_line();

    std::memset(table.block + HEADER_SLOT_BITS, 0, SLOT_BITS_BYTES);
    int kept = 0;
    for (int slot = 0; slot < table.record_count; ++slot) {
        if (record_erased(table, slot) || !entry_exists(table, slot, prefix_length)) continue;
        if (slot != kept) std::memmove(record_at(table, kept), record_at(table, slot), COMMENT_RECORD_BYTES);
        set_slot_bit(table, kept, true);
        ++kept;
    }
    table.record_count = static_cast<int16_t>(kept);
    comment_records_changed(table);
    put_le16(table.block + HEADER_RECORD_COUNT, static_cast<uint16_t>(kept));

    // The file is rewritten where it is, never deleted and made again: a
    // full disk or a failed write cannot lose the comments it holds.
    if (kept > 0) rewrite_comment_file(table);
    table.open = false;
    if (close_handle(table.handle) != DosError::ok) stop_on_file_error(table.path, FileOperation::Closing);
    if (kept == 0) delete_comment_file(table, false);

    put_counted_line("     Compacted.");
    put_counted_line("");
}
