// The build for the web has no directory drives: no host file is refused
// to them, so the drive table's clearing of that list has nothing to clear.
#include "drives/dir_drive.h"

void dir_drive_clear_refused() {}
