/*
 * Reads a directory into a listing of its file sets, DOS names and free slots, and keeps that
 * listing in step as sets come and go. dir_list builds it from the cluster chain; lookups then go
 * from a name to a slot and from the slot to a set. Changes come in two halves: dir_take_slots,
 * dir_write_entries and dir_erase_set work on the volume, while dir_listing_insert and
 * dir_listing_remove alter only the listing, so a caller needs both. Sets and free runs stay in
 * slot order, which the binary searches depend on.
 */
#include "exfat/exfat_directory.h"

#include <algorithm>
#include <cstring>

#include "drives/drive.h"
#include "drives/dos_names.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_aliases.h"
#include "platform/little_endian.h"

namespace {

// A cluster may be as large as 32 MB, so new directory clusters are zeroed from a buffer of at
// most this size.
constexpr size_t ZERO_CHUNK = 65536;

// Joins only with the last run, so slots must come in rising order: slots 4 and then 5 become one
// run of 2 from 4. add_free_sorted is for slots given back in any order.
void add_free(ExfatListing* l, uint64_t slot, uint64_t count) {
    if (count == 0) {
        return;
    }
    if (!l->free.empty() && l->free.back().first + l->free.back().count == slot) {
        l->free.back().count += static_cast<uint32_t>(count);
    } else {
        l->free.push_back(ClusterRun{static_cast<uint32_t>(slot), static_cast<uint32_t>(count)});
    }
}

std::string label_text(const uint8_t* e) {
    std::string out;
    // The stored length is held to the units the entry has room for, so a wrong length byte cannot
    // lead past it.
    uint32_t units = std::min<uint32_t>(e[EXFAT_LABEL_LENGTH_AT], EXFAT_LABEL_UNITS);
    for (uint32_t i = 0; i < units; i++) {
        uint32_t c = get_le16(e + EXFAT_LABEL_UNITS_AT + i * 2);
        if (c >= 'a' && c <= 'z') {
            c -= 32;
        }
        int b = c < 0x80 ? static_cast<int>(c) : cp437_from_unicode(c);
        // A character that comes out as a control code is shown as an underscore.
        out += static_cast<char>(b > 0x20 || b == ' ' ? b : '_');
    }
    return out;
}

// Frees `count` slots from `slot` in the listing's ordered runs.
void add_free_sorted(ExfatListing* l, uint64_t slot, uint64_t count) {
    // Joins the new run with both neighbours where they touch: with free runs of 1 from 2 and 4
    // from 8, giving back 5 slots from 3 leaves one run of 10 from 2. The later neighbour is
    // joined first, because erasing it leaves the iterator to the new run valid.
    auto& runs = l->free;
    auto at =
        std::lower_bound(runs.begin(), runs.end(), slot, [](const ClusterRun& r, uint64_t s) { return r.first < s; });
    at = runs.insert(at, ClusterRun{static_cast<uint32_t>(slot), static_cast<uint32_t>(count)});
    if (at + 1 != runs.end() && at->first + at->count == (at + 1)->first) {
        at->count += (at + 1)->count;
        runs.erase(at + 1);
    }
    if (at != runs.begin() && (at - 1)->first + (at - 1)->count == at->first) {
        (at - 1)->count += at->count;
        runs.erase(at);
    }
}

}  // namespace

// The DOS names of every set, as a fresh listing gives them.
void dir_name_all(const ExfatVolume& v, ExfatListing* l) {
    std::vector<std::string> names;
    names.reserve(l->sets.size());
    for (const ExfatListed& s : l->sets) {
        names.push_back(exfat_name_utf8(s.set.name));
    }
    // The aliases are made from all the names at once, since one name's alias can depend on the
    // others.
    std::vector<std::string> dos = dos_aliases(names);
    l->by_dos.clear();
    l->by_upper.clear();
    for (size_t i = 0; i < l->sets.size(); i++) {
        l->sets[i].dos = dos[i];
        if (!dos[i].empty()) {
            // The maps hold slots, not indexes into the sets, because an insert or removal shifts
            // indexes but a set's slot stays. A set with an empty DOS name is left out here and
            // can be reached only by its own name.
            l->by_dos.emplace(dos[i], l->sets[i].slot);
        }
        l->by_upper.emplace(exfat_upper(v, l->sets[i].set.name), l->sets[i].slot);
    }
}

std::u16string exfat_upper(const ExfatVolume& v, const std::u16string& name) {
    std::u16string out = name;
    for (char16_t& c : out) {
        // Each 16-bit unit is looked up by itself, so the table must have an entry for every value
        // a unit can take.
        c = static_cast<char16_t>(v.upcase[c]);
    }
    return out;
}

ExfatDir dir_child(const ExfatListing& l, const ExfatListed& e) {
    ExfatDir d;
    d.first = e.set.first_cluster;
    d.contiguous = (e.set.flags & EXFAT_NO_FAT_CHAIN) != 0;
    d.bytes = e.set.data_length;
    d.root = false;
    d.parent_first = l.dir.first;
    d.parent_contiguous = l.dir.contiguous;
    // A parent length of 0 marks the root, which has no length of its own; dir_store_length then
    // goes by the parent's chain alone.
    d.parent_bytes = l.dir.root ? 0 : l.dir.bytes;
    d.slot = e.slot;
    exfat_stamp_to_dos(e.set.modified, e.set.modified_utc, &d.time, &d.date);
    return d;
}

bool dir_read_entries(ExfatVolume* v, const ExfatListing& l, uint64_t slot, uint32_t count, uint8_t* out) {
    // The place of each entry is worked out anew, because neighbouring slots can lie in clusters
    // far apart. A slot past the listing's end fails before the chain is asked about it.
    for (uint32_t i = 0; i < count; i++) {
        if (slot + i >= l.slots || !volume_read_meta(v, chain_offset(*v, l.chain, (slot + i) * EXFAT_ENTRY_BYTES),
                                                     out + i * EXFAT_ENTRY_BYTES, EXFAT_ENTRY_BYTES)) {
            return false;
        }
    }
    return true;
}

bool dir_write_entries(ExfatVolume* v, const ExfatListing& l, uint64_t slot, uint32_t count, const uint8_t* in) {
    // Entries are written one at a time, so a failure part way leaves the earlier ones changed on
    // the volume.
    for (uint32_t i = 0; i < count; i++) {
        if (slot + i >= l.slots || !volume_write_meta(v, chain_offset(*v, l.chain, (slot + i) * EXFAT_ENTRY_BYTES),
                                                      in + i * EXFAT_ENTRY_BYTES, EXFAT_ENTRY_BYTES)) {
            return false;
        }
    }
    return true;
}

DosError dir_list(ExfatVolume* v, const ExfatDir& dir, ExfatListing* out) {
    out->dir = dir;
    out->sets.clear();
    out->by_dos.clear();
    out->by_upper.clear();
    out->free.clear();
    out->label.clear();
    out->has_label = false;
    out->generation = v->generation;
    // The root is loaded with length 0, which is enough for a FAT chain, as it is followed to its
    // end. A root marked contiguous would get no clusters, since its need would be 0.
    if (!chain_load(v, dir.first, dir.contiguous, dir.root ? 0 : dir.bytes, &out->chain)) {
        return DRIVE_CRITICAL;
    }
    uint64_t bytes = out->chain.clusters * v->geometry.cluster_bytes;
    if (!dir.root && dir.bytes < bytes) {
        bytes = dir.bytes;
    }
    // The smallest of the chain, the stated length and the directory limit counts: two clusters of
    // 4,096 bytes give 8,192 / 32 = 256 slots, fewer if the length is shorter.
    out->slots = std::min(bytes, EXFAT_MAX_DIRECTORY_BYTES) / EXFAT_ENTRY_BYTES;
    uint8_t e[EXFAT_MAX_SET * EXFAT_ENTRY_BYTES];
    uint64_t slot = 0;
    while (slot < out->slots) {
        if (!dir_read_entries(v, *out, slot, 1, e)) {
            return DRIVE_CRITICAL;
        }
        uint8_t type = e[0];
        if (type == EXFAT_ENTRY_END) {
            add_free(out, slot, out->slots - slot);  // the end: nothing in use follows
            break;
        }
        if ((type & EXFAT_IN_USE) == 0) {
            add_free(out, slot, 1);
            slot++;
            continue;
        }
        if (type == EXFAT_ENTRY_LABEL && dir.root && !out->has_label) {
            out->label = label_text(e);
            out->has_label = true;
        }
        // The count byte leaves out the file entry itself: a value of 2 means 3 entries, the least
        // a set can have. It is trusted only after the type, the limits of the buffer and the end
        // of the directory have been checked.
        uint32_t count = static_cast<uint32_t>(e[EXFAT_SET_COUNT_AT]) + 1;
        ExfatSet set;
        if (type == EXFAT_ENTRY_FILE && count >= 3 && count <= EXFAT_MAX_SET && slot + count <= out->slots) {
            if (!dir_read_entries(v, *out, slot + 1, count - 1, e + EXFAT_ENTRY_BYTES)) {
                return DRIVE_CRITICAL;
            }
            // Only a sound set is stepped over whole. Otherwise the scan moves on by one slot, and
            // entries still marked in use are not added to the free runs, so no new file is put
            // over them.
            if (exfat_parse_set(e, count, &set)) {
                ExfatListed listed;
                listed.slot = slot;
                listed.set = std::move(set);
                out->sets.push_back(std::move(listed));
                slot += count;
                continue;
            }
        }
        slot++;  // another kind of entry, or a set that is not sound: left alone
    }

    dir_name_all(*v, out);
    return DosError::ok;
}

// Gives the index of the set that starts at the slot, or -1; a slot in the middle of a set finds
// nothing.
long dir_listed_at(const ExfatListing& l, uint64_t slot) {
    auto it = std::lower_bound(l.sets.begin(), l.sets.end(), slot,
                               [](const ExfatListed& e, uint64_t at) { return e.slot < at; });
    return it != l.sets.end() && it->slot == slot ? static_cast<long>(it - l.sets.begin()) : -1;
}

// A DOS name in the listing wins. Only when no set has it is the name tried as a file's own long
// name, compared in upper case by the volume's table.
long dir_lookup(const ExfatVolume& v, const ExfatListing& l, const std::string& dos) {
    auto named = l.by_dos.find(dos);
    if (named != l.by_dos.end()) {
        return dir_listed_at(l, named->second);
    }
    auto own = l.by_upper.find(exfat_upper(v, exfat_name_from_dos(dos)));
    return own != l.by_upper.end() ? dir_listed_at(l, own->second) : -1;
}

void dir_take_at(ExfatListing* l, uint64_t slot, uint32_t count) {
    auto& runs = l->free;
    auto it =
        std::upper_bound(runs.begin(), runs.end(), slot, [](uint64_t s, const ClusterRun& r) { return s < r.first; });
    if (it == runs.begin()) {
        return;
    }
    --it;
    uint64_t end = static_cast<uint64_t>(it->first) + it->count;
    if (slot + count > end) {
        return;  // not free: nothing to take
    }
    // The rest behind the taken slots is worked out before the run is shortened. Taking 3 slots at
    // 12 from a run of 6 from 10 leaves 2 from 10 and 1 from 15.
    ClusterRun after{static_cast<uint32_t>(slot + count), static_cast<uint32_t>(end - slot - count)};
    it->count = static_cast<uint32_t>(slot - it->first);
    if (it->count == 0) {
        // In both branches the iterator ends up where the rest belongs, so the runs stay in order.
        it = runs.erase(it);
    } else {
        ++it;
    }
    if (after.count != 0) {
        runs.insert(it, after);
    }
}

// Leaves the free runs as they are: the set's slots must have been taken from them before.
void dir_listing_insert(const ExfatVolume& v, ExfatListing* l, ExfatListed listed) {
    std::string upper;
    bool own_name = host_name_is_dos_name(exfat_name_utf8(listed.set.name), &upper);
    // The slot is copied out first, because the set is moved into the list before the slot is last
    // used.
    uint64_t slot = listed.slot;
    l->by_upper.emplace(exfat_upper(v, listed.set.name), slot);
    auto at = std::lower_bound(l->sets.begin(), l->sets.end(), slot,
                               [](const ExfatListed& e, uint64_t s) { return e.slot < s; });
    at = l->sets.insert(at, std::move(listed));
    // A DOS name no other set holds takes nothing from anyone; anything else
    // (an alias, a name another set's alias holds) names them all again.
    if (own_name && l->by_dos.count(upper) == 0) {
        at->dos = upper;
        l->by_dos.emplace(upper, slot);
    } else {
        dir_name_all(v, l);
    }
}

void dir_listing_remove(const ExfatVolume& v, ExfatListing* l, uint64_t slot) {
    long index = dir_listed_at(*l, slot);
    if (index < 0) {
        return;
    }
    ExfatListed& e = l->sets[static_cast<size_t>(index)];
    // Everything needed from the set, its count, names and alias, is used before the erase below,
    // after which the reference no longer stands for it.
    add_free_sorted(l, slot, e.set.count);
    l->by_upper.erase(exfat_upper(v, e.set.name));
    // An alias given up may be the one another name's alias stepped over.
    bool renames_others = e.dos.empty() || e.dos.find('~') != std::string::npos;
    if (!e.dos.empty()) {
        l->by_dos.erase(e.dos);
    }
    l->sets.erase(l->sets.begin() + index);
    if (renames_others) {
        dir_name_all(v, l);
    }
}

DosError dir_store_length(ExfatVolume* v, const ExfatDir& dir, uint64_t bytes, const ExfatChain& chain) {
    // Only the chain and the slot count of the parent are filled in, which is all that reading and
    // writing entries by slot needs; its sets are not listed.
    ExfatListing parent;
    parent.dir.first = dir.parent_first;
    parent.dir.contiguous = dir.parent_contiguous;
    if (!chain_load(v, dir.parent_first, dir.parent_contiguous, dir.parent_bytes, &parent.chain)) {
        return DRIVE_CRITICAL;
    }
    uint64_t parent_bytes = parent.chain.clusters * v->geometry.cluster_bytes;
    if (dir.parent_bytes != 0 && dir.parent_bytes < parent_bytes) {
        parent_bytes = dir.parent_bytes;
    }
    parent.slots = parent_bytes / EXFAT_ENTRY_BYTES;
    uint8_t e[EXFAT_MAX_SET * EXFAT_ENTRY_BYTES];
    ExfatSet set;
    if (!dir_read_entries(v, parent, dir.slot, 1, e)) {
        return DRIVE_CRITICAL;
    }
    uint32_t count = static_cast<uint32_t>(e[EXFAT_SET_COUNT_AT]) + 1;
    // The set is read from the volume again and must still be sound; if it is not, the call fails
    // before anything is written over that slot.
    if (e[0] != EXFAT_ENTRY_FILE || count < 3 || count > EXFAT_MAX_SET ||
        !dir_read_entries(v, parent, dir.slot + 1, count - 1, e + EXFAT_ENTRY_BYTES) ||
        !exfat_parse_set(e, count, &set)) {
        return DRIVE_CRITICAL;
    }
    set.first_cluster = chain.first;
    // Growth may have turned a contiguous directory into a FAT chain, so the flag is set from the
    // chain as it is now while the other flag bits stay.
    set.flags = static_cast<uint8_t>((set.flags & ~EXFAT_NO_FAT_CHAIN) | (chain.contiguous ? EXFAT_NO_FAT_CHAIN : 0));
    set.data_length = bytes;
    // The whole length counts as valid, which holds because dir_take_slots zeroes a new cluster
    // before it stores the length.
    set.valid_length = bytes;
    exfat_patch_set(e, count, set);
    return dir_write_entries(v, parent, dir.slot, count, e) ? DosError::ok : DRIVE_CRITICAL;
}

// Takes the first free run that is long enough, and otherwise adds a cluster and looks again. A
// free run at the end joins the new slots: with 128 slots to a cluster, 2 free from 126 become 130
// from 126, so a set may cross into the new cluster.
DosError dir_take_slots(ExfatVolume* v, ExfatListing* l, uint32_t count, uint64_t* slot) {
    for (;;) {
        for (const ClusterRun& run : l->free) {
            if (run.count >= count) {
                *slot = run.first;
                // Taking the slots changes the list this loop walks, so the function must return
                // at once.
                dir_take_at(l, run.first, count);
                return DosError::ok;
            }
        }
        // One more cluster, zeroed: all its entries are free and the end.
        uint64_t had = l->chain.clusters;
        if (!chain_grow(v, &l->chain, had + 1)) {
            return DRIVE_CRITICAL;
        }
        // chain_grow also succeeds on a full volume, so only the unchanged count tells that no
        // cluster was added.
        if (l->chain.clusters == had) {
            return DosError::access_denied;
        }
        uint64_t cb = v->geometry.cluster_bytes;
        uint64_t at = chain_offset(*v, l->chain, had * cb);
        std::vector<uint8_t> zeros(std::min<uint64_t>(cb, ZERO_CHUNK), 0);
        for (uint64_t done = 0; done < cb;) {
            uint64_t n = std::min<uint64_t>(cb - done, zeros.size());
            uint64_t moved = 0;
            if (device_write(v->device, at + done, zeros.data(), n, &moved) != DeviceResult::ok) {
                return DRIVE_CRITICAL;
            }
            done += n;
        }
        volume_data_written(v, at, cb);
        uint64_t old_slots = l->slots;
        l->slots = (had + 1) * cb / EXFAT_ENTRY_BYTES;
        // The first cluster changes when the directory had none, and the contiguous mark when it
        // could not grow in place, so both are copied back before the parent's entry is written.
        l->dir.first = l->chain.first;
        l->dir.contiguous = l->chain.contiguous;
        l->dir.bytes = (had + 1) * cb;
        // The root has no file set that states its length, so there is nothing to store for it.
        if (!l->dir.root) {
            DosError r = dir_store_length(v, l->dir, l->dir.bytes, l->chain);
            if (r != DosError::ok) {
                return r;
            }
        }
        // The new slots lie behind all the old ones, so add_free keeps the order. They are offered
        // only once the longer length has been stored.
        add_free(l, old_slots, l->slots - old_slots);
    }
}

// Marks the entries of a set as unused on the volume. Its clusters are not freed here and the
// listing is not changed.
bool dir_erase_set(ExfatVolume* v, const ExfatListing& l, uint64_t slot, uint32_t count) {
    uint8_t e[EXFAT_MAX_SET * EXFAT_ENTRY_BYTES];
    // The count is checked against the buffer before any entry is read into it.
    if (count > EXFAT_MAX_SET || !dir_read_entries(v, l, slot, count, e)) {
        return false;
    }
    for (uint32_t i = 0; i < count; i++) {
        uint8_t* entry = e + i * EXFAT_ENTRY_BYTES;
        if (entry[0] == EXFAT_ENTRY_NAME) {
            memset(entry + EXFAT_NAME_UNITS_AT, 0, EXFAT_ENTRY_BYTES - EXFAT_NAME_UNITS_AT);
        }
        // Only the in-use bit goes, so a name entry 0xC1 becomes 0x41. A type of 0 would mean the
        // end of the directory, and dir_list would stop there and miss every set behind it.
        entry[0] = static_cast<uint8_t>(entry[0] & ~EXFAT_IN_USE);
    }
    return dir_write_entries(v, l, slot, count, e);
}
