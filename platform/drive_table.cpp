// The drive table, from DOSDRIVE_A ... DOSDRIVE_Z and DOSDRIVE.
#include "platform/drive_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dir_drive.h"
#include "platform/image_drive.h"

namespace {

// Owns the drives of the run, one slot a letter, and fills them from the environment.
// drive_table_build empties the table, mounts each setting, then checks the bad-sector lists and
// picks the current drive. A setting that fails costs one line on standard error and leaves its
// slot null, so the run goes on without that letter. Other code borrows drives through drive_at.
std::unique_ptr<Drive> drives[26];

void report(const std::string& variable, const std::string& reason)
{
    std::string line = variable + ": " + reason + "\n";
    ssize_t ignored = write(2, line.data(), line.size());
    (void)ignored;
}

// The host file of an image setting: PATH, or PATH#N for a partition.
std::string image_file_of(const std::string& setting)
{
    // Only digits after the last '#' make a partition number: "disk.img#2" gives "disk.img", while
    // "disk#a" and "disk#" are kept whole as file names.
    size_t hash = setting.rfind('#');
    if (hash != std::string::npos && hash + 1 < setting.size() &&
        setting.find_first_not_of("0123456789", hash + 1) == std::string::npos)
        return setting.substr(0, hash);
    return setting;
}

// Expects the slot to be empty, as drive_table_build leaves it: a null slot at the end is what
// marks a failure, and some branches never assign it.
void mount(int drive, const std::string& setting)
{
    std::string variable = std::string("DOSDRIVE_") + static_cast<char>('A' + drive);
    if (setting.empty()) {
        report(variable, "empty setting");
        return;
    }
    std::string reason;
    struct stat st;
    std::string file = image_file_of(setting);
    // The whole setting is tried as a directory first, so a directory whose name ends in "#2"
    // still mounts.
    if (stat(setting.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        drives[drive] = open_dir_drive(setting, &reason);
    } else if (stat(file.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        const char* bad = std::getenv((variable + "_BAD").c_str());
        // The opener gets the setting with its "#N", as the partition number is not passed
        // separately; only the stat calls use the bare file name.
        drives[drive] = open_image_drive(setting, bad ? bad : "", &reason);
        // No directory drive may open a file that is a drive of this run.
        if (drives[drive])
            dir_drive_refuse_file(st.st_dev, st.st_ino);
    } else if (stat(file.c_str(), &st) == 0) {
        reason = "not a directory, disk image or block device";
    } else {
        reason = std::strerror(errno);
    }
    if (!drives[drive])
        report(variable, reason + " (" + setting + ")");
}

}  // namespace

// The pointer is borrowed: it lasts until the slot is replaced or cleared.
Drive* drive_at(int drive)
{
    if (drive < 0 || drive >= 26)
        return nullptr;
    return drives[drive].get();
}

void drive_table_set(int drive, std::unique_ptr<Drive> d)
{
    if (drive >= 0 && drive < 26)
        drives[drive] = std::move(d);
}

void drive_table_clear()
{
    for (auto& d : drives)
        d.reset();
    // The refused files belong to the images just dropped; if kept, they would stay closed to
    // directory drives after the next build.
    dir_drive_clear_refused();
}

int drive_table_build()
{
    // Clearing comes first because mount adds to the list of refused files as it goes.
    drive_table_clear();
    for (int drive = 0; drive < 26; drive++) {
        std::string variable = std::string("DOSDRIVE_") + static_cast<char>('A' + drive);
        const char* setting = std::getenv(variable.c_str());
        if (setting)
            mount(drive, setting);
        else if (drive == 2)
            mount(drive, ".");
    }
    // A bad-sector list belongs to an image drive.
    for (int drive = 0; drive < 26; drive++) {
        std::string variable = std::string("DOSDRIVE_") + static_cast<char>('A' + drive) + "_BAD";
        const char* bad = std::getenv(variable.c_str());
        if (!bad || !*bad)
            continue;
        // A drive that was set but failed to mount gets no second line here, since mount has
        // already reported it. The first 10 characters of the variable are the drive's own
        // setting, "DOSDRIVE_A" for example.
        if (drives[drive] && !drives[drive]->is_image())
            report(variable, "bad sectors apply to image drives only; ignored");
        else if (!drives[drive] && std::getenv(variable.substr(0, 10).c_str()) == nullptr)
            report(variable, "names no drive; ignored");
    }
    int current = 2;
    if (const char* letter = std::getenv("DOSDRIVE")) {
        char c = letter[0];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        // One letter, with or without a colon: "d" and "D:" both give 3, while an empty value or
        // "D:\" is reported and leaves C: current.
        bool valid = c >= 'A' && c <= 'Z' && (letter[1] == 0 || (letter[1] == ':' && letter[2] == 0));
        if (valid && drives[c - 'A'])
            current = c - 'A';
        else
            report("DOSDRIVE", std::string("names no usable drive (") + letter + "); C: is current");
    }
    return current;
}

void drive_table_flush_all()
{
    // Letters without a drive hold null and are passed over.
    for (auto& d : drives)
        if (d)
            d->flush();
}
