// dosdrives: what the drive settings of the environment make of each drive
// letter, and for a directory of a drive each DOS name beside the host name
// it stands for (a long host name appears to the programs as an alias such
// as LO5850~1.DOC).
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/host_drives.h"
#include "platform/host_text.h"

namespace {

const char USAGE[] = "Usage: dosdrives              the drive table: each drive letter, its kind and host path\n"
                     "       dosdrives D:[\\PATH]    each entry of a directory (or those a pattern such as\n"
                     "                             'C:\\DOCS\\*.DOC' matches): DOS name, size, date, host name\n"
                     "       dosdrives --help | --version\n"
                     "Quote a DOS path for the shell: dosdrives 'C:\\DOCS'.  See dosdrives(1).\n";

// Text for the host's terminal: code page 437 names as UTF-8; control
// characters of host names as '?', so that no name can drive the terminal.
std::string dos_text(const char* name) {
    std::string out;
    for (const char* p = name; *p; ++p) {
        char glyph[4];
        uint8_t byte = static_cast<uint8_t>(*p);
        if (byte < 0x80) {
            out += byte < 0x20 || byte == 0x7F ? '?' : *p;
        } else {
            out.append(glyph, cp437_utf8(byte, glyph));
        }
    }
    return out;
}

std::string host_text(const std::string& name) { return host_text_for_terminal(name); }

const char* kind_word(HostDriveKind kind) {
    switch (kind) {
        case HostDriveKind::Directory:
            return "directory";
        case HostDriveKind::Image:
            return "image";
        case HostDriveKind::None:
            break;
    }
    return "no drive";
}

int show_table() {
    int current = dos_current_drive();
    for (int drive = 0; drive < 26; ++drive) {
        HostDrive d = host_drive(drive);
        if (d.setting.empty()) continue;
        std::printf("%c:  %-9s  %s", 'A' + drive, kind_word(d.kind), host_text(d.setting).c_str());
        if (!d.bad_sectors.empty()) std::printf("  bad sectors %s", host_text(d.bad_sectors).c_str());
        if (d.kind == HostDriveKind::None) std::printf("  (the setting cannot be used)");
        if (drive == current) std::printf("  (current drive)");
        std::printf("\n");
    }
    return 0;
}

// "1987-03-01 13:05" from a DOS date and time.
std::string date_time(uint16_t date, uint16_t time) {
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", 1980u + (date >> 9), (date >> 5) & 15u, date & 31u,
                  time >> 11, (time >> 5) & 63u);
    return text;
}

// "README   TXT" from "README.TXT".
std::string name_columns(const char* name) {
    const char* dot = std::strchr(name, '.');
    std::string base = dot ? std::string(name, dot) : std::string(name);
    std::string ext = dot ? std::string(dot + 1) : std::string();
    base.resize(8, ' ');
    ext.resize(3, ' ');
    return dos_text(base.c_str()) + " " + dos_text(ext.c_str());
}

int list_directory(const std::string& typed) {
    char letter = static_cast<char>(dos_current_drive() + 'A');
    if (typed.size() >= 2 && typed[1] == ':') letter = static_cast<char>(typed[0] & ~0x20);
    HostDrive drive = host_drive(letter - 'A');
    if (drive.kind == HostDriveKind::None) {
        std::fprintf(stderr, "dosdrives: %c: is no drive\n", letter);
        return 1;
    }

    // A directory is listed whole; anything else is a file name or a pattern.
    std::string spec = typed;
    char last = spec.empty() ? ':' : spec.back();
    uint8_t attribute = 0;
    if (last == ':' || last == '\\') {
        spec += "*.*";
    } else if (dos_get_attributes(spec.c_str(), &attribute) == DosError::ok && (attribute & DOS_ATTR_DIRECTORY)) {
        spec += "\\*.*";
    }
    size_t cut = spec.find_last_of("\\:");
    std::string folder = cut == std::string::npos ? std::string() : spec.substr(0, cut + 1);

    DosFindData found;
    dos_set_dta(&found);
    DosError err = dos_find_first(spec.c_str(), DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY);
    if (err == DosError::path_not_found) {
        std::fprintf(stderr, "dosdrives: no such DOS path: %s\n", dos_text(typed.c_str()).c_str());
        return 1;
    }
    if (drive.kind == HostDriveKind::Image && !drive.long_names)
        std::printf("%c: is an image drive: its names are the DOS names\n", letter);
    if (drive.long_names) std::printf("%c: is an exFAT image drive: each name is shown beside its DOS name\n", letter);
    int entries = 0;
    for (; err == DosError::ok; err = dos_find_next()) {
        if (std::strcmp(found.name, ".") == 0 || std::strcmp(found.name, "..") == 0) continue;
        std::string host;
        bool named = drive.kind == HostDriveKind::Directory || drive.long_names;
        if (named && host_name_of((folder + found.name).c_str(), &host) != 0) host = "?";
        char size[16];
        if (found.attribute & DOS_ATTR_DIRECTORY)
            std::snprintf(size, sizeof size, "%10s", "<DIR>");
        else
            std::snprintf(size, sizeof size, "%10lu", static_cast<unsigned long>(found.size));
        std::string line = name_columns(found.name) + "  " + size + "  " + date_time(found.date, found.time);
        if (!host.empty()) line += "  " + host_text(host);
        std::printf("%s\n", line.c_str());
        ++entries;
    }
    // A name without wildcards names one entry, which must be there.
    if (entries == 0 && spec.find_first_of("*?", folder.size()) == std::string::npos) {
        std::fprintf(stderr, "dosdrives: no such file or directory: %s\n", dos_text(typed.c_str()).c_str());
        return 1;
    }
    std::printf("%d %s\n", entries, entries == 1 ? "entry" : "entries");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(USAGE, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("dosdrives, Quennet Issue, version %s\n", SUITE_VERSION_TEXT);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // The drive settings' problems go to standard error here, as in every program.
    host_start(ProgramKind::Utility, argc, argv);
    int status = 0;
    if (argc == 1) {
        status = show_table();
    } else {
        // A path typed in UTF-8 reaches the drives in code page 437, as the programs' words do.
        std::string typed = argv[1];
        cp437_from_utf8(typed, &typed);
        status = list_directory(typed);
    }
    if (std::fflush(stdout) != 0) status = 1;
    // The way out of every program: the drives written out and let go, the
    // terminal given back.
    dos_exit(static_cast<uint8_t>(status));
}
