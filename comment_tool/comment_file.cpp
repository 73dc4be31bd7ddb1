// Reading, checking and changing the comment database of a directory.
#include "comment_file.h"

#include <cstring>

#include "shown_text.h"
#include "platform/dos.h"
#include "platform/little_endian.h"
#include "utillib/console.h"
#include "utillib/frame.h"

CommentTable comments;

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

bool stored_name_is(int slot, const char* name, int length) {
    const char* stored = record_name(slot);
    return stored_name_length(stored) == length && std::memcmp(stored, name, static_cast<size_t>(length)) == 0;
}

// Adds a live slot unless a slot of the same name is indexed already.
void index_slot(int slot) {
    const char* stored = record_name(slot);
    int length = stored_name_length(stored);
    for (uint32_t i = name_hash(stored, length);; i = (i + 1) & (INDEX_SIZE - 1)) {
        int16_t there = comments.index.slots[i];
        if (there == INDEX_FREE) {
            comments.index.slots[i] = static_cast<int16_t>(slot);
            return;
        }
        if (stored_name_is(there, stored, length)) return;
    }
}

void rebuild_index() {
    for (int16_t& entry : comments.index.slots) entry = INDEX_FREE;
    for (int slot = 0; slot < comments.record_count; ++slot)
        if (!record_erased(slot)) index_slot(slot);
    comments.index.valid = true;
}

const char SIGNATURE[5] = {'K', 'Q', 'V', 'X', '\0'};

void store_record_count() {
    put_le16(comments.block + HEADER_RECORD_COUNT, static_cast<uint16_t>(comments.record_count));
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

[[noreturn]] void report_damaged_file() {
    // Only read so far: a failed close loses nothing, and the file goes.
    (void)close_handle(comments.handle);
    comments.open = false;
    put_text("The file ");
    put_shown_text(comments.path, COMMENT_PATH_SIZE);
    put_text(" has been damaged.");
    put_line_end();
    put_line_end();
    // The removal is told only when it happened.
    delete_comment_file(false);
    put_text("The file has been removed.");
    put_line_end();
    stop_failed();
}

// Writes `count` bytes at `offset` of the open file: 0 when they all went,
// 1 when DOS failed or moved fewer (a full disk).
int write_piece(uint32_t offset, const void* bytes, uint16_t count) {
    uint32_t position = 0;
    if (dos_seek(comments.handle, 0, static_cast<int32_t>(offset), &position) != DosError::ok || position != offset)
        return 1;
    uint16_t written = 0;
    if (write_handle(comments.handle, bytes, count, &written) != 0) return 1;
    comments.untouched = false;
    return 0;
}

// Cuts the open file to `length` bytes: 0 done, 1 failed.
int cut_file(uint32_t length) {
    uint32_t position = 0;
    uint16_t written = 0;
    if (dos_seek(comments.handle, 0, static_cast<int32_t>(length), &position) != DosError::ok || position != length)
        return 1;
    return dos_write(comments.handle, comments.block, 0, &written) != DosError::ok ? 1 : 0;
}

uint32_t file_length_of(int records) {
    return COMMENT_HEADER_BYTES + static_cast<uint32_t>(records) * COMMENT_RECORD_BYTES;
}

// A new record after the last: the file grows, which a full disk can
// refuse.  The record goes first and the header that counts it after, and
// a failure cuts the file back to what it was, so the comments already
// there stay readable.  A file this run created and has not written yet
// gets header and record in one piece (or stays empty).
void add_record(const char* entry_name, const char* text) {
    if (comments.record_count >= comments.table_capacity) stop_memory_error();
    int slot = comments.record_count;
    uint32_t old_length = comments.untouched ? 0 : file_length_of(slot);
    copy_field(record_at(slot), entry_name, ENTRY_NAME_BYTES);
    copy_field(record_at(slot) + ENTRY_NAME_BYTES, text, COMMENT_BYTES);
    ++comments.record_count;
    store_record_count();
    set_slot_bit(slot, true);
    put_le16(comments.block + HEADER_CHECKSUM, header_checksum());
    int failed;
    if (comments.untouched) {
        failed = write_piece(0, comments.block, static_cast<uint16_t>(file_length_of(comments.record_count)));
    } else {
        failed = write_piece(old_length, record_at(slot), COMMENT_RECORD_BYTES) ||
                 write_piece(0, comments.block, COMMENT_HEADER_BYTES);
    }
    if (failed) {
        // The run stops with the writing error whether the cut succeeds or
        // not: a file left longer than its header says loads as it was.
        (void)cut_file(old_length);
        stop_on_file_error(comments.path, FileOperation::Writing);
    }
    if (comments.index.valid) index_slot(slot);
}

}  // namespace

void set_up_comment_table_in(uint8_t* block, uint16_t size) {
    comments.block = block;
    comments.size = size;
    int capacity = size < COMMENT_HEADER_BYTES ? 0 : (size - COMMENT_HEADER_BYTES) / COMMENT_RECORD_BYTES;
    // slot_bits can describe no more slots than this.
    if (capacity > SLOTS_MAX) capacity = SLOTS_MAX;
    comments.table_capacity = static_cast<int16_t>(capacity);
    comments.handle = 0;
    comments.record_count = 0;
    comments.path[0] = '\0';
    comments.open = false;
    comments.untouched = false;
    comments.index.valid = false;
}

int set_up_comment_table(uint16_t size) {
    if (size < COMMENT_HEADER_BYTES) return 1;
    void* block = heap_alloc(size);
    if (block == nullptr) return 1;
    set_up_comment_table_in(static_cast<uint8_t*>(block), size);
    return 0;
}

uint8_t* record_at(int slot) {
    return comments.block + COMMENT_HEADER_BYTES + static_cast<size_t>(slot) * COMMENT_RECORD_BYTES;
}

bool record_erased(int slot) { return record_at(slot)[0] == ERASED_MARK; }

uint16_t header_checksum() {
    uint16_t sum = 0;
    for (int i = 0; i < HEADER_CHECKSUM; ++i) sum = static_cast<uint16_t>(sum + comments.block[i]);
    for (int i = 0; i < SLOT_BITS_BYTES; ++i) sum = static_cast<uint16_t>(sum + comments.block[HEADER_SLOT_BITS + i]);
    return sum;
}

void load_comment_file() {
    uint16_t done = 0;
    if (read_handle(comments.handle, comments.block, COMMENT_HEADER_BYTES, &done) != 0)
        stop_on_file_error(comments.path, FileOperation::Reading);
    if (done < COMMENT_HEADER_BYTES) report_damaged_file();
    if (header_checksum() != get_le16(comments.block + HEADER_CHECKSUM)) report_damaged_file();

    int16_t count = static_cast<int16_t>(get_le16(comments.block + HEADER_RECORD_COUNT));
    if (count > comments.table_capacity) stop_memory_error();
    // A file this program writes never has a negative count.
    if (count < 0) report_damaged_file();

    uint16_t wanted = static_cast<uint16_t>(count * COMMENT_RECORD_BYTES);
    if (read_handle(comments.handle, record_at(0), wanted, &done) != 0)
        stop_on_file_error(comments.path, FileOperation::Reading);
    if (done < wanted) report_damaged_file();
    comments.record_count = count;
    comments.index.valid = false;
}

void new_comment_table() {
    std::memset(comments.block, 0, COMMENT_HEADER_BYTES);
    std::memcpy(comments.block + HEADER_SIGNATURE, SIGNATURE, sizeof SIGNATURE);
    comments.record_count = 0;
    store_record_count();
    comments.index.valid = false;
}

int find_comment(const char* name) {
    if (!comments.index.valid) rebuild_index();
    // A given name matches a record of the same characters; beyond 12
    // characters it is not compared.
    int length = 0;
    while (length < ENTRY_NAME_BYTES && name[length] != '\0') ++length;
    if (static_cast<uint8_t>(name[0]) == ERASED_MARK) return -1;
    for (uint32_t i = name_hash(name, length);; i = (i + 1) & (INDEX_SIZE - 1)) {
        int16_t slot = comments.index.slots[i];
        if (slot == INDEX_FREE) return -1;
        if (stored_name_is(slot, name, length)) return slot;
    }
}

void comment_records_changed() { comments.index.valid = false; }

void set_slot_bit(int slot, bool in_use) {
    uint8_t* byte = comments.block + HEADER_SLOT_BITS + slot / 8;
    uint8_t bit = static_cast<uint8_t>(0x80 >> (slot % 8));
    if (in_use)
        *byte = static_cast<uint8_t>(*byte | bit);
    else
        *byte = static_cast<uint8_t>(*byte & ~bit);
}

void write_header() {
    put_le16(comments.block + HEADER_CHECKSUM, header_checksum());
    if (write_piece(0, comments.block, COMMENT_HEADER_BYTES) != 0)
        stop_on_file_error(comments.path, FileOperation::Writing);
}

void write_record(int slot) {
    if (write_piece(file_length_of(slot), record_at(slot), COMMENT_RECORD_BYTES) != 0)
        stop_on_file_error(comments.path, FileOperation::Writing);
}

bool name_can_hold_comment(const char* name) { return name[0] != '\0' && static_cast<uint8_t>(name[0]) != ERASED_MARK; }

void store_comment(const char* entry_name, const char* text) {
    int slot = find_comment(entry_name);
    if (slot < 0) {
        for (int i = 0; i < comments.record_count && slot < 0; ++i)
            if (record_erased(i)) slot = i;
        if (slot < 0) {
            add_record(entry_name, text);
            return;
        }
        // An erased slot again: the file keeps its length.
        set_slot_bit(slot, true);
        write_header();
        copy_field(record_at(slot), entry_name, ENTRY_NAME_BYTES);
        if (comments.index.valid) index_slot(slot);
    }
    copy_field(record_at(slot) + ENTRY_NAME_BYTES, text, COMMENT_BYTES);
    write_record(slot);
}

void erase_comment(int slot) {
    record_at(slot)[0] = ERASED_MARK;
    comments.index.valid = false;  // a later record of the same name may come first now
    set_slot_bit(slot, false);
    write_header();
    write_record(slot);
}

int all_records_erased() {
    for (int slot = 0; slot < comments.record_count; ++slot)
        if (!record_erased(slot)) return 0;
    return 1;
}

void close_comment_file() {
    comments.open = false;
    if (close_handle(comments.handle) != DosError::ok) stop_on_file_error(comments.path, FileOperation::Closing);
    if (comments.record_count == 0 || all_records_erased()) delete_comment_file(false);
}

void delete_comment_file(bool may_be_gone) {
    DosError error = delete_file(comments.path);
    if (error != DosError::ok && !(may_be_gone && error == DosError::file_not_found))
        stop_on_file_error(comments.path, FileOperation::Deleting);
}

void abandon_comment_file() {
    if (!comments.open || !comments.untouched) return;
    comments.open = false;
    // The run is ending already: a failure here is told, and the end goes on.
    if (close_handle(comments.handle) != DosError::ok || delete_file(comments.path) != DosError::ok) {
        exit_code = 1;
        put_error_operation("deleting ");
        put_shown_text(comments.path, COMMENT_PATH_SIZE);
        put_line_end();
    }
}

void rewrite_comment_file() {
    // Records first, over slots from 0: each record kept moves to a slot at
    // or before its own, so until the header is written every one of them
    // is still in the file the old header describes.
    uint16_t records = static_cast<uint16_t>(comments.record_count * COMMENT_RECORD_BYTES);
    if (records > 0 && write_piece(COMMENT_HEADER_BYTES, record_at(0), records) != 0)
        stop_on_file_error(comments.path, FileOperation::Writing);
    write_header();
    if (cut_file(file_length_of(comments.record_count)) != 0) stop_on_file_error(comments.path, FileOperation::Writing);
}

void stop_on_file_error(const char* path, FileOperation operation) {
    put_error_operation(operation_word(operation));
    put_shown_text(path, COMMENT_PATH_SIZE);
    put_line_end();
    stop_failed();
}
