#include "image_drive_target.h"

#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "exfat/exfat_drive.h"

namespace {

// The calls below are made for what they do to the drive, not for their
// answers: a run looks for crashes and reads out of bounds, so results that
// say whether a call worked are left with (void).

// Bounds of one walk, so that every input runs briefly.
struct Budget {
    // One budget is shared by the whole recursion, so directories that lead back to each other
    // cannot multiply the work.
    int entries = 3000;
    uint64_t bytes = 1 << 20;
};

// The image lives in memory (a memfd), reached through its /proc path the
// way a DOSDRIVE_x setting names a file.
int image_fd() {
    static int fd = memfd_create("image-drive-fuzz", MFD_CLOEXEC);
    if (fd < 0) {
        abort();
    }
    return fd;
}

void load_image(const uint8_t* data, size_t size) {
    int fd = image_fd();
    if (ftruncate(fd, 0) != 0 || (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) {
        abort();
    }
}

void read_file(Drive& drive, const std::string& path, Budget* budget) {
    std::unique_ptr<DriveFile> file;
    if (drive.open(path, FileAccess::read, &file) != DosError::ok) {
        return;
    }
    std::vector<uint8_t> buffer(4096);
    uint32_t position = 0;
    while (budget->bytes > 0) {
        uint32_t done = 0;
        if (drive.read(*file, position, buffer.data(), static_cast<uint32_t>(buffer.size()), &done) != DosError::ok ||
            done == 0) {
            break;
        }
        position += done;
        budget->bytes = budget->bytes > done ? budget->bytes - done : 0;
    }
    uint16_t time = 0;
    uint16_t date = 0;
    (void)drive.get_time(*file, &time, &date);
    drive.size(*file);
    (void)drive.close(*file);
}

void walk(Drive& drive, const std::string& dir, int depth, Budget* budget) {
    char pattern[11];
    memset(pattern, '?', sizeof pattern);
    std::string cursor;
    DriveEntry entry{};
    while (budget->entries > 0 && drive.find(dir, pattern, 0x16, &cursor, &entry) == DosError::ok) {
        budget->entries--;
        std::string name = entry.name;
        if (name == "." || name == ".." || name.empty()) {
            continue;
        }
        std::string path = (dir == "\\" ? dir : dir + "\\") + name;
        uint8_t attribute = 0;
        (void)drive.get_attributes(path, &attribute);
        if ((entry.attribute & 0x10) != 0) {
            if (depth < 6) {
                walk(drive, path, depth + 1, budget);
            }
        } else {
            read_file(drive, path, budget);
        }
    }
}

void write_some(Drive& drive) {
    std::unique_ptr<DriveFile> file;
    if (drive.create("\\FUZZ.TMP", 0, &file) != DosError::ok) {
        return;
    }
    std::vector<uint8_t> data(5000, 0x5A);
    uint32_t done = 0;
    (void)drive.write(*file, 0, data.data(), static_cast<uint32_t>(data.size()), &done);
    (void)drive.write(*file, 9000, data.data(), 100, &done);
    (void)drive.write(*file, 100, nullptr, 0, &done);
    (void)drive.set_time(*file, 0, 0);
    (void)drive.close(*file);
    (void)drive.set_attributes("\\FUZZ.TMP", 0x01);
    (void)drive.set_attributes("\\FUZZ.TMP", 0x00);
    (void)drive.rename("\\FUZZ.TMP", "\\FUZZ2.TMP");
    (void)drive.remove("\\FUZZ2.TMP");
}

void below_the_file_system(Drive& drive) {
    DriveLayout layout;
    drive.layout(&layout);
    uint32_t spc = 0, free_clusters = 0, bps = 0, total = 0;
    drive.free_space(&spc, &free_clusters, &bps, &total);
    std::vector<uint8_t> sectors(static_cast<size_t>(bps) * 4);
    if (drive.read_sectors(0, 4, sectors) == DosError::ok) {
        (void)drive.write_sectors(1, 1, std::span<const uint8_t>(sectors).subspan(bps));
    }
    (void)drive.read_sectors(0xFFFF, 4, sectors);
    // A buffer one byte short of what is asked: refused, never written past.
    if (!sectors.empty()) (void)drive.read_sectors(0, 4, std::span<uint8_t>(sectors).first(sectors.size() - 1));
    (void)drive.flush();
}

}  // namespace

void image_drive_fuzz_one(const uint8_t* data, size_t size) {
    load_image(data, size);
    std::string setting = "/proc/self/fd/" + std::to_string(image_fd());
    std::string reason;
    // The second and third sectors of the data area fail, as a damaged disk's do.
    for (const char* bad : {"", "40-41"}) {
        std::unique_ptr<Drive> drive = open_volume_drive(setting, bad, &reason);
        if (!drive) {
            return;
        }
        Budget budget;
        walk(*drive, "\\", 0, &budget);
        char label_pattern[11];
        memset(label_pattern, '?', sizeof label_pattern);
        std::string cursor;
        DriveEntry entry{};
        (void)drive->find("\\", label_pattern, 0x08, &cursor, &entry);
        write_some(*drive);
        below_the_file_system(*drive);
        Budget again;
        walk(*drive, "\\", 0, &again);
    }
}
