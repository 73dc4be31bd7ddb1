// Reading, checking and changing the comment database of a directory.
#include "comment_file.h"

#include <cstring>

#include "shown_text.h"
#include "platform/little_endian.h"
#include "utillib/console.h"
#include "utillib/frame.h"

CommentTable comments;

namespace {

// The index of the names: open addressing over slot numbers, the first live
// record of each name.  It is rebuilt when records are loaded, moved or
// erased, and grows when a record is added.
constexpr int INDEX_SIZE = 2048;  // a power of two, twice the slots there can be
constexpr int16_t INDEX_FREE = -1;

struct NameIndex {
    int16_t slots[INDEX_SIZE];
    bool valid;
};

NameIndex name_index;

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
        int16_t there = name_index.slots[i];
        if (there == INDEX_FREE) {
            name_index.slots[i] = static_cast<int16_t>(slot);
            return;
        }
        if (stored_name_is(there, stored, length)) return;
    }
}

void rebuild_index() {
    for (int16_t& entry : name_index.slots) entry = INDEX_FREE;
    for (int slot = 0; slot < comments.record_count; ++slot)
        if (!record_erased(slot)) index_slot(slot);
    name_index.valid = true;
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
        case FileOperation::Opening:
            break;
    }
    return "opening ";
}

[[noreturn]] void report_damaged_file() {
    close_handle(comments.handle);
    put_text("The file ");
    put_shown_text(comments.path, COMMENT_PATH_SIZE);
    put_text(" has been damaged.");
    put_line_end();
    put_line_end();
    put_text("The file has been removed.");
    put_line_end();
    delete_file(comments.path);
    stop_failed();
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
    name_index.valid = false;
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
    name_index.valid = false;
}

void new_comment_table() {
    std::memset(comments.block, 0, COMMENT_HEADER_BYTES);
    std::memcpy(comments.block + HEADER_SIGNATURE, SIGNATURE, sizeof SIGNATURE);
    comments.record_count = 0;
    store_record_count();
    name_index.valid = false;
}

int find_comment(const char* name) {
    if (!name_index.valid) rebuild_index();
    // A given name matches a record of the same characters; beyond 12
    // characters it is not compared.
    int length = 0;
    while (length < ENTRY_NAME_BYTES && name[length] != '\0') ++length;
    if (static_cast<uint8_t>(name[0]) == ERASED_MARK) return -1;
    for (uint32_t i = name_hash(name, length);; i = (i + 1) & (INDEX_SIZE - 1)) {
        int16_t slot = name_index.slots[i];
        if (slot == INDEX_FREE) return -1;
        if (stored_name_is(slot, name, length)) return slot;
    }
}

void comment_records_changed() { name_index.valid = false; }

void set_slot_bit(int slot, bool in_use) {
    uint8_t* byte = comments.block + HEADER_SLOT_BITS + slot / 8;
    uint8_t bit = static_cast<uint8_t>(0x80 >> (slot % 8));
    if (in_use)
        *byte = static_cast<uint8_t>(*byte | bit);
    else
        *byte = static_cast<uint8_t>(*byte & ~bit);
}

void write_header() {
    seek_handle(comments.handle, 0, 0);
    put_le16(comments.block + HEADER_CHECKSUM, header_checksum());
    uint16_t written = 0;
    if (write_handle(comments.handle, comments.block, COMMENT_HEADER_BYTES, &written) != 0)
        stop_on_file_error(comments.path, FileOperation::Writing);
}

void write_record(int slot) {
    seek_handle(comments.handle, 0, COMMENT_HEADER_BYTES + static_cast<int32_t>(slot) * COMMENT_RECORD_BYTES);
    uint16_t written = 0;
    if (write_handle(comments.handle, record_at(slot), COMMENT_RECORD_BYTES, &written) != 0)
        stop_on_file_error(comments.path, FileOperation::Writing);
}

bool name_can_hold_comment(const char* name) { return name[0] != '\0' && static_cast<uint8_t>(name[0]) != ERASED_MARK; }

void store_comment(const char* entry_name, const char* text) {
    int slot = find_comment(entry_name);
    if (slot < 0) {
        for (int i = 0; i < comments.record_count && slot < 0; ++i)
            if (record_erased(i)) slot = i;
        if (slot < 0) {
            if (comments.record_count >= comments.table_capacity) stop_memory_error();
            slot = comments.record_count++;
            store_record_count();
        }
        set_slot_bit(slot, true);
        write_header();
        copy_field(record_at(slot), entry_name, ENTRY_NAME_BYTES);
        if (name_index.valid) index_slot(slot);
    }
    copy_field(record_at(slot) + ENTRY_NAME_BYTES, text, COMMENT_BYTES);
    write_record(slot);
}

void erase_comment(int slot) {
    record_at(slot)[0] = ERASED_MARK;
    name_index.valid = false;  // a later record of the same name may come first now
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
    if (close_handle(comments.handle) != 0) stop_on_file_error(comments.path, FileOperation::Closing);
    if (comments.record_count == 0 || all_records_erased()) delete_file(comments.path);
}

void stop_on_file_error(const char* path, FileOperation operation) {
    put_error_operation(operation_word(operation));
    put_shown_text(path, COMMENT_PATH_SIZE);
    put_line_end();
    stop_failed();
}
