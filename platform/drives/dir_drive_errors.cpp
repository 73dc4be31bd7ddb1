// Host errors as the DOS codes of the directory drive.
#include <cerrno>

#include "drives/dir_drive_class.h"
#include "platform/dos.h"

// `missing` lets each caller say what ENOENT means, a file or a path that is not there; an errno
// with no case of its own, 0 included, ends as access_denied.
DosError dir_map_errno(int e, DosError missing) {
    switch (e) {
        case ENOENT:
            return missing;
        case ENOTDIR:
        case ENAMETOOLONG:
            return DosError::path_not_found;
        case EMFILE:
        case ENFILE:
            return DosError::too_many_files;
        case EXDEV:
            return DosError::not_same_device;
        case EIO:
        case EROFS:
            return DRIVE_CRITICAL;
        default:
            return DosError::access_denied;
    }
}
