// The drive settings of the environment: DOSDRIVE_A ... DOSDRIVE_Z,
// DOSDRIVE_x_BAD and DOSDRIVE, made into the drive table.
#include "host/drive_settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/host_calls.h"
#include "drives/dir_drive.h"
#include "drives/drive_table.h"
#include "exfat/exfat_drive.h"
#include "fat/image_drive.h"
#include "platform/host_text.h"

namespace {

// The line names the setting as it stands, its control characters as '?'.
void report(const std::string& variable, const std::string& reason) {
    std::string line = variable + ": " + host_text_for_terminal(reason) + "\n";
    // Goes straight to descriptor 2, past any stdio buffer.
    write_all(2, line.data(), line.size());
}

// Tries the setting as a directory first, then its path part as an image file or block device. A
// failure is reported and leaves the letter without a drive.
void mount(int drive, const std::string& setting) {
    std::string variable = std::string("DOSDRIVE_") + static_cast<char>('A' + drive);
    if (setting.empty()) {
        report(variable, "empty setting");
        return;
    }
    std::string reason;
    std::unique_ptr<Drive> made;
    struct stat st;
    // The setting may carry more than a path, so the image checks below use the path part alone,
    // while the directory check takes the setting whole.
    std::string file = split_image_setting(setting).path;
    if (stat(setting.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        made = open_dir_drive(setting, &reason);
    } else if (stat(file.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        const char* bad = std::getenv((variable + "_BAD").c_str());
        made = open_volume_drive(setting, bad ? bad : "", &reason);
        // No directory drive may open a file that is a drive of this run.
        if (made) dir_drive_refuse_file(st.st_dev, st.st_ino);
    } else if (stat(file.c_str(), &st) == 0) {
        reason = "not a directory, disk image or block device";
    } else {
        // errno is that of the stat just above, which failed for the path part.
        reason = std::strerror(errno);
    }
    if (!made) report(variable, reason + " (" + setting + ")");
    drive_table_set(drive, std::move(made));
}

}  // namespace

// Works in three passes whose order matters: the drives are mounted first, because the checks of
// the bad-sector lists and of DOSDRIVE ask the finished table what stands behind a letter.
int drive_table_build() {
    drive_table_clear();
    for (int drive = 0; drive < 26; drive++) {
        std::string variable = std::string("DOSDRIVE_") + static_cast<char>('A' + drive);
        const char* setting = std::getenv(variable.c_str());
        // Set but empty is not the same as unset: an empty DOSDRIVE_C is reported by mount and
        // gives no drive, and only an unset one falls back to the current directory.
        if (setting)
            mount(drive, setting);
        else if (drive == 2)
            mount(drive, ".");
    }
    // A bad-sector list belongs to an image drive.
    for (int drive = 0; drive < 26; drive++) {
        std::string variable = std::string("DOSDRIVE_") + static_cast<char>('A' + drive) + "_BAD";
        const char* bad = std::getenv(variable.c_str());
        if (!bad || !*bad) continue;
        // The first 10 characters are the drive's own variable, DOSDRIVE_X out of DOSDRIVE_X_BAD.
        // When that is set but gave no drive, mount has already reported it, so no second line is
        // written.
        if (drive_at(drive) && !drive_at(drive)->is_image())
            report(variable, "bad sectors apply to image drives only; ignored");
        else if (!drive_at(drive) && std::getenv(variable.substr(0, 10).c_str()) == nullptr)
            report(variable, "names no drive; ignored");
    }
    int current = 2;
    if (const char* letter = std::getenv("DOSDRIVE")) {
        char c = letter[0];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // Takes "d", "D" and "D:", but not "D:\" or an empty value.
        bool valid = c >= 'A' && c <= 'Z' && (letter[1] == 0 || (letter[1] == ':' && letter[2] == 0));
        if (valid && drive_at(c - 'A'))
            current = c - 'A';
        else
            report("DOSDRIVE", std::string("names no usable drive (") + letter + "); C: is current");
    }
    return current;
}
