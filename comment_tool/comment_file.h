// The comment database of a directory, "NOTELO.NQ".
//
// Layout (little-endian): a 137-byte header, then record_count records of
// 77 bytes.
//   header  0  5 bytes   signature "KQVX" and a zero byte
//           5  int16     record_count, erased slots included
//           7  uint16    checksum: the bytes 0-6 and the 128 bytes of
//                        slot_bits added as unsigned bytes, 16-bit wrap
//           9  128 bytes slot_bits: slot n is bit 7 - n % 8 of byte n / 8
//   record  0  12 bytes  entry_name, zero-terminated when shorter; a first
//                        byte E5h marks an erased record
//          12  65 bytes  comment, zero-terminated when shorter
//
// One CommentTable serves the whole run: a heap block holding the header
// image directly followed by the records, so that both can be written in
// one piece.  Every change goes to the disk at once.
//
// No write ever leaves the file with fewer comments than it had: a change
// in place writes the header, then the record; a record that makes the file
// longer is written before the header that counts it, and a write that
// fails (a full disk) is cut off again, so the file stays as it was; /PACK
// rewrites the file in place, records first, so that every record kept is
// somewhere in the file the header describes at every moment.
#pragma once

#include <cstdint>

#include "utillib/paths.h"

constexpr char COMMENT_FILE_NAME[] = "NOTELO.NQ";
constexpr uint16_t COMMENT_HEADER_BYTES = 137;
constexpr uint16_t COMMENT_RECORD_BYTES = 77;
constexpr int ENTRY_NAME_BYTES = 12;
constexpr int COMMENT_BYTES = 65;
constexpr uint8_t ERASED_MARK = 0xE5;
constexpr int SLOT_BITS_BYTES = 128;
constexpr int SLOTS_MAX = SLOT_BITS_BYTES * 8;  // what slot_bits can describe

// Offsets in the header image.
constexpr int HEADER_SIGNATURE = 0;
constexpr int HEADER_RECORD_COUNT = 5;
constexpr int HEADER_CHECKSUM = 7;
constexpr int HEADER_SLOT_BITS = 9;

// Longest path of a comment file: a directory of DOS's 66 characters, a
// separator and the name.
constexpr int COMMENT_PATH_SIZE = 80;

// The index of the names: open addressing over slot numbers, the first live
// record of each name.  It is rebuilt when records are loaded, moved or
// erased, and grows when a record is added.
constexpr int NAME_INDEX_SIZE = 2048;  // a power of two, twice the slots there can be

struct NameIndex {
    int16_t slots[NAME_INDEX_SIZE];
    bool valid;
};

// The run's one table, reused for each directory.  Its operations below
// are each given it.
struct CommentTable {
    uint8_t* block;          // header image, then the records
    uint16_t size;           // bytes of the block
    int16_t table_capacity;  // records the block holds
    uint16_t handle;         // DOS handle of the open file
    int16_t record_count;
    char path[COMMENT_PATH_SIZE];  // the open file, for messages
    bool open;                     // a comment file is open on `handle`
    bool untouched;                // created by this run, and nothing written to it yet
    NameIndex index;               // the records' names, for the searches by name
};

// Takes `size` bytes from the heap for the table: 0 done; 1 when the heap
// cannot give them or they cannot hold one header.
[[nodiscard]] int set_up_comment_table(CommentTable& table, uint16_t size);
// Sets the table up over a caller's block (tests).
void set_up_comment_table_in(CommentTable& table, uint8_t* block, uint16_t size);

// The record of a slot, and its fields.
uint8_t* record_at(const CommentTable& table, int slot);
inline char* record_name(const CommentTable& table, int slot) {
    return reinterpret_cast<char*>(record_at(table, slot));
}
inline char* record_comment(const CommentTable& table, int slot) {
    return reinterpret_cast<char*>(record_at(table, slot) + ENTRY_NAME_BYTES);
}
bool record_erased(const CommentTable& table, int slot);

// The checksum of the header image as it stands.
uint16_t header_checksum(const CommentTable& table);

// Reads and checks the open file table.handle, named table.path.
// Damage (short header or records, wrong checksum, a negative count) is
// reported and the file removed; a count beyond the capacity stops the run
// with "Memory Error. Compact the files".  Returns only on success.
void load_comment_file(CommentTable& table);

// An empty table: the signature, no records, no slot bits.
void new_comment_table(CommentTable& table);

// The first live slot whose entry_name equals `name` (as DOS gives it), or -1.
// Names match character by character up to 12 characters or the record's
// terminator, where the given name must end too.  An index of the names
// keeps this from reading the whole table for each entry of a listing.
int find_comment(CommentTable& table, const char* name);

// Tells the index that records were changed other than through this file's
// operations (tests that lay records out by hand).
void comment_records_changed(CommentTable& table);

void set_slot_bit(CommentTable& table, int slot, bool in_use);
void write_header(CommentTable& table);
void write_record(CommentTable& table, int slot);

// A name that can head a record: one whose first byte is not the erased mark.
bool name_can_hold_comment(const char* name);

// Stores `text` (up to 65 characters) as the comment of `entry_name`:
// overwrites the record found, or takes the first erased slot, or adds one.
void store_comment(CommentTable& table, const char* entry_name, const char* text);

// Erases the record of a slot.
void erase_comment(CommentTable& table, int slot);

// 1 when every slot is erased (or there are none).
int all_records_erased(const CommentTable& table);

// Closes the file; deletes it when it holds no live record.
void close_comment_file(CommentTable& table);

// Deletes the comment file (closed); with `may_be_gone`, a file already gone
// is no error.  A failure stops the run with the file error for deleting.
void delete_comment_file(const CommentTable& table, bool may_be_gone);

// For a run that stops: a comment file that this run created and never
// wrote is closed and deleted, so that no empty file is left for the next
// run to find damaged.
void abandon_comment_file(CommentTable& table);

// Writes the table (header and record_count records) over the open file in
// place, records first, and cuts the file to its length.  The file may
// only lose records: none of those kept is ever missing from it.  A failure
// stops the run with the file error for writing.
void rewrite_comment_file(CommentTable& table);

// /PACK: lists the directory heading, keeps the records whose entries still
// exist, rewrites the file with them (or deletes it) and reports it.
void pack_comment_file(CommentTable& table);

// "Error " + operation + path, exit code 1, the end of the run.  A
// directory that cannot be read is the reading error of its path.
enum class FileOperation { Opening, Reading, Writing, Closing, Deleting };
[[noreturn]] void stop_on_file_error(const char* path, FileOperation operation);
