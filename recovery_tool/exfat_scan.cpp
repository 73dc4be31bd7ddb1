// Finding an exFAT directory and its erased files.
#include "exfat_scan.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <set>

#include "entry_listing.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_aliases.h"
#include "utillib/calendar.h"
#include "utillib/console.h"
#include "utillib/frame.h"
#include "utillib/paths.h"

namespace {

// The live and erased file sets of a directory, in directory order.
struct DirectorySets {
    std::vector<ExfatEntrySet> live;
    std::vector<ExfatEntrySet> erased;
};

DirectorySets sets_of(const ExfatDirectory& d) {
    DirectorySets sets;
    uint64_t at = 0;
    while (at + EXFAT_ENTRY_BYTES <= d.bytes.size()) {
        uint8_t type = d.bytes[static_cast<size_t>(at)];
        if (type == EXFAT_ENTRY_END) break;
        ExfatEntrySet set;
        if (exfat_entry_set_at(d, at, false, &set)) {
            sets.live.push_back(set);
        } else if (exfat_entry_set_at(d, at, true, &set)) {
            sets.erased.push_back(set);
        } else {
            at += EXFAT_ENTRY_BYTES;
            continue;
        }
        at += static_cast<uint64_t>(set.entries) * EXFAT_ENTRY_BYTES;
    }
    return sets;
}

// The DOS names of the live sets, then of the erased ones as they would be
// named beside them.
std::vector<std::string> dos_names(const DirectorySets& sets) {
    std::vector<std::string> names;
    names.reserve(sets.live.size() + sets.erased.size());
    for (const ExfatEntrySet& s : sets.live) names.push_back(exfat_name_as_utf8(s.name));
    for (const ExfatEntrySet& s : sets.erased) names.push_back(exfat_name_as_utf8(s.name));
    return dos_aliases(names);
}

// The 11-byte form of a DOS name "NAME.EXT".
void name_form_of(const std::string& dos, uint8_t form[NAME_FORM_BYTES]) {
    std::memset(form, ' ', NAME_FORM_BYTES);
    size_t dot = dos.find('.');
    std::string base = dos.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : dos.substr(dot + 1);
    std::memcpy(form, base.data(), std::min<size_t>(base.size(), 8));
    std::memcpy(form + 8, extension.data(), std::min<size_t>(extension.size(), 3));
}

[[noreturn]] void stop_reading_directory() {
    put_line_end();
    put_text(" ERROR");
    alarm_beep();
    stop_with(" reading Directory");
}

// Walks from the root to the directory of `resolved` (an absolute path),
// name by name: false when a name is no subdirectory or a directory on the
// way cannot be read.
bool walk_to(ExfatRecovery* r, const char* resolved) {
    const ExfatLayout& g = r->volume.geometry;
    uint32_t first = g.root_cluster;
    uint64_t contiguous = 0;
    const char* name = resolved + 3;
    while (*name != '\0') {
        const char* end = std::strchr(name, path_separator);
        std::string wanted(name, end == nullptr ? std::strlen(name) : static_cast<size_t>(end - name));
        ExfatDirectory d;
        if (exfat_read_directory(&r->volume, first, contiguous, &d) != 0) return false;
        DirectorySets sets = sets_of(d);
        sets.erased.clear();
        std::vector<std::string> dos = dos_names(sets);
        // Its DOS name, or the name itself without regard to case, as the drive resolves them.
        std::u16string wanted_upper;
        for (unsigned char c : wanted) wanted_upper.push_back(static_cast<char16_t>(c < 0x80 ? c : cp437_glyph(c)));
        wanted_upper = exfat_upcased(r->volume, wanted_upper);
        bool found = false;
        for (size_t i = 0; i < sets.live.size() && !found; ++i) {
            const ExfatEntrySet& s = sets.live[i];
            if ((s.attributes & EXFAT_ATTR_DIRECTORY) == 0) continue;
            if (dos[i] != wanted && exfat_upcased(r->volume, s.name) != wanted_upper) continue;
            found = true;
            first = s.first_cluster;
            contiguous = (s.flags & EXFAT_NO_FAT_CHAIN) != 0 ? s.data_length : 0;
        }
        if (!found) return false;
        name = end == nullptr ? name + wanted.size() : end + 1;
    }
    if (exfat_read_directory(&r->volume, first, contiguous, &r->directory) != 0) stop_reading_directory();
    return true;
}

// The erased sets of the volume's other directories: the live directories
// walked from the root, each read once (one that cannot be read is passed
// over; a chain that comes back to a directory already seen is not taken).
std::vector<ExfatEntrySet> erased_elsewhere(ExfatRecovery* r) {
    std::vector<ExfatEntrySet> out;
    std::set<uint32_t> seen;
    std::vector<std::pair<uint32_t, uint64_t>> pending = {{r->volume.geometry.root_cluster, 0}};
    while (!pending.empty()) {
        auto [first, contiguous] = pending.back();
        pending.pop_back();
        if (!seen.insert(first).second) continue;
        DirectorySets sets;
        if (first == r->directory.first_cluster) {
            sets = sets_of(r->directory);
            sets.erased.clear();
        } else {
            ExfatDirectory d;
            if (exfat_read_directory(&r->volume, first, contiguous, &d) != 0) continue;
            sets = sets_of(d);
        }
        out.insert(out.end(), sets.erased.begin(), sets.erased.end());
        for (const ExfatEntrySet& s : sets.live)
            if ((s.attributes & EXFAT_ATTR_DIRECTORY) != 0)
                pending.push_back({s.first_cluster, (s.flags & EXFAT_NO_FAT_CHAIN) != 0 ? s.data_length : 0});
    }
    return out;
}

// The clusters an erased file whose clusters are not known most likely
// had, for the test of overlaps alone (never to give it back): of a chain
// that breaks off, the links up to the break; of a chain a deleter cleared,
// its first cluster and the free ones after it, as a system that takes the
// next free cluster gave them, looked for over a bounded stretch.  A set
// that claims more than the volume holds claims nothing.
void guessed_clusters(ExfatRecovery* r, const ExfatEntrySet& s, std::vector<uint32_t>* clusters) {
    const ExfatLayout& g = r->volume.geometry;
    clusters->clear();
    uint64_t count = s.data_length / g.cluster_bytes + (s.data_length % g.cluster_bytes != 0 ? 1 : 0);
    if (!exfat_cluster_in_volume(g, s.first_cluster) || count == 0 || count > g.cluster_count) return;
    if ((s.flags & EXFAT_NO_FAT_CHAIN) == 0 && exfat_fat_get(&r->volume, s.first_cluster) != 0) {
        std::set<uint32_t> seen;
        for (uint32_t c = s.first_cluster; exfat_cluster_in_volume(g, c) && clusters->size() < count;
             c = exfat_fat_get(&r->volume, c)) {
            if (!seen.insert(c).second) break;
            clusters->push_back(c);
        }
        return;
    }
    uint64_t stretch = 64 * count + 4096;
    clusters->push_back(s.first_cluster);
    for (uint64_t c = static_cast<uint64_t>(s.first_cluster) + 1;
         clusters->size() < count && c <= exfat_max_cluster(g) && c - s.first_cluster <= stretch; ++c)
        if (!exfat_cluster_used(&r->volume, static_cast<uint32_t>(c))) clusters->push_back(static_cast<uint32_t>(c));
}

// Erased sets whose clusters overlap (as known, or as guessed for a chain
// that is gone), in this directory or any other,
// are, but for the newest of them, sets whose clusters another file took
// after them: only the one with the latest change (alone in being latest)
// may be given back.  `shadowed` gets a mark for each of `local`.
void mark_shadowed(ExfatRecovery* r, const std::vector<ExfatEntrySet>& local,
                   const std::vector<ExfatEntrySet>& elsewhere, std::vector<uint8_t>* shadowed) {
    std::vector<ExfatEntrySet> all_erased = local;
    all_erased.insert(all_erased.end(), elsewhere.begin(), elsewhere.end());
    struct Span {
        uint32_t low, high, owner;
    };
    std::vector<Span> spans;
    std::vector<uint32_t> clusters;
    for (uint32_t i = 0; i < all_erased.size(); ++i) {
        const ExfatEntrySet& s = all_erased[i];
        if (!erased_clusters(r, s, &clusters)) {
            guessed_clusters(r, s, &clusters);
            if (clusters.empty()) continue;
        }
        std::sort(clusters.begin(), clusters.end());
        for (size_t k = 0; k < clusters.size();) {
            size_t e = k + 1;
            while (e < clusters.size() && clusters[e] == clusters[e - 1] + 1) ++e;
            spans.push_back({clusters[k], clusters[e - 1], i});
            k = e;
        }
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.low < b.low; });
    std::vector<uint32_t> parent(all_erased.size());
    std::iota(parent.begin(), parent.end(), 0u);
    auto root = [&parent](uint32_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    uint64_t reach = 0;
    uint32_t holder = 0;
    for (size_t k = 0; k < spans.size(); ++k) {
        if (k != 0 && spans[k].low <= reach) parent[root(spans[k].owner)] = root(holder);
        if (k == 0 || spans[k].high > reach) {
            reach = spans[k].high;
            holder = spans[k].owner;
        }
    }
    // The newest of each group, or none when two share the latest time.
    std::vector<int64_t> newest(all_erased.size(), -1);
    std::vector<uint32_t> count(all_erased.size(), 0);
    std::vector<uint32_t> size(all_erased.size(), 0);
    for (uint32_t i = 0; i < all_erased.size(); ++i) {
        uint32_t g = root(i);
        ++size[g];
        int64_t t = all_erased[i].modified;
        if (t > newest[g]) {
            newest[g] = t;
            count[g] = 1;
        } else if (t == newest[g]) {
            ++count[g];
        }
    }
    shadowed->assign(local.size(), 0);
    for (uint32_t i = 0; i < local.size(); ++i) {
        uint32_t g = root(i);
        if (size[g] > 1 && (all_erased[i].modified != newest[g] || count[g] > 1)) (*shadowed)[i] = 1;
    }
}

}  // namespace

bool erased_clusters(ExfatRecovery* r, const ExfatEntrySet& set, std::vector<uint32_t>* clusters) {
    const ExfatLayout& g = r->volume.geometry;
    clusters->clear();
    // (No rounding up by addition: a length near 2^64 would wrap to a few clusters.)
    uint64_t count = set.data_length / g.cluster_bytes + (set.data_length % g.cluster_bytes != 0 ? 1 : 0);
    if (count == 0) return set.first_cluster == 0 || exfat_cluster_in_volume(g, set.first_cluster);
    if (count > g.cluster_count || !exfat_cluster_in_volume(g, set.first_cluster)) return false;
    if ((set.flags & EXFAT_NO_FAT_CHAIN) != 0) {
        if (!exfat_cluster_in_volume(g, set.first_cluster + count - 1)) return false;
        clusters->reserve(static_cast<size_t>(count));
        for (uint64_t i = 0; i < count; ++i) clusters->push_back(static_cast<uint32_t>(set.first_cluster + i));
        return true;
    }
    if (!exfat_chain(&r->volume, set.first_cluster, count, clusters) || clusters->size() != count) return false;
    std::vector<uint32_t> sorted = *clusters;
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

int erased_is_revivable(ExfatRecovery* r, const ExfatErased& e, std::vector<uint32_t>* clusters) {
    if (e.shadowed || !erased_clusters(r, e.set, clusters)) return 0;
    for (uint32_t c : *clusters)
        if (exfat_cluster_used(&r->volume, c)) return 0;
    return 1;
}

void exfat_find_and_scan(ExfatRecovery* r, const char* directory_part, const uint8_t pattern[NAME_FORM_BYTES],
                         char* resolved) {
    if (std::strlen(directory_part) > static_cast<size_t>(FULL_PATH_MAX)) stop_directory_not_found(directory_part);
    std::strcpy(resolved, directory_part);
    upper_text(resolved);
    if (full_path(resolved) != FullPath::done || !walk_to(r, resolved)) stop_directory_not_found(directory_part);

    DirectorySets sets = sets_of(r->directory);
    std::vector<std::string> dos = dos_names(sets);
    std::vector<uint8_t> shadowed;
    mark_shadowed(r, sets.erased, erased_elsewhere(r), &shadowed);
    r->names_used.clear();
    for (const ExfatEntrySet& s : sets.live) r->names_used.insert(exfat_upcased(r->volume, s.name));

    r->erased.clear();
    r->revivable_count = 0;
    std::vector<uint32_t> clusters;
    for (size_t i = 0; i < sets.erased.size(); ++i) {
        const ExfatEntrySet& s = sets.erased[i];
        if ((s.attributes & EXFAT_ATTR_DIRECTORY) != 0) continue;
        const std::string& alias = dos[sets.live.size() + i];
        uint8_t form[NAME_FORM_BYTES];
        name_form_of(alias, form);
        if (alias.empty() || !name_matches(pattern, form)) continue;
        ExfatErased e{s, exfat_name_as_cp437(s.name), exfat_upcased(r->volume, s.name), shadowed[i], 1};
        if (erased_is_revivable(r, e, &clusters)) ++r->revivable_count;
        r->erased.push_back(std::move(e));
    }
}

void exfat_recover(char letter, const char* directory_part, const char* file_part, uint8_t automatic) {
    static ExfatRecovery recovery;
    ExfatRecovery* r = &recovery;
    r->automatic = automatic;
    if (exfat_open(letter, &r->volume) != 0) stop_directory_not_found(directory_part);

    uint8_t pattern[NAME_FORM_BYTES];
    make_name_pattern(file_part, pattern);
    char resolved[FULL_PATH_SIZE];
    exfat_find_and_scan(r, directory_part, pattern, resolved);

    write_scan_summary(resolved, file_part, static_cast<uint32_t>(r->erased.size()), r->revivable_count);

    exfat_restore_erased(r);
    exit_after_reset();
}
