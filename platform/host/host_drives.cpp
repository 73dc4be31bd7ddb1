// The host behind the drives: the settings the drive table was made from,
// the host names of a directory drive, a host file's folder as drive C:.
#include "platform/host_drives.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "dos/dos_internal.h"
#include "drives/dir_drive.h"
#include "drives/drive_table.h"
#include "platform/dos.h"

namespace {

// C: as host_file_as_drive_c made it, in place of its setting.
std::string c_folder;

// Falls back to "." when getcwd fails, for instance because the path is longer than the buffer.
std::string current_host_directory() {
    char here[PATH_MAX];
    return getcwd(here, sizeof here) ? std::string(here) : std::string(".");
}

// Mirrors the choice drive_table_build makes, with the folder of host_file_as_drive_c ahead of the
// environment for C:. Other letters that are unset give an empty string.
std::string setting_of(int drive) {
    if (drive == 2 && !c_folder.empty()) return c_folder;
    std::string variable = std::string("DOSDRIVE_") + static_cast<char>('A' + drive);
    if (const char* setting = std::getenv(variable.c_str())) return setting;
    return drive == 2 ? current_host_directory() : std::string();
}

}  // namespace

HostDrive host_drive(int drive) {
    HostDrive out{HostDriveKind::None, "", "", false};
    if (drive < 0 || drive >= 26) return out;
    // Filled in before the drive is looked up, so a setting that could not be mounted is still
    // returned, with kind None.
    out.setting = setting_of(drive);
    Drive* d = drive_at(drive);
    if (!d) return out;
    out.kind = d->is_image() ? HostDriveKind::Image : HostDriveKind::Directory;
    std::string ignored;
    // Asks for the root's long name only to see whether the drive has the call at all: any answer
    // but DosError::function counts as yes.
    out.long_names = d->is_image() && d->long_name("\\", &ignored) != DosError::function;
    std::string variable = std::string("DOSDRIVE_") + static_cast<char>('A' + drive) + "_BAD";
    const char* bad = std::getenv(variable.c_str());
    if (out.kind == HostDriveKind::Image && bad) out.bad_sectors = bad;
    return out;
}

int host_name_of(const char* dos_path, std::string* host_name) {
    DosPath p;
    DosError err = resolve_dos_path(dos_path, LastPart::Name, &p);
    if (err != DosError::ok) return dos_result_value(err);
    // DosError::function here means that the drive has no host names of this kind, and only then
    // is its long name asked for. Other errors go back to the caller as they are.
    DosError result = dir_drive_host_name(p.target, p.path, host_name);
    if (result == DosError::function) result = p.target->long_name(p.path, host_name);
    return dos_result_value(result);
}

// Gives 0 on success, 2 when the path does not exist and 1 for other failures. The drive table and
// c_folder change only after the file has been found, so a failure leaves C: as it was.
int host_file_as_drive_c(const char* host_path, char dos_name[13]) {
    char real[PATH_MAX];
    struct stat st;
    if (!realpath(host_path, real)) return errno == ENOENT || errno == ENOTDIR ? 2 : 1;
    if (stat(real, &st) != 0 || !S_ISREG(st.st_mode)) return 1;
    // realpath gives an absolute path, so there is a slash to find. "/shows/a.txt" splits into
    // "/shows" and "a.txt"; for "/a.txt" the slash is the first character and the folder must be
    // "/", not empty.
    char* slash = std::strrchr(real, '/');
    std::string name = slash + 1;
    std::string folder = slash == real ? std::string("/") : std::string(real, slash);
    std::string reason;
    std::unique_ptr<Drive> drive = open_dir_drive(folder, &reason);
    if (!drive) return 1;

    // The entry of the root whose host name is the file's.
    char every[11];
    // Eleven question marks, 8 for the name and 3 for the extension, match any DOS name.
    std::memset(every, '?', sizeof every);
    std::string cursor;
    DriveEntry entry;
    bool found = false;
    // The DOS name may differ from the host's, so the entries are walked and compared by host
    // name; the attributes let hidden and system files be found too.
    while (!found && drive->find("\\", every, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, &cursor, &entry) == DosError::ok) {
        std::string host;
        found = dir_drive_host_name(drive.get(), std::string("\\") + entry.name, &host) == DosError::ok && host == name;
    }
    if (!found) return 1;
    std::memcpy(dos_name, entry.name, sizeof entry.name);
    dos_name[12] = '\0';
    drive_table_set(2, std::move(drive));
    dos_select_drive(2);
    c_folder = folder;
    return 0;
}
