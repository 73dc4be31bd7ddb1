// The directory drive's host names: which host entry a DOS name stands for,
// for the tools that show it beside the DOS name.
#include "drives/dir_drive_class.h"

DosError DirDrive::host_name(const std::string& path, std::string* host) {
    DirLocated loc;
    DosError err = locate_existing(path, &loc);
    if (err != DosError::ok) return err;
    *host = loc.entry.host;
    return DosError::ok;
}

DosError dir_drive_host_name(Drive* drive, const std::string& path, std::string* host) {
    DirDrive* dir = dynamic_cast<DirDrive*>(drive);
    if (!dir) return DosError::function;
    return dir->host_name(path, host);
}
