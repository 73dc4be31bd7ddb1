// The exFAT drive: deleting, renaming, attributes and directory searches.
#include <algorithm>
#include <cstring>

#include "drives/dos_names.h"
#include "exfat/exfat_drive_class.h"
#include "fat/fat_names.h"
#include "platform/dos.h"

namespace {

// An entry carrying one of these attributes is found only by a search whose mask names it too;
// read-only and archive never hide an entry.
constexpr uint8_t HIDDEN_SYSTEM_DIR = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
constexpr uint64_t LARGEST_FILE = 0xFFFF0000u;
// Search positions: "." and ".." of a directory other than the root come
// before the sets, which are numbered by their slot from here.
constexpr uint64_t FIRST_SET = 2;

// Each bit of hidden, system and directory in the entry must also be in the mask. A hidden
// directory (12h) under mask 10h leaves 02h over and is refused, while a plain file passes any
// mask.
bool mask_admits(uint8_t attribute, uint8_t mask) {
    if ((attribute & DOS_ATTR_VOLUME) != 0) {
        return false;
    }
    return (attribute & HIDDEN_SYSTEM_DIR & ~mask) == 0;
}

// Narrows the 16-bit attributes of the set to the DOS byte, so a volume bit or bits 6 and up on
// the disk never reach a caller.
uint8_t dos_attribute(const ExfatSet& s) {
    return static_cast<uint8_t>(s.attributes & (DOS_ATTR_READ_ONLY | HIDDEN_SYSTEM_DIR | DOS_ATTR_ARCHIVE));
}

// At most 19 digits are taken, since 9999999999999999999 still fits 64 bits and std::stoull then
// cannot throw for range. On failure the position is left as it was.
bool parse_position(const std::string& text, uint64_t* position) {
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *position = std::stoull(text);
    return true;
}

}  // namespace

DosError ExfatDrive::remove(const std::string& path) {
    ExfatTarget t;
    DosError r = resolve_entry(path, ExfatWanted::existing, &t);
    if (r != DosError::ok) {
        return r;
    }
    // A copy, because the slot and the count are still needed while the set is being taken off the
    // volume and out of the listing.
    ExfatListed e = t.parent->sets[t.index];
    // Besides directories and read-only files, a set that has a node is refused: the node holds
    // its own copy of the set and would outlive it.
    if ((e.set.attributes & (DOS_ATTR_DIRECTORY | DOS_ATTR_READ_ONLY)) != 0 ||
        node_at(t.parent->dir.first, e.slot) != nullptr) {
        return DosError::access_denied;
    }
    r = begin_write();
    if (r != DosError::ok) {
        return r;
    }
    // The chain is loaded while the set still stands, so a chain that cannot be read ends the call
    // with the directory unchanged.
    ExfatChain chain;
    if (!chain_load(&volume_, e.set.first_cluster, (e.set.flags & EXFAT_NO_FAT_CHAIN) != 0, e.set.data_length,
                    &chain)) {
        return settle(DRIVE_CRITICAL);
    }
    // The set goes first: a failure between the two steps leaves lost
    // clusters, never a live set on freed ones.
    if (!dir_erase_set(&volume_, *t.parent, e.slot, e.set.count)) {
        return settle(DRIVE_CRITICAL);
    }
    dir_listing_remove(volume_, t.parent, e.slot);
    return chain_cut(&volume_, &chain, 0) ? DosError::ok : settle(DRIVE_CRITICAL);
}

DosError ExfatDrive::rename(const std::string& old_path, const std::string& new_path) {
    ExfatTarget from;
    DosError r = resolve_entry(old_path, ExfatWanted::existing, &from);
    if (r != DosError::ok) {
        return r;
    }
    // The set and its directory are copied here, since the second lookup and the writes below may
    // change the listings; the source listing is fetched again through from_dir at the end.
    ExfatListed old = from.parent->sets[from.index];
    ExfatDir from_dir = from.parent->dir;
    if (node_at(from_dir.first, old.slot) != nullptr) {
        return DosError::access_denied;
    }
    ExfatTarget to;
    r = resolve_entry(new_path, ExfatWanted::new_entry, &to);
    if (r != DosError::ok) {
        return r;
    }
    // A directory is known by its first cluster, so two different spellings of one path still
    // count as the same directory.
    bool same_dir = to.parent->dir.first == from_dir.first;
    if (to.index >= 0) {
        return DosError::access_denied;  // never over an entry, its own name included, as on FAT
    }
    bool is_dir = (old.set.attributes & DOS_ATTR_DIRECTORY) != 0;
    if (!same_dir && is_dir) {
        return DosError::access_denied;  // as on FAT, a directory stays in its parent
    }
    r = begin_write();
    if (r != DosError::ok) {
        return r;
    }
    // The set as it stands on the volume, so that entries beyond its names stay.
    ExfatListing* target = to.parent;
    // Clusters, lengths, times and attributes carry over from the old set; only the name and the
    // entry count derived from it change. The file's data is not touched.
    ExfatSet renamed = old.set;
    renamed.name = exfat_name_from_dos(to.name);
    renamed.count = static_cast<uint8_t>(exfat_set_entries(renamed.name.size()));
    std::vector<uint8_t> entries = exfat_build_set(renamed, exfat_upper(volume_, renamed.name));
    ExfatListed moved;
    moved.set = renamed;
    // Works only if the new name needs no more entries than the old one. A set of 5 entries at
    // slot 40 that shrinks to 3 is written to slots 40 to 42, and 43 and 44 are erased. A longer
    // name or another directory takes the path below.
    if (same_dir && renamed.count <= old.set.count) {
        // In place: the new set over the old one's first entries, the rest
        // erased with their names blanked.
        uint64_t rest = old.set.count - renamed.count;
        bool ok = dir_write_entries(&volume_, *target, old.slot, renamed.count, entries.data());
        ok = ok &&
             (rest == 0 || dir_erase_set(&volume_, *target, old.slot + renamed.count, static_cast<uint32_t>(rest)));
        if (!ok) {
            return settle(DRIVE_CRITICAL);
        }
        // The listing follows only after both writes succeeded. The set keeps its first slot, so a
        // search cursor past it still holds.
        dir_listing_remove(volume_, target, old.slot);
        moved.slot = old.slot;
        dir_take_at(target, moved.slot, renamed.count);
        dir_listing_insert(volume_, target, moved);
        return DosError::ok;
    }
    ExfatDir to_dir;
    // The new set is written before the old one is erased, so a failure in between leaves the file
    // reachable under its old name.
    r = add_set(target, &moved, entries.data(), renamed.count, &to_dir);
    if (r != DosError::ok) {
        return r;
    }
    // The old set keeps no readable name.
    ExfatListing* source = nullptr;
    r = listing(from_dir, &source);
    if (r == DosError::ok && !dir_erase_set(&volume_, *source, old.slot, old.set.count)) {
        r = DRIVE_CRITICAL;
    }
    if (r == DosError::ok) {
        dir_listing_remove(volume_, source, old.slot);
    }
    return settle(r);
}

DosError ExfatDrive::get_attributes(const std::string& path, uint8_t* attribute) {
    ExfatTarget t;
    DosError r = resolve(path, &t);
    if (r != DosError::ok) {
        return settle(r);
    }
    // The root has no entry set of its own to read attributes from, so it is answered as a bare
    // directory.
    if (t.is_root) {
        *attribute = DOS_ATTR_DIRECTORY;
        return DosError::ok;
    }
    if (t.index < 0) {
        return DosError::file_not_found;
    }
    *attribute = dos_attribute(t.parent->sets[t.index].set);
    return DosError::ok;
}

DosError ExfatDrive::set_attributes(const std::string& path, uint8_t attribute) {
    ExfatTarget t;
    DosError r = resolve_entry(path, ExfatWanted::existing, &t);
    if (r != DosError::ok) {
        return r;
    }
    // A reference this time, so that the new attributes can be stored in the listing once the
    // volume holds them.
    ExfatListed& e = t.parent->sets[t.index];
    bool is_dir = (e.set.attributes & DOS_ATTR_DIRECTORY) != 0;
    // The volume bit and the two top bits are refused, and a file cannot be turned into a
    // directory. For a directory, the bit may be given or left out; it stays set either way.
    if ((attribute & (DOS_ATTR_VOLUME | 0xC0)) != 0 || ((attribute & DOS_ATTR_DIRECTORY) != 0 && !is_dir)) {
        return DosError::access_denied;
    }
    r = begin_write();
    if (r != DosError::ok) {
        return r;
    }
    // The whole set is read back from the volume and patched, so its name entries and any others
    // are written back unchanged and the checksum covers them.
    uint8_t entries[EXFAT_MAX_SET * EXFAT_ENTRY_BYTES];
    ExfatSet on_disk;
    uint32_t count = e.set.count;
    if (!dir_read_entries(&volume_, *t.parent, e.slot, count, entries) || !exfat_parse_set(entries, count, &on_disk)) {
        return settle(DRIVE_CRITICAL);
    }
    // Bits 6 and up stay as they are on the disk, and the low six are replaced. A file with 0021h
    // given 02h becomes 0002h; a directory with 0010h given 01h becomes 0011h.
    on_disk.attributes = static_cast<uint16_t>((on_disk.attributes & 0xFFC0 & ~DOS_ATTR_DIRECTORY) | attribute |
                                               (is_dir ? DOS_ATTR_DIRECTORY : 0));
    exfat_patch_set(entries, count, on_disk);
    if (!dir_write_entries(&volume_, *t.parent, e.slot, count, entries)) {
        return settle(DRIVE_CRITICAL);
    }
    e.set.attributes = on_disk.attributes;
    // A node keeps its own copy of the set, which must agree with the volume and the listing.
    ExfatNode* node = node_at(t.parent->dir.first, e.slot);
    if (node != nullptr) {
        node->set.attributes = on_disk.attributes;
    }
    return DosError::ok;
}

// Turns a path into the directory it names. A missing entry and a plain file both give
// path_not_found. Lookup errors are returned as they come; find passes them to settle.
DosError ExfatDrive::directory_at(const std::string& path, ExfatDir* dir) {
    ExfatTarget t;
    DosError r = resolve(path, &t);
    if (r != DosError::ok) {
        return r;
    }
    if (t.is_root) {
        *dir = t.parent->dir;
        return DosError::ok;
    }
    if (t.index < 0 || (t.parent->sets[t.index].set.attributes & DOS_ATTR_DIRECTORY) == 0) {
        return DosError::path_not_found;
    }
    *dir = dir_child(*t.parent, t.parent->sets[t.index]);
    return DosError::ok;
}

// Returns one entry a call. The cursor text is the only state between calls: the directory is
// looked up anew each time, and the cursor holds the position to go on from. An entry at slot 7
// leaves "10" (7 + 1 + 2), so the next call starts at slot 8.
DosError ExfatDrive::find(const std::string& dir, const char pattern[11], uint8_t mask, std::string* cursor,
                          DriveEntry* found) {
    ExfatDir d;
    DosError r = directory_at(dir, &d);
    if (r != DosError::ok) {
        return settle(r);
    }
    ExfatListing* l = nullptr;
    r = listing(d, &l);
    if (r != DosError::ok) {
        return settle(r);
    }
    uint64_t position = 0;
    if (!cursor->empty() && !parse_position(*cursor, &position)) {
        return DosError::no_more_files;
    }
    // A mask with the volume bit asks for the label alone, whatever other bits it has. The cursor
    // set to "1" makes the next call end the search.
    if ((mask & DOS_ATTR_VOLUME) != 0) {
        // Only the volume label, in the root.
        char fcb[11];
        memset(fcb, ' ', sizeof fcb);
        memcpy(fcb, l->label.data(), std::min<size_t>(l->label.size(), sizeof fcb));
        if (position != 0 || !l->dir.root || !l->has_label || !dos_fcb_match(pattern, fcb)) {
            return DosError::no_more_files;
        }
        name11_text(reinterpret_cast<const uint8_t*>(fcb), found->name);  // blanks inside kept, as on FAT
        found->attribute = DOS_ATTR_VOLUME;
        found->time = 0;
        // Year 0, month 1, day 1: the first of January 1980, the earliest valid DOS date.
        found->date = (1 << 5) | 1;
        found->size = 0;
        *cursor = "1";
        return DosError::ok;
    }
    static const char DOT[11] = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    static const char DOTDOT[11] = {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    // The position moves on even when a dot entry does not match, so the sets are reached in the
    // same call. In the root the loop is skipped.
    for (; !l->dir.root && position < FIRST_SET; position++) {
        const char* fcb = position == 0 ? DOT : DOTDOT;
        if ((mask & DOS_ATTR_DIRECTORY) != 0 && dos_fcb_match(pattern, fcb)) {
            dos_fcb_to_name(fcb, found->name);
            found->attribute = DOS_ATTR_DIRECTORY;
            found->time = l->dir.time;
            found->date = l->dir.date;
            found->size = 0;
            *cursor = std::to_string(position + 1);
            return DosError::ok;
        }
    }
    uint64_t from = position < FIRST_SET ? 0 : position - FIRST_SET;
    // This needs the sets sorted by slot. If the set last returned has since been erased, the
    // search simply goes on at the next higher slot.
    auto it = std::lower_bound(l->sets.begin(), l->sets.end(), from,
                               [](const ExfatListed& e, uint64_t slot) { return e.slot < slot; });
    for (; it != l->sets.end(); ++it) {
        const ExfatListed& e = *it;
        uint8_t attribute = dos_attribute(e.set);
        char fcb[11];
        // A set without a DOS name, or whose name does not fit the 8.3 form, is passed over rather
        // than ending the search.
        if (e.dos.empty() || !mask_admits(attribute, mask) ||
            !dos_name_to_fcb(e.dos.data(), e.dos.size(), false, fcb) || !dos_fcb_match(pattern, fcb)) {
            continue;
        }
        memcpy(found->name, e.dos.c_str(), e.dos.size() + 1);
        found->attribute = attribute;
        exfat_stamp_to_dos(e.set.modified, e.set.modified_utc, &found->time, &found->date);
        if ((attribute & DOS_ATTR_DIRECTORY) != 0) {
            found->size = 0;
        } else {
            // Sizes from FFFF0000h up are all reported as FFFFFFFFh; smaller ones fit 32 bits, so
            // the cast loses nothing.
            found->size = e.set.data_length >= LARGEST_FILE ? 0xFFFFFFFFu : static_cast<uint32_t>(e.set.data_length);
        }
        *cursor = std::to_string(e.slot + 1 + FIRST_SET);
        return DosError::ok;
    }
    return DosError::no_more_files;
}
