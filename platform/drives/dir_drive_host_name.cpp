// The directory drive's host names: which host entry a DOS name stands for,
// for the tools that show it beside the DOS name.
#include "drives/dir_drive_class.h"

uint16_t DirDrive::host_name(const std::string& path, std::string* host) {
    DirLocated loc;
    uint16_t err = locate_existing(path, &loc);
    if (err) return err;
    *host = loc.entry.host;
    return 0;
}

uint16_t dir_drive_host_name(Drive* drive, const std::string& path, std::string* host) {
    DirDrive* dir = dynamic_cast<DirDrive*>(drive);
    if (!dir) return 1;
    return dir->host_name(path, host);
}
