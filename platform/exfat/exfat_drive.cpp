// The exFAT drive as a whole: layout, free space, absolute sectors, disk
// reset, the walk of paths and the listings of directories.
#include <algorithm>
#include <utility>

#include "drives/dos_names.h"
#include "exfat/exfat_drive_class.h"
#include "fat/absolute_sectors.h"
#include "platform/dos.h"

namespace {

// The directories kept read, and the sets all of them may hold together
// (some 16 MB): beyond it the least recently used ones are read again when
// next needed.  A call holds one listing at a time (a walk copies what it
// needs of each directory before it reads the next), so any other may go.
constexpr size_t LISTINGS_KEPT = 32;
constexpr size_t SETS_KEPT = 65536;

void empty_listing(ExfatListing* l) {
    ExfatListing gone;
    gone.dir.first = 0xFFFFFFFF;  // holds nothing
    gone.generation = l->generation - 1;
    *l = std::move(gone);
}

}  // namespace

ExfatDrive::ExfatDrive(ExfatVolume&& volume) : volume_(std::move(volume)), link_(std::make_shared<ExfatDriveLink>()) {
    link_->drive = this;
}

ExfatDrive::~ExfatDrive() {
    link_->drive = nullptr;
    // Every way out has flushed the drive and reported a failure already;
    // this is for a drive that goes without one (a drive table cleared).
    static_cast<void>(volume_clean(&volume_));
}

void ExfatDrive::free_space(uint32_t* sectors_per_cluster, uint32_t* free_clusters, uint32_t* bytes_per_sector,
                            uint32_t* total_clusters) {
    const ExfatGeometry& g = volume_.geometry;
    *sectors_per_cluster = g.sectors_per_cluster;
    *bytes_per_sector = g.bytes_per_sector;
    *total_clusters = g.cluster_count;
    // A bitmap that cannot be read counts as full: nothing is promised.
    bool known = volume_system(&volume_) == DosError::ok && volume_count_free(&volume_);
    *free_clusters = known ? static_cast<uint32_t>(volume_.free_clusters) : 0;
}

void ExfatDrive::layout(DriveLayout* out) {
    const ExfatGeometry& g = volume_.geometry;
    // The root is a cluster chain, as on FAT32; there is no FSInfo sector and
    // no backup boot sector to name.
    *out = DriveLayout{
        .bytes_per_sector = g.bytes_per_sector,
        .sectors_per_cluster = g.sectors_per_cluster,
        .reserved_sectors = g.fat_offset,
        .fat_count = g.fat_count,
        .root_entries = 0,
        .first_data_sector = g.heap_offset,
        .max_cluster = g.cluster_count + 1,
        .fat_sectors = g.fat_length,
        .first_root_sector =
            g.heap_offset + static_cast<uint32_t>(static_cast<uint64_t>(g.root_cluster - 2) * g.sectors_per_cluster),
        .total_sectors = g.volume_sectors,
        .media = 0xF8,
        .root_cluster = g.root_cluster,
        .fat_flags = 0,
        .fsinfo_sector = 0xFFFF,
        .backup_boot_sector = 0xFFFF,
        .next_free = volume_.next_free,
        .free_clusters = volume_.free_known ? static_cast<uint32_t>(volume_.free_clusters) : 0xFFFFFFFF,
    };
}

DosError ExfatDrive::read_sectors(uint32_t first, uint32_t count, std::span<uint8_t> buffer) {
    return sectors_read(volume_.device, volume_.geometry.bytes_per_sector, first, count, buffer);
}

DosError ExfatDrive::write_sectors(uint32_t first, uint32_t count, std::span<const uint8_t> buffer) {
    if (!sectors_fit(volume_.geometry.bytes_per_sector, count, buffer.size())) {
        return SECTOR_BUFFER_SHORT;  // refused before the volume is marked in use
    }
    if (!volume_.device.writable) {
        return SECTOR_WRITE_PROTECTED;
    }
    if (!volume_mark_dirty(&volume_)) {
        return SECTOR_GENERAL_FAILURE;
    }
    DosError error = sectors_write(volume_.device, volume_.geometry.bytes_per_sector, first, count, buffer);
    // The FAT, bitmap, directories or a file's clusters may have changed under us.
    volume_forget(&volume_);
    return error;
}

int ExfatDrive::flush() {
    int error = volume_clean(&volume_);
    volume_forget(&volume_);
    return error;
}

DosError ExfatDrive::begin_write() {
    if (!volume_.device.writable || volume_system(&volume_) != DosError::ok || !volume_mark_dirty(&volume_)) {
        return DRIVE_CRITICAL;
    }
    return DosError::ok;
}

DosError ExfatDrive::settle(DosError result) {
    if (result == DRIVE_CRITICAL) {
        volume_forget(&volume_);
    }
    return result;
}

DosError ExfatDrive::listing(const ExfatDir& dir, ExfatListing** out) {
    ExfatListing* slot = nullptr;
    for (auto& l : listings_) {
        if (l->dir.first == dir.first) {
            slot = l.get();
            break;
        }
    }
    if (slot != nullptr && slot->generation == volume_.generation) {
        slot->last_use = ++use_clock_;
        *out = slot;
        return DosError::ok;
    }
    DosError r = volume_system(&volume_);
    if (r != DosError::ok) {
        return r;
    }
    if (slot == nullptr) {
        if (listings_.size() < LISTINGS_KEPT) {
            listings_.push_back(std::make_unique<ExfatListing>());
            slot = listings_.back().get();
        } else {
            slot = std::min_element(listings_.begin(), listings_.end(), [](const auto& a, const auto& b) {
                       return a->last_use < b->last_use;
                   })->get();
        }
    }
    r = dir_list(&volume_, dir, slot);
    if (r != DosError::ok) {
        empty_listing(slot);
        return r;
    }
    slot->last_use = ++use_clock_;
    *out = slot;
    // Memory stays bounded whatever the directories hold.
    for (;;) {
        size_t sets = 0;
        ExfatListing* oldest = nullptr;
        for (auto& l : listings_) {
            sets += l->sets.size();
            if (l.get() != slot && !l->sets.empty() && (oldest == nullptr || l->last_use < oldest->last_use)) {
                oldest = l.get();
            }
        }
        if (sets <= SETS_KEPT || oldest == nullptr) {
            return DosError::ok;
        }
        empty_listing(oldest);
    }
}

void ExfatDrive::changed(const ExfatDir& dir) {
    for (auto& l : listings_) {
        if (l->dir.first == dir.first) {
            l->generation = volume_.generation - 1;
        }
    }
}

DosError ExfatDrive::resolve(const std::string& path, ExfatTarget* target) {
    std::vector<std::string> parts = drive_path_parts(path);
    ExfatDir dir;
    dir.first = volume_.geometry.root_cluster;
    dir.root = true;
    *target = ExfatTarget{};
    ExfatListing* l = nullptr;
    for (size_t i = 0; i + 1 < parts.size(); i++) {
        DosError r = listing(dir, &l);
        if (r != DosError::ok) {
            return r;
        }
        long index = dir_lookup(volume_, *l, parts[i]);
        if (index < 0 || (l->sets[index].set.attributes & DOS_ATTR_DIRECTORY) == 0) {
            return DosError::path_not_found;
        }
        dir = dir_child(*l, l->sets[index]);
    }
    DosError r = listing(dir, &l);
    if (r != DosError::ok) {
        return r;
    }
    target->parent = l;
    if (parts.empty()) {
        target->is_root = true;
        return DosError::ok;
    }
    target->name = parts.back();
    char fcb[11];
    target->name_valid = dos_name_to_fcb(target->name.data(), target->name.size(), false, fcb);
    target->index = target->name_valid ? dir_lookup(volume_, *l, target->name) : -1;
    return DosError::ok;
}

DosError ExfatDrive::resolve_entry(const std::string& path, ExfatWanted wanted, ExfatTarget* target) {
    DosError r = resolve(path, target);
    if (r != DosError::ok) {
        return settle(r);
    }
    if (target->is_root) {
        return DosError::access_denied;
    }
    if (wanted == ExfatWanted::existing) {
        return target->index < 0 ? DosError::file_not_found : DosError::ok;
    }
    return target->name_valid ? DosError::ok : DosError::path_not_found;
}

DosError ExfatDrive::add_set(ExfatListing* l, ExfatListed* entry, const uint8_t* entries, uint32_t count,
                             ExfatDir* dir) {
    uint64_t had_slots = l->slots;
    DosError r = dir_take_slots(&volume_, l, count, &entry->slot);
    if (r == DosError::ok && !dir_write_entries(&volume_, *l, entry->slot, count, entries)) {
        r = DRIVE_CRITICAL;
    }
    if (r != DosError::ok) {
        return settle(r);
    }
    *dir = l->dir;
    dir_listing_insert(volume_, l, *entry);
    if (l->slots != had_slots && !dir->root) {
        ExfatDir parent;
        parent.first = dir->parent_first;
        changed(parent);  // the directory's length in its parent grew
    }
    return DosError::ok;
}

DosError ExfatDrive::long_name(const std::string& path, std::string* name) {
    ExfatTarget t;
    DosError r = settle(resolve(path, &t));
    if (r != DosError::ok) {
        return r;
    }
    if (t.is_root) {
        return DosError::path_not_found;
    }
    if (t.index < 0) {
        return DosError::file_not_found;
    }
    *name = exfat_name_utf8(t.parent->sets[t.index].set.name);
    return DosError::ok;
}
