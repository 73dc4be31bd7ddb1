// The exFAT drive: opening, creating, reading, writing and closing files.
#include <algorithm>
#include <cstring>

#include "drives/dos_time.h"
#include "exfat/exfat_drive_class.h"
#include "platform/dos.h"

namespace {

// The size from which a file is neither listed with its size nor opened: a
// DOS file position reaches no further.
constexpr uint64_t LARGEST_FILE = 0xFFFF0000u;
// Bounds the buffer of zero_fill(), so that a wide gap is cleared in pieces and not with one
// allocation of its whole size.
constexpr size_t ZERO_CHUNK = 65536;

// Rounds up, and gives 0 for an empty file. With clusters of 4096 bytes, 4096 bytes need 1 cluster
// and 4097 need 2.
uint64_t clusters_for(const ExfatVolume& v, uint64_t bytes) {
    return (bytes + v.geometry.cluster_bytes - 1) / v.geometry.cluster_bytes;
}

// Leaves the creation time alone; create() copies the new stamp into it for a fresh file.
void stamp_now(ExfatSet* set) {
    uint16_t time = 0;
    uint16_t date = 0;
    dos_time_now(&time, &date);
    exfat_stamp_from_dos(time, date, &set->modified, &set->modified_utc);
    // DOS times step by two seconds, so the finer part of an earlier stamp must not stay behind.
    set->modified_10ms = 0;
    set->accessed = set->modified;
    set->accessed_utc = set->modified_utc;
}

// Moves bytes between a buffer and the file's clusters, one device
// transfer per run: into `into`, or from `from` when that is given.
DosError transfer(ExfatVolume* v, const ExfatChain& chain, uint64_t position, uint8_t* into, const uint8_t* from,
                  uint64_t count, uint64_t* done) {
    *done = 0;
    // The chain may hold more bytes than the file's length. Callers keep to the lengths; here only
    // a position past the last cluster is refused, before an offset is worked out for it.
    uint64_t room = chain.clusters * v->geometry.cluster_bytes;
    while (*done < count) {
        uint64_t p = position + *done;
        if (p >= room) {
            return DRIVE_CRITICAL;
        }
        // A run ends where the next cluster is not adjacent on the device. With 65536 bytes left
        // in the run and 100000 wanted, the first pass moves 65536 and the next takes up the other
        // 34464 in the following run.
        uint64_t take = std::min(chain_run_bytes(*v, chain, p), count - *done);
        uint64_t offset = chain_offset(*v, chain, p);
        uint64_t moved = 0;
        DeviceResult r = DeviceResult::ok;
        if (from != nullptr) {
            volume_data_written(v, offset, take);
            r = device_write(v->device, offset, from + *done, take, &moved);
        } else {
            r = device_read(v->device, offset, into + *done, take, &moved);
        }
        *done += moved;
        // The bytes moved are counted before the result is looked at, so after a failure the
        // caller still learns how far the transfer got; write() sets the file's lengths from that.
        if (r != DeviceResult::ok) {
            return DRIVE_CRITICAL;
        }
    }
    return DosError::ok;
}

// Writes zeros over [from, to) of the file, so that what lay beyond its
// valid length never shows.
DosError zero_fill(ExfatVolume* v, const ExfatChain& chain, uint64_t from, uint64_t to) {
    // Needs from <= to, since the difference is unsigned. When they are equal the buffer is empty
    // and the loop does not run.
    std::vector<uint8_t> zeros(std::min<uint64_t>(to - from, ZERO_CHUNK), 0);
    while (from < to) {
        uint64_t n = std::min<uint64_t>(to - from, zeros.size());
        uint64_t done = 0;
        DosError r = transfer(v, chain, from, nullptr, zeros.data(), n, &done);
        if (r != DosError::ok) {
            return r;
        }
        from += n;
    }
    return DosError::ok;
}

}  // namespace

// An open file is known by its directory's first cluster and its set's first slot, not by its
// name. Gives nullptr when no handle holds it, which create() relies on to tell whether a file may
// be cut.
ExfatNode* ExfatDrive::node_at(uint32_t dir_first, uint64_t slot) {
    for (const auto& node : nodes_) {
        if (node->parent.first == dir_first && node->slot == slot) {
            return node.get();
        }
    }
    return nullptr;
}

std::unique_ptr<DriveFile> ExfatDrive::new_handle(const ExfatListing& parent, const ExfatListed& entry,
                                                  FileAccess access) {
    // Handles on one file must share one node, or each would keep its own lengths and clusters and
    // write them over the other's. The chain is left unread until load_chain() needs it.
    ExfatNode* node = node_at(parent.dir.first, entry.slot);
    if (node == nullptr) {
        auto fresh = std::make_unique<ExfatNode>();
        fresh->parent = parent.dir;
        fresh->slot = entry.slot;
        fresh->set = entry.set;
        fresh->generation = volume_.generation;
        node = fresh.get();
        nodes_.push_back(std::move(fresh));
    }
    return node_handle(link_, node, access);
}

void ExfatDrive::release(ExfatNode* node) { node_release(&nodes_, node); }

// Brings the node's set up to date after the volume's generation has moved on. Like load_chain(),
// store() and truncate(), it returns its error unsettled; the public methods pass it through
// settle().
DosError ExfatDrive::refresh(ExfatNode* node) {
    if (node->generation == volume_.generation) {
        return DosError::ok;
    }
    DosError r = volume_system(&volume_);
    ExfatListing* l = nullptr;
    if (r == DosError::ok) {
        r = listing(node->parent, &l);
    }
    if (r != DosError::ok) {
        return r;
    }
    // The sets are in slot order, so a binary search finds the first one at or after the node's
    // slot. With sets at 3, 6 and 12, a search for 9 lands on 12, hence the test for equality
    // below.
    auto at = std::lower_bound(l->sets.begin(), l->sets.end(), node->slot,
                               [](const ExfatListed& e, uint64_t slot) { return e.slot < slot; });
    if (at == l->sets.end() || at->slot != node->slot) {
        return DRIVE_CRITICAL;  // the set is gone from under the handle
    }
    node->set = at->set;
    // The chain was read by the former set and may no longer match. It is not loaded here, as
    // size() and get_time() need only the set.
    node->chain_known = false;
    node->generation = volume_.generation;
    return DosError::ok;
}

DosError ExfatDrive::load_chain(ExfatNode* node) {
    // The refresh comes first because it may clear chain_known; testing the flag before it could
    // keep an outdated chain.
    DosError r = refresh(node);
    if (r != DosError::ok || node->chain_known) {
        return r;
    }
    // With this flag the clusters lie in a row and the FAT holds no chain for them, so the length
    // is needed to know how many there are.
    bool contiguous = (node->set.flags & EXFAT_NO_FAT_CHAIN) != 0;
    if (!chain_load(&volume_, node->set.first_cluster, contiguous, node->set.data_length, &node->chain)) {
        return DRIVE_CRITICAL;
    }
    node->chain_known = true;
    return DosError::ok;
}

DosError ExfatDrive::store(ExfatNode* node) {
    ExfatListing* l = nullptr;
    DosError r = listing(node->parent, &l);
    if (r != DosError::ok) {
        return r;
    }
    uint8_t e[EXFAT_MAX_SET * EXFAT_ENTRY_BYTES];
    uint32_t count = node->set.count;
    ExfatSet on_disk;
    // The entries are read back and must still parse as a set before they are patched, so slots
    // that hold something else are not overwritten.
    if (!dir_read_entries(&volume_, *l, node->slot, count, e) || !exfat_parse_set(e, count, &on_disk)) {
        return DRIVE_CRITICAL;
    }
    exfat_patch_set(e, count, node->set);
    if (!dir_write_entries(&volume_, *l, node->slot, count, e)) {
        return DRIVE_CRITICAL;
    }
    // The listing shows the new figures at once.
    auto at = std::lower_bound(l->sets.begin(), l->sets.end(), node->slot,
                               [](const ExfatListed& x, uint64_t slot) { return x.slot < slot; });
    if (at != l->sets.end() && at->slot == node->slot) {
        at->set = node->set;
    }
    return DosError::ok;
}

// Sets the file's length to `length`: clusters freed past it, or taken up
// to it (bytes past the valid length read as zeros).
DosError ExfatDrive::truncate(ExfatNode* node, uint64_t length) {
    DosError r = load_chain(node);
    if (r != DosError::ok) {
        return r;
    }
    uint64_t need = clusters_for(volume_, length);
    ExfatSet& s = node->set;
    if (need > node->chain.clusters) {
        if (node->chain.damaged) {
            return DRIVE_CRITICAL;
        }
        uint64_t had = node->chain.clusters;
        if (!chain_grow(&volume_, &node->chain, need)) {
            return DRIVE_CRITICAL;
        }
        // chain_grow() can succeed and still give fewer clusters than asked, so the count has to
        // be compared. The clusters it did give are cut off again.
        if (node->chain.clusters < need) {
            // No room for the new length: the file stays as it was.
            return chain_cut(&volume_, &node->chain, had) ? DosError::ok : DRIVE_CRITICAL;
        }
    }
    s.data_length = length;
    // The valid length never rises here. Growing a file from 1000 to 5000 bytes leaves it at 1000,
    // and read() gives zeros for the rest; cutting the file to 400 lowers both lengths to 400.
    s.valid_length = std::min(s.valid_length, length);
    bool cut = need < node->chain.clusters;
    // An empty file owns no clusters, so its set must name none and cannot claim a contiguous run.
    if (need == 0) {
        s.first_cluster = 0;
        s.flags = static_cast<uint8_t>(s.flags & ~EXFAT_NO_FAT_CHAIN);
    } else {
        s.first_cluster = node->chain.first;
        s.flags =
            static_cast<uint8_t>((s.flags & ~EXFAT_NO_FAT_CHAIN) | (node->chain.contiguous ? EXFAT_NO_FAT_CHAIN : 0));
    }
    s.attributes |= DOS_ATTR_ARCHIVE;
    if (!node->time_set) {
        stamp_now(&s);
    }
    node->written = true;
    // The set lets go of the clusters before they are freed.
    r = store(node);
    // If the set could not be stored, the clusters stay taken: the set on the volume may still
    // name them, and freeing them would let another file have them.
    if (r == DosError::ok && cut && !chain_cut(&volume_, &node->chain, need)) {
        r = DRIVE_CRITICAL;
    }
    return r;
}

DosError ExfatDrive::open(const std::string& path, FileAccess access, std::unique_ptr<DriveFile>* file) {
    ExfatTarget t;
    DosError r = resolve_entry(path, ExfatWanted::existing, &t);
    if (r != DosError::ok) {
        return r;
    }
    const ExfatListed& e = t.parent->sets[t.index];
    if (e.set.data_length >= LARGEST_FILE) {
        return DosError::access_denied;
    }
    r = open_refusal(static_cast<uint8_t>(e.set.attributes), access);
    if (r == DosError::ok) {
        *file = new_handle(*t.parent, e, access);
    }
    return r;
}

DosError ExfatDrive::create(const std::string& path, uint8_t attribute, std::unique_ptr<DriveFile>* file) {
    if (!may_create_with(attribute)) {
        return DosError::access_denied;
    }
    ExfatTarget t;
    DosError r = resolve_entry(path, ExfatWanted::new_entry, &t);
    if (r != DosError::ok) {
        return r;
    }
    uint8_t new_attribute = static_cast<uint8_t>(attribute | DOS_ATTR_ARCHIVE);
    if (t.index >= 0) {
        // An existing file is cut to nothing and takes the new attribute.
        const ExfatListed& e = t.parent->sets[t.index];
        // An open file is refused as well, since cutting it would take the clusters from under its
        // other handles.
        if ((e.set.attributes & (DOS_ATTR_DIRECTORY | DOS_ATTR_READ_ONLY)) != 0 || e.set.data_length >= LARGEST_FILE ||
            node_at(t.parent->dir.first, e.slot) != nullptr) {
            return DosError::access_denied;
        }
        r = begin_write();
        if (r != DosError::ok) {
            return r;
        }
        std::unique_ptr<DriveFile> handle = new_handle(*t.parent, e, FileAccess::both);
        ExfatNode* node = static_cast<ExfatFile&>(*handle).node;
        // Only the low byte, the DOS attributes, is replaced. This comes before truncate(), whose
        // store() writes the attribute and the zero length together.
        node->set.attributes = static_cast<uint16_t>((node->set.attributes & 0xFF00) | new_attribute);
        r = truncate(node, 0);
        if (r != DosError::ok) {
            return settle(r);
        }
        *file = std::move(handle);
        return DosError::ok;
    }
    r = begin_write();
    if (r != DosError::ok) {
        return r;
    }
    ExfatListing* l = t.parent;
    ExfatListed fresh;
    fresh.set.name = exfat_name_from_dos(t.name);
    fresh.set.attributes = new_attribute;
    stamp_now(&fresh.set);
    fresh.set.created = fresh.set.modified;
    fresh.set.created_utc = fresh.set.modified_utc;
    fresh.set.count = static_cast<uint8_t>(exfat_set_entries(fresh.set.name.size()));
    // The up-cased name is passed too because exFAT keeps a hash of it in the set.
    std::vector<uint8_t> entries = exfat_build_set(fresh.set, exfat_upper(volume_, fresh.set.name));
    ExfatDir dir;
    r = add_set(l, &fresh, entries.data(), fresh.set.count, &dir);
    if (r != DosError::ok) {
        return r;
    }
    // new_handle() reads only the directory from the listing it is given, so a bare one is enough.
    // It carries the directory as add_set() left it, perhaps grown.
    ExfatListing made;
    made.dir = dir;
    *file = new_handle(made, fresh, FileAccess::both);
    static_cast<ExfatFile&>(**file).node->written = true;
    return DosError::ok;
}

DosError ExfatDrive::read(DriveFile& file, uint32_t position, void* buffer, uint32_t count, uint32_t* done) {
    auto& f = static_cast<ExfatFile&>(file);
    *done = 0;
    if (!access_reads(f.access)) {
        return DosError::access_denied;
    }
    DosError r = load_chain(f.node);
    if (r != DosError::ok) {
        return settle(r);
    }
    const ExfatSet& s = f.node->set;
    // A read at or past the end succeeds with no bytes, which is how DOS reports the end of a
    // file.
    if (position >= s.data_length || count == 0) {
        return DosError::ok;
    }
    uint64_t n = std::min<uint64_t>(count, s.data_length - position);
    // Bytes past the valid length were never written: they read as zeros.
    uint64_t valid = position < s.valid_length ? std::min<uint64_t>(n, s.valid_length - position) : 0;
    uint64_t moved = 0;
    r = transfer(&volume_, f.node->chain, position, static_cast<uint8_t*>(buffer), nullptr, valid, &moved);
    if (r != DosError::ok) {
        *done = static_cast<uint32_t>(moved);
        return settle(r);
    }
    // With a length of 5000 and a valid length of 1000, a read of 600 bytes at 800 takes 200 from
    // the device and clears the other 400.
    memset(static_cast<uint8_t*>(buffer) + valid, 0, n - valid);
    *done = static_cast<uint32_t>(n);
    return DosError::ok;
}

DosError ExfatDrive::write(DriveFile& file, uint32_t position, const void* buffer, uint32_t count, uint32_t* done) {
    auto& f = static_cast<ExfatFile&>(file);
    *done = 0;
    if (!access_writes(f.access)) {
        return DosError::access_denied;
    }
    DosError r = begin_write();
    if (r == DosError::ok) {
        r = load_chain(f.node);
    }
    if (r != DosError::ok) {
        return settle(r);
    }
    ExfatNode* node = f.node;
    // A DOS write of no bytes sets the file's length to the position, whether that shortens or
    // extends it.
    if (count == 0) {
        return settle(truncate(node, position));
    }
    // Keeps the end within 32 bits: at position 0xFFFFFFF0 a count of 0x20 becomes 0x0F.
    count = static_cast<uint32_t>(std::min<uint64_t>(count, 0xFFFFFFFFu - position));
    if (count == 0) {
        return DosError::ok;
    }
    uint64_t end = static_cast<uint64_t>(position) + count;
    uint64_t had = node->chain.clusters;
    uint64_t need = clusters_for(volume_, end);
    if (need > had) {
        if (node->chain.damaged) {
            return settle(DRIVE_CRITICAL);
        }
        // Getting fewer clusters than needed is no error here, unlike in truncate(): the bytes
        // that fit are written and `done` tells how many.
        if (!chain_grow(&volume_, &node->chain, need)) {
            return settle(DRIVE_CRITICAL);
        }
    }
    ExfatSet& s = node->set;
    uint64_t room = node->chain.clusters * volume_.geometry.cluster_bytes;
    // With clusters of 4096 bytes, a write of 5000 at 6000 needs three; if only two can be had,
    // the room is 8192 and 2192 bytes are written.
    uint64_t writable = room > position ? std::min<uint64_t>(end, room) - position : 0;
    uint64_t moved = 0;
    // The valid length is about to move past this gap, so it must hold zeros first, or old cluster
    // contents would read as file data.
    if (writable > 0 && position > s.valid_length) {
        r = zero_fill(&volume_, node->chain, s.valid_length, position);
    }
    if (r == DosError::ok && writable > 0) {
        r = transfer(&volume_, node->chain, position, nullptr, static_cast<const uint8_t*>(buffer), writable, &moved);
    }
    *done = static_cast<uint32_t>(moved);
    if (moved > 0) {
        s.valid_length = std::max<uint64_t>(s.valid_length, position + moved);
        s.data_length = std::max<uint64_t>(s.data_length, position + moved);
    }
    // Clusters taken for bytes that never arrived go back.
    uint64_t keep = std::max<uint64_t>(had, clusters_for(volume_, s.data_length));
    // Never cuts below the clusters held before the call. If 2 grew to 5 but the bytes that
    // arrived reach only into the third, 3 are kept.
    if (!chain_cut(&volume_, &node->chain, keep)) {
        r = DRIVE_CRITICAL;
    }
    s.first_cluster = node->chain.first;
    // Growth may have broken the run, so the flag is taken afresh from the chain.
    s.flags = static_cast<uint8_t>((s.flags & ~EXFAT_NO_FAT_CHAIN) |
                                   (node->chain.contiguous && node->chain.clusters > 0 ? EXFAT_NO_FAT_CHAIN : 0));
    s.attributes |= DOS_ATTR_ARCHIVE;
    if (!node->time_set) {
        stamp_now(&s);
    }
    node->written = true;
    // The set is stored even after a failed transfer, so that the bytes that did arrive belong to
    // the file. The earlier error is the one returned.
    DosError stored = store(node);
    return settle(r != DosError::ok ? r : stored);
}

uint32_t ExfatDrive::size(DriveFile& file) {
    auto& f = static_cast<ExfatFile&>(file);
    (void)settle(refresh(f.node));  // a size has no error: the entry as it stands
    return static_cast<uint32_t>(std::min<uint64_t>(f.node->set.data_length, 0xFFFFFFFFu));
}

DosError ExfatDrive::held_bytes(DriveFile& file, uint32_t* bytes) {
    auto& f = static_cast<ExfatFile&>(file);
    *bytes = 0;
    DosError r = load_chain(f.node);
    if (r != DosError::ok) {
        return settle(r);
    }
    uint64_t cb = volume_.geometry.cluster_bytes;
    uint64_t held = f.node->chain.clusters * cb;
    // The largest multiple of the cluster size that fits in 32 bits, so a capped answer is still
    // whole clusters: 0xFFFF8000 for clusters of 32768 bytes.
    uint64_t largest = 0xFFFFFFFFull / cb * cb;
    *bytes = static_cast<uint32_t>(std::min(held, largest));
    return DosError::ok;
}

DosError ExfatDrive::close(DriveFile& file) {
    return node_close(this, &static_cast<ExfatFile&>(file), &volume_.device);
}

DosError ExfatDrive::get_time(DriveFile& file, uint16_t* time, uint16_t* date) {
    auto& f = static_cast<ExfatFile&>(file);
    DosError r = refresh(f.node);
    if (r != DosError::ok) {
        return settle(r);
    }
    exfat_stamp_to_dos(f.node->set.modified, f.node->set.modified_utc, time, date);
    return DosError::ok;
}

DosError ExfatDrive::set_time(DriveFile& file, uint16_t time, uint16_t date) {
    auto& f = static_cast<ExfatFile&>(file);
    DosError r = begin_write();
    if (r == DosError::ok) {
        // The refresh must come before the new time is put in the set, as it may replace the whole
        // set.
        r = refresh(f.node);
    }
    if (r != DosError::ok) {
        return settle(r);
    }
    exfat_stamp_from_dos(time, date, &f.node->set.modified, &f.node->set.modified_utc);
    f.node->set.modified_10ms = 0;
    // From here on write() and truncate() leave the stamp alone, so the time given survives later
    // writes through any handle on this node.
    f.node->time_set = true;
    f.node->written = true;
    return settle(store(f.node));
}
