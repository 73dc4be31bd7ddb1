// Host errors as the DOS codes of the directory drive.
#include <cerrno>

#include "drives/dir_drive_class.h"
#include "platform/dos.h"

uint16_t dir_map_errno(int e, uint16_t missing) {
    switch (e) {
        case ENOENT:
            return missing;
        case ENOTDIR:
        case ENAMETOOLONG:
            return DOS_ERR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE:
            return DOS_ERR_TOO_MANY_FILES;
        case EXDEV:
            return DOS_ERR_NOT_SAME_DEVICE;
        case EIO:
        case EROFS:
            return DRIVE_CRITICAL;
        default:
            return DOS_ERR_ACCESS_DENIED;
    }
}
