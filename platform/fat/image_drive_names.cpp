// Image drive: deleting, renaming, attributes and directory searches.
#include <cstring>

#include "fat/fat_names.h"
#include "fat/image_drive_class.h"
#include "platform/dos.h"

namespace {

// Deletes, renames and searches the entries of a FAT volume by DOS rules, and reads or changes
// their attributes. Work on a single name starts from the raw 32-byte entry and its place that
// find_entry gives, and refusals come before the first write. A search leaves its position with
// the caller, as cursor text made and read back by the helpers below. The volume's generation
// tells whether that position, and the directory remembered in searched_, still hold; renames_
// guards the remembered directory as well.
constexpr uint8_t HIDDEN_SYSTEM_DIR = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;

// The search cursor: where the next entry is, and the walk's place in the
// chain as it was in the given volume generation.
struct SearchCursor {
    uint32_t dir = 0;
    uint32_t index = 0;
    uint32_t ordinal = 0;
    uint32_t cluster = 0;
    uint32_t generation = 0;
};

// "dir,index,ordinal,cluster,generation" in decimal (made for every entry a
// search gives, so without the cost of a formatted print).
std::string cursor_text(const SearchCursor& c) {
    const uint32_t values[5] = {c.dir, c.index, c.ordinal, c.cluster, c.generation};
    // Five numbers of at most ten digits and four commas take 54 characters, so the text fits.
    char text[64];
    size_t at = 0;
    for (int i = 0; i < 5; i++) {
        char digits[10];
        int n = 0;
        uint32_t v = values[i];
        // The digits come out lowest first and are copied back in reverse: 305 is stored as 5, 0,
        // 3. The test at the end of the loop makes 0 give one digit, which parse_cursor requires.
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        if (i > 0) {
            text[at++] = ',';
        }
        while (n > 0) {
            text[at++] = digits[--n];
        }
    }
    return std::string(text, at);
}

// Accepts just the form cursor_text makes: five decimal numbers with single commas and nothing
// after them. *c is written only when the whole text is good, so a refusal leaves the caller's
// values alone.
bool parse_cursor(const std::string& text, SearchCursor* c) {
    uint32_t values[5] = {};
    size_t at = 0;
    for (int i = 0; i < 5; i++) {
        uint64_t n = 0;
        size_t digits = 0;
        // Stopping at ten digits keeps n far below the 64-bit limit. An eleventh digit stays in
        // the text and fails the comma test or the final length test.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 10) {
            n = n * 10 + static_cast<uint64_t>(text[at] - '0');
            at++;
            digits++;
        }
        // Ten digits can still exceed 32 bits: 4294967296 is refused here, not cut down to 0.
        if (digits == 0 || n > 0xFFFFFFFFu) {
            return false;
        }
        values[i] = static_cast<uint32_t>(n);
        if (i < 4) {
            if (at >= text.size() || text[at] != ',') {
                return false;
            }
            at++;
        }
    }
    if (at != text.size()) {
        return false;
    }
    *c = SearchCursor{values[0], values[1], values[2], values[3], values[4]};
    return true;
}

// The DOS 3.30 attribute rule: with 08h only the volume label; otherwise
// hidden, system and directory entries only when the mask has their bits.
bool mask_admits(uint8_t attribute, uint8_t mask) {
    if ((mask & DOS_ATTR_VOLUME) != 0) {
        return (attribute & DOS_ATTR_VOLUME) != 0;
    }
    if ((attribute & DOS_ATTR_VOLUME) != 0) {
        return false;
    }
    // What remains is the bits the entry has and the mask lacks. A hidden directory (12h) under
    // mask 10h leaves 02h and is passed over; under mask 12h it leaves 0 and is given. Read-only
    // and archive bits play no part.
    return (attribute & HIDDEN_SYSTEM_DIR & ~mask) == 0;
}

}  // namespace

DosError ImageDrive::remove(const std::string& path) {
    PathTarget target;
    uint8_t entry[32];
    EntryPlace place;
    DosError r = find_entry(path, &target, entry, &place);
    if (r != DosError::ok) {
        return settle(r);
    }
    // An open file is refused because its handles still use the clusters that would be freed.
    if ((entry_attribute(entry) & (DOS_ATTR_DIRECTORY | DOS_ATTR_READ_ONLY)) != 0 || open_node_at(place) != nullptr) {
        return DosError::access_denied;
    }
    uint32_t first = entry_cluster(volume_.layout, entry);
    // Asked before the erase, so that a FAT that cannot be changed refuses the call with the entry
    // still whole. An entry without a chain does not need the FAT to be changeable.
    if (!can_write() || (fat_map_is_next(volume_.fat, first) && !fat_map_can_change(&volume_.fat))) {
        return DRIVE_CRITICAL;
    }
    // The entry goes first: a failure between the two steps leaves lost
    // clusters, never a live entry on freed ones.
    r = dir_erase(&volume_, place, false);
    if (r != DosError::ok) {
        return settle(r);
    }
    if (fat_map_is_next(volume_.fat, first) && fat_map_free_chain(&volume_.fat, first) != FatMapResult::ok) {
        r = DRIVE_CRITICAL;
    }
    // The commit runs even when freeing the chain failed; either failure makes the result
    // critical.
    if (fat_map_commit(&volume_.fat) != FatMapResult::ok) {
        r = DRIVE_CRITICAL;
    }
    return settle(r);
}

DosError ImageDrive::rename(const std::string& old_path, const std::string& new_path) {
    renames_++;  // a directory's path may change
    PathTarget from;
    uint8_t entry[32];
    EntryPlace place;
    DosError r = find_entry(old_path, &from, entry, &place);
    if (r != DosError::ok) {
        return settle(r);
    }
    // Open files are looked up by the place of their entry, which a move to another directory
    // would change.
    if (open_node_at(place) != nullptr) {
        return DosError::access_denied;
    }
    PathTarget to;
    uint8_t existing[32];
    EntryPlace existing_place;
    // Here file_not_found is the good answer: the name is free, and to.parent and to.name are
    // filled for the steps below. A file renamed to its own name finds itself and is refused.
    r = find_entry(new_path, &to, existing, &existing_place, DosError::path_not_found);
    if (r == DosError::ok) {
        return DosError::access_denied;
    }
    if (r != DosError::file_not_found) {
        return settle(r);
    }
    bool is_dir = (entry_attribute(entry) & DOS_ATTR_DIRECTORY) != 0;
    if (to.parent != from.parent && is_dir) {
        // A directory's ".." would point at its old parent.
        return DosError::access_denied;
    }
    if (!can_write()) {
        return DRIVE_CRITICAL;
    }

    uint8_t renamed[32];
    // Only the 11 name bytes and the flags in byte 12 change; attribute, times, first cluster and
    // size go along as they were, so no file data moves.
    memcpy(renamed, entry, 32);
    memcpy(renamed, to.name, 11);
    renamed[12] = 0;  // no lower-case flags: the new name is as DOS gives it

    if (to.parent == from.parent) {
        // The entry keeps its place; its long name no longer fits it.
        r = dir_erase_long_name(&volume_, place, true);
        if (r == DosError::ok) {
            r = dir_write_entry(&volume_, place, renamed);
        }
        return settle(r);
    }
    EntryPlace new_place;
    // The new entry is written before the old one is erased. A failure between them leaves two
    // entries on one chain, where the other order could leave none.
    r = dir_free_slot(&volume_, to.parent, &new_place);
    if (r == DosError::ok) {
        r = dir_write_entry(&volume_, new_place, renamed);
    }
    if (r == DosError::ok) {
        // The old entry keeps no readable name.
        r = dir_erase(&volume_, place, true);
    }
    return settle(r);
}

DosError ImageDrive::get_attributes(const std::string& path, uint8_t* attribute) {
    PathTarget target;
    uint8_t entry[32];
    EntryPlace place;
    DosError r = resolve_parent(&volume_, path, &target);
    if (r != DosError::ok) {
        return settle(r);
    }
    // The root has no entry of its own for find_entry to find, so its attribute is made up here.
    if (target.is_root) {
        *attribute = DOS_ATTR_DIRECTORY;
        return DosError::ok;
    }
    r = find_entry(path, &target, entry, &place);
    if (r != DosError::ok) {
        return settle(r);
    }
    *attribute = entry_attribute(entry);
    return DosError::ok;
}

DosError ImageDrive::set_attributes(const std::string& path, uint8_t attribute) {
    PathTarget target;
    uint8_t entry[32];
    EntryPlace place;
    DosError r = find_entry(path, &target, entry, &place);
    if (r != DosError::ok) {
        return settle(r);
    }
    bool is_dir = (entry_attribute(entry) & DOS_ATTR_DIRECTORY) != 0;
    // The directory bit may be given only for what is a directory already, so this call cannot
    // turn a file into one.
    if ((attribute & (DOS_ATTR_VOLUME | 0xC0)) != 0 || ((attribute & DOS_ATTR_DIRECTORY) != 0 && !is_dir)) {
        return DosError::access_denied;
    }
    if (!can_write()) {
        return DRIVE_CRITICAL;
    }
    // A directory keeps its bit even when the caller leaves it out: 02h set on a directory is
    // written as 12h.
    entry[11] = static_cast<uint8_t>(attribute | (is_dir ? DOS_ATTR_DIRECTORY : 0));
    r = dir_write_entry(&volume_, place, entry);
    // Unlike deletion and renaming, this is allowed on an open file. The node holds its own copy
    // of the entry, which must follow the disk, and does so only once the write succeeded.
    FatFileNode* node = open_node_at(place);
    if (r == DosError::ok && node != nullptr) {
        node->entry[11] = entry[11];
    }
    return settle(r);
}

// Resolves a path once for a run of searches in the same directory. The remembered number serves
// only while path, volume generation and rename count are all unchanged.
DosError ImageDrive::search_directory(const std::string& path, uint32_t* dir) {
    if (searched_.known && searched_.path == path && searched_.generation == volume_.generation &&
        searched_.renames == renames_) {
        *dir = searched_.dir;
        return DosError::ok;
    }
    DosError r = resolve_directory(&volume_, path, dir);
    // A failed lookup also forgets the earlier one, so the next call resolves its path anew.
    searched_.known = r == DosError::ok;
    if (r == DosError::ok) {
        searched_.path = path;
        searched_.dir = *dir;
        searched_.generation = volume_.generation;
        searched_.renames = renames_;
    }
    return r;
}

DosError ImageDrive::find(const std::string& dir, const char pattern[11], uint8_t mask, std::string* cursor,
                          DriveEntry* found) {
    uint32_t dir_number = 0;
    DosError r = search_directory(dir, &dir_number);
    if (r != DosError::ok) {
        return settle(r);
    }
    SearchCursor c;
    c.dir = dir_number;
    c.generation = volume_.generation;
    // An empty cursor starts at entry 0. Text that does not parse ends the search as if no files
    // were left.
    if (!cursor->empty() && !parse_cursor(*cursor, &c)) {
        return DosError::no_more_files;
    }
    DirWalk walk;
    // The cluster and ordinal hold only for the same directory in the same generation, when the
    // walk can go straight on. Otherwise just the index is kept, and the walk finds its place in
    // the chain again.
    if (c.dir == dir_number && c.generation == volume_.generation) {
        dir_walk_resume(&walk, &volume_, dir_number, c.index, c.ordinal, c.cluster);
    } else {
        dir_walk_start(&walk, &volume_, dir_number, c.index);
    }
    for (;;) {
        uint8_t entry[32];
        EntryPlace place;
        r = dir_walk_next(&walk, entry, &place);
        if (r != DosError::ok) {
            return settle(r);
        }
        if (entry[0] == DIR_ENTRY_END) {
            return DosError::no_more_files;
        }
        uint8_t attribute = entry_attribute(entry);
        // Long-name entries must be dropped before mask_admits: their attribute, 0Fh, contains the
        // volume bit, and a search for the label would take them for one.
        if (entry[0] == DIR_ENTRY_ERASED || attribute == DIR_ATTR_LONG_NAME || !mask_admits(attribute, mask) ||
            !name11_matches(entry, pattern)) {
            continue;
        }
        name11_text(entry, found->name);
        found->attribute = attribute;
        found->time = entry_time(entry);
        found->date = entry_date(entry);
        found->size = entry_size(entry);
        // After dir_walk_next the walk stands past the entry just given, so the next call goes on
        // with the following one. The cursor changes only when an entry is found.
        SearchCursor next{dir_number, walk.index, walk.ordinal, walk.cluster, volume_.generation};
        *cursor = cursor_text(next);
        return DosError::ok;
    }
}
