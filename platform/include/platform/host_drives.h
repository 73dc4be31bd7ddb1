// The host behind the drives: what each letter's setting made of it, the
// host name behind a DOS name of a directory drive, and a host file's
// folder as drive C:.  For the host tools that show the drives to a user
// (dosdrives) and for a program started with a host path; the DOS services
// never give any of it.  Call these after host_start.
#pragma once

#include <string>

enum class HostDriveKind { None, Directory, Image };

struct HostDrive {
    HostDriveKind kind;       // what the drive table holds for the letter
    std::string setting;      // DOSDRIVE_x as given, or the directory of C: when unset; empty: no setting
    std::string bad_sectors;  // DOSDRIVE_x_BAD of an image drive, empty when none
    bool long_names;          // an image drive whose names are aliases of long names (exFAT)
};

// The drive of letter `drive` (0 = A; None for a letter past Z).
HostDrive host_drive(int drive);

// The host name behind the last component of a DOS path on a directory
// drive, resolved as every DOS call resolves it ("C:\DOCS\LO5850~1.DOC" gives
// "Loewe notes.doc"): 0, 2 when the directory holds no such entry, 3 when
// the path leads to no directory (or names a drive's root, which has no name),
// or 1 for a FAT image drive, whose names are the DOS names themselves.  On an
// exFAT image drive it gives the long name behind an alias alike.
int host_name_of(const char* dos_path, std::string* host_name);

// Makes the folder of the host file `host_path` drive C: and the current
// drive, in place of what the settings made C:, and gives the file's name
// as the programs see it there ("DEMO.PVX", or an alias such as
// "MY3F2A~1.PVX").  Symbolic links are followed to the file itself.  Gives 0,
// or 1 (nothing changed) when the path names no regular file or its folder
// cannot be a drive that shows it.
int host_file_as_drive_c(const char* host_path, char dos_name[13]);
