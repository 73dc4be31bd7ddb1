// Reading, checking and changing the comment database of a directory.
#include "comment_file.h"

#include <cstring>

#include "shown_text.h"
#include "platform/dos.h"
#include "platform/little_endian.h"
#include "utillib/console.h"
#include "utillib/frame.h"

namespace {

constexpr int INDEX_SIZE = NAME_INDEX_SIZE;
constexpr int16_t INDEX_FREE = -1;

// The length of a record's name: up to its terminator or 12 characters.
int stored_name_length(const char* stored) {
    int length = 0;
    while (length < ENTRY_NAME_BYTES && stored[length] != '\0') ++length;
    return length;
}

uint32_t name_hash(const char* name, int length) {
    uint32_t hash = 2166136261u;
    for (int i = 0; i < length; ++i) hash = (hash ^ static_cast<uint8_t>(name[i])) * 16777619u;
    return hash & (INDEX_SIZE - 1);
}

bool stored_name_is(const CommentTable& table, int slot, const char* name, int length) {
    const char* stored = record_name(table, slot);
    return stored_name_length(stored) == length && std::memcmp(stored, name, static_cast<size_t>(length)) == 0;
}

// Adds a live slot unless a slot of the same name is indexed already.
void index_slot(CommentTable& table, int slot) {
    const char* stored = record_name(table, slot);
    int length = stored_name_length(stored);
    for (uint32_t i = name_hash(stored, length);; i = (i + 1) & (INDEX_SIZE - 1)) {
        int16_t there = table.index.slots[i];
        if (there == INDEX_FREE) {
            table.index.slots[i] = static_cast<int16_t>(slot);
            return;
        }
        if (stored_name_is(table, there, stored, length)) return;
    }
}

void rebuild_index(CommentTable& table) {
    for (int16_t& entry : table.index.slots) entry = INDEX_FREE;
    for (int slot = 0; slot < table.record_count; ++slot)
        if (!record_erased(table, slot)) index_slot(table, slot);
    table.index.valid = true;
}

const char SIGNATURE[5] = {'K', 'Q', 'V', 'X', '\0'};

void store_record_count(CommentTable& table) {
    put_le16(table.block + HEADER_RECORD_COUNT, static_cast<uint16_t>(table.record_count));
}

// Copies a zero-terminated text of at most `size` characters into a field
// of `size` bytes; the bytes after its end are cleared.
void copy_field(uint8_t* field, const char* text, int size) {
    int length = 0;
    while (length < size && text[length] != '\0') ++length;
    std::memcpy(field, text, static_cast<size_t>(length));
    std::memset(field + length, 0, static_cast<size_t>(size - length));
}

[[noreturn]] void stop_memory_error() { stop_with("Memory Error. Compact the files"); }

const char* operation_word(FileOperation operation) {
    switch (operation) {
        case FileOperation::Reading:
            return "reading ";
        case FileOperation::Writing:
            return "writing ";
        case FileOperation::Closing:
            return "closing ";
        case FileOperation::Deleting:
            return "deleting ";
        case FileOperation::Opening:
            break;
    }
    return "opening ";
}

[[noreturn]] void report_damaged_file(CommentTable& table) {
    // Only read so far: a failed close loses nothing, and the file goes.
    (void)close_handle(table.handle);
    table.open = false;
    put_text("The file ");
    put_shown_text(table.path, COMMENT_PATH_SIZE);
    put_text(" has been damaged.");
    put_line_end();
    put_line_end();
    // The removal is told only when it happened.
    delete_comment_file(table, false);
    put_text("The file has been removed.");
    put_line_end();
    stop_failed();
}

// Writes `count` bytes at `offset` of the open file: 0 when they all went,
// 1 when DOS failed or moved fewer (a full disk).
int write_piece(CommentTable& table, uint32_t offset, const void* bytes, uint16_t count) {
    uint32_t position = 0;
    if (dos_seek(table.handle, 0, static_cast<int32_t>(offset), &position) != DosError::ok || position != offset)
        return 1;
    uint16_t written = 0;
    if (write_handle(table.handle, bytes, count, &written) != 0) return 1;
    table.untouched = false;
    return 0;
}

// Cuts the open file to `length` bytes: 0 done, 1 failed.
int cut_file(CommentTable& table, uint32_t length) {
    uint32_t position = 0;
    uint16_t written = 0;
    if (dos_seek(table.handle, 0, static_cast<int32_t>(length), &position) != DosError::ok || position != length)
        return 1;
    return dos_write(table.handle, table.block, 0, &written) != DosError::ok ? 1 : 0;
}

uint32_t file_length_of(int records) {
    return COMMENT_HEADER_BYTES + static_cast<uint32_t>(records) * COMMENT_RECORD_BYTES;
}

// A new record after the last: the file grows, which a full disk can
// refuse.  The record goes first and the header that counts it after, and
// a failure cuts the file back to what it was, so the comments already
// there stay readable.  A file this run created and has not written yet
// gets header and record in one piece (or stays empty).
void add_record(CommentTable& table, const char* entry_name, const char* text) {
    if (table.record_count >= table.table_capacity) stop_memory_error();
    int slot = table.record_count;
    uint32_t old_length = table.untouched ? 0 : file_length_of(slot);
    copy_field(record_at(table, slot), entry_name, ENTRY_NAME_BYTES);
    copy_field(record_at(table, slot) + ENTRY_NAME_BYTES, text, COMMENT_BYTES);
    ++table.record_count;
    store_record_count(table);
    set_slot_bit(table, slot, true);
    put_le16(table.block + HEADER_CHECKSUM, header_checksum(table));
    int failed;
    if (table.untouched) {
        failed = write_piece(table, 0, table.block, static_cast<uint16_t>(file_length_of(table.record_count)));
    } else {
        failed = write_piece(table, old_length, record_at(table, slot), COMMENT_RECORD_BYTES) ||
                 write_piece(table, 0, table.block, COMMENT_HEADER_BYTES);
    }
    if (failed) {
        // The run stops with the writing error whether the cut succeeds or
        // not: a file left longer than its header says loads as it was.
        (void)cut_file(table, old_length);
        stop_on_file_error(table.path, FileOperation::Writing);
    }
    if (table.index.valid) index_slot(table, slot);
}

}  // namespace

void set_up_comment_table_in(CommentTable& table, uint8_t* block, uint16_t size) {
    table.block = block;
    table.size = size;
    int capacity = size < COMMENT_HEADER_BYTES ? 0 : (size - COMMENT_HEADER_BYTES) / COMMENT_RECORD_BYTES;
    // slot_bits can describe no more slots than this.
    if (capacity > SLOTS_MAX) capacity = SLOTS_MAX;
    table.table_capacity = static_cast<int16_t>(capacity);
    table.handle = 0;
    table.record_count = 0;
    table.path[0] = '\0';
    table.open = false;
    table.untouched = false;
    table.index.valid = false;
}

int set_up_comment_table(CommentTable& table, uint16_t size) {
    if (size < COMMENT_HEADER_BYTES) return 1;
    void* block = heap_alloc(size);
    if (block == nullptr) return 1;
    set_up_comment_table_in(table, static_cast<uint8_t*>(block), size);
    return 0;
}

uint8_t* record_at(const CommentTable& table, int slot) {
    return table.block + COMMENT_HEADER_BYTES + static_cast<size_t>(slot) * COMMENT_RECORD_BYTES;
}

bool record_erased(const CommentTable& table, int slot) { return record_at(table, slot)[0] == ERASED_MARK; }

uint16_t header_checksum(const CommentTable& table) {
    uint16_t sum = 0;
    for (int i = 0; i < HEADER_CHECKSUM; ++i) sum = static_cast<uint16_t>(sum + table.block[i]);
    for (int i = 0; i < SLOT_BITS_BYTES; ++i) sum = static_cast<uint16_t>(sum + table.block[HEADER_SLOT_BITS + i]);
    return sum;
}

void load_comment_file(CommentTable& table) {
    uint16_t done = 0;
    if (read_handle(table.handle, table.block, COMMENT_HEADER_BYTES, &done) != 0)
        stop_on_file_error(table.path, FileOperation::Reading);
    if (done < COMMENT_HEADER_BYTES) report_damaged_file(table);
    if (header_checksum(table) != get_le16(table.block + HEADER_CHECKSUM)) report_damaged_file(table);

    int16_t count = static_cast<int16_t>(get_le16(table.block + HEADER_RECORD_COUNT));
    if (count > table.table_capacity) stop_memory_error();
    // A file this program writes never has a negative count.
    if (count < 0) report_damaged_file(table);

    uint16_t wanted = static_cast<uint16_t>(count * COMMENT_RECORD_BYTES);
    if (read_handle(table.handle, record_at(table, 0), wanted, &done) != 0)
        stop_on_file_error(table.path, FileOperation::Reading);
    if (done < wanted) report_damaged_file(table);
    table.record_count = count;
    table.index.valid = false;
}

void new_comment_table(CommentTable& table) {
    std::memset(table.block, 0, COMMENT_HEADER_BYTES);
    std::memcpy(table.block + HEADER_SIGNATURE, SIGNATURE, sizeof SIGNATURE);
    table.record_count = 0;
    store_record_count(table);
    table.index.valid = false;
}

int find_comment(CommentTable& table, const char* name) {
    if (!table.index.valid) rebuild_index(table);
    // A given name matches a record of the same characters; beyond 12
    // characters it is not compared.
    int length = 0;
    while (length < ENTRY_NAME_BYTES && name[length] != '\0') ++length;
    if (static_cast<uint8_t>(name[0]) == ERASED_MARK) return -1;
    for (uint32_t i = name_hash(name, length);; i = (i + 1) & (INDEX_SIZE - 1)) {
        int16_t slot = table.index.slots[i];
        if (slot == INDEX_FREE) return -1;
        if (stored_name_is(table, slot, name, length)) return slot;
    }
}

void comment_records_changed(CommentTable& table) { table.index.valid = false; }

void set_slot_bit(CommentTable& table, int slot, bool in_use) {
    uint8_t* byte = table.block + HEADER_SLOT_BITS + slot / 8;
    uint8_t bit = static_cast<uint8_t>(0x80 >> (slot % 8));
    if (in_use)
        *byte = static_cast<uint8_t>(*byte | bit);
    else
        *byte = static_cast<uint8_t>(*byte & ~bit);
}

void write_header(CommentTable& table) {
    put_le16(table.block + HEADER_CHECKSUM, header_checksum(table));
    if (write_piece(table, 0, table.block, COMMENT_HEADER_BYTES) != 0)
        stop_on_file_error(table.path, FileOperation::Writing);
}

void write_record(CommentTable& table, int slot) {
    if (write_piece(table, file_length_of(slot), record_at(table, slot), COMMENT_RECORD_BYTES) != 0)
        stop_on_file_error(table.path, FileOperation::Writing);
}

bool name_can_hold_comment(const char* name) { return name[0] != '\0' && static_cast<uint8_t>(name[0]) != ERASED_MARK; }

void store_comment(CommentTable& table, const char* entry_name, const char* text) {
    int slot = find_comment(table, entry_name);
    if (slot < 0) {
        for (int i = 0; i < table.record_count && slot < 0; ++i)
            if (record_erased(table, i)) slot = i;
        if (slot < 0) {
            add_record(table, entry_name, text);
            return;
        }
        // An erased slot again: the file keeps its length.
        set_slot_bit(table, slot, true);
        write_header(table);
        copy_field(record_at(table, slot), entry_name, ENTRY_NAME_BYTES);
        if (table.index.valid) index_slot(table, slot);
    }
    copy_field(record_at(table, slot) + ENTRY_NAME_BYTES, text, COMMENT_BYTES);
    write_record(table, slot);
}

void erase_comment(CommentTable& table, int slot) {
    record_at(table, slot)[0] = ERASED_MARK;
    table.index.valid = false;  // a later record of the same name may come first now
    set_slot_bit(table, slot, false);
    write_header(table);
    write_record(table, slot);
}

int all_records_erased(const CommentTable& table) {
    for (int slot = 0; slot < table.record_count; ++slot)
        if (!record_erased(table, slot)) return 0;
    return 1;
}

void close_comment_file(CommentTable& table) {
    table.open = false;
    if (close_handle(table.handle) != DosError::ok) stop_on_file_error(table.path, FileOperation::Closing);
    if (table.record_count == 0 || all_records_erased(table)) delete_comment_file(table, false);
}

void delete_comment_file(const CommentTable& table, bool may_be_gone) {
    DosError error = delete_file(table.path);
    if (error != DosError::ok && !(may_be_gone && error == DosError::file_not_found))
        stop_on_file_error(table.path, FileOperation::Deleting);
}

void abandon_comment_file(CommentTable& table) {
    if (!table.open || !table.untouched) return;
    table.open = false;
    // The run is ending already: a failure here is told, and the end goes on.
    if (close_handle(table.handle) != DosError::ok || delete_file(table.path) != DosError::ok) {
        exit_code = 1;
        put_error_operation("deleting ");
        put_shown_text(table.path, COMMENT_PATH_SIZE);
        put_line_end();
    }
}

void rewrite_comment_file(CommentTable& table) {
    // Records first, over slots from 0: each record kept moves to a slot at
    // or before its own, so until the header is written every one of them
    // is still in the file the old header describes.
    uint16_t records = static_cast<uint16_t>(table.record_count * COMMENT_RECORD_BYTES);
    if (records > 0 && write_piece(table, COMMENT_HEADER_BYTES, record_at(table, 0), records) != 0)
        stop_on_file_error(table.path, FileOperation::Writing);
    write_header(table);
    if (cut_file(table, file_length_of(table.record_count)) != 0)
        stop_on_file_error(table.path, FileOperation::Writing);
}

void stop_on_file_error(const char* path, FileOperation operation) {
    put_error_operation(operation_word(operation));
    put_shown_text(path, COMMENT_PATH_SIZE);
    put_line_end();
    stop_failed();
}
