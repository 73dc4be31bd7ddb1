// Runs scripted operations through the DOS services of the host machine,
// one operation per group of command-line words (groups separated by "--"),
// and prints one line per operation: its name, its result and what it
// gives.  Drives come from DOSDRIVE_* as for every program.
//
//   DOSOPS OP ARGS... [-- OP ARGS...]...
//
//   put HOSTFILE PATH [CHUNK]   create PATH (3Ch) and write the host file in writes of CHUNK bytes
//   get PATH HOSTFILE [CHUNK]   open (3Dh, read) and read PATH whole into the host file
//   cat PATH                    the size and the bytes in hexadecimal
//   poke PATH POS TEXT          open read-write, seek to POS, write TEXT
//   cut PATH POS                open read-write, seek to POS, write 0 bytes
//   open PATH ACCESS            open and close again
//   create PATH ATTR            create with the attribute (hex) and close
//   del PATH / ren OLD NEW / cd PATH / pwd DRIVE
//   attr PATH [VALUE]           get, or set to VALUE (hex)
//   touch PATH TIME DATE        set the time and date (hex) through a handle
//   stamp PATH                  the time and date (hex)
//   ls SPEC MASK                find first / find next (mask hex)
//   free DRIVE / dpb DRIVE / ioctl DRIVE      (DRIVE: 1 = A)
//   xfree DRIVE / xdpb DRIVE                  7303h and 7302h (DRIVE: 1 = A)
//   sread DRIVE FIRST COUNT HOSTFILE          absolute read (DRIVE: 0 = A)
//   swrite DRIVE FIRST HOSTFILE               absolute write of the whole host file
//   lread / lwrite                            the same with 32-bit sector numbers
//   hold PATH                   open PATH for reading and keep it open to the end
//   held PATH                   open for reading: the bytes the file holds on its drive (4480h)
//   critical on|off             the utilities' critical-error handler
//   reset                       disk reset (0Dh)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host.h"

namespace {

std::vector<uint8_t> read_host(const std::string& path) {
    std::vector<uint8_t> data;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        fprintf(stderr, "cannot read %s\n", path.c_str());
        exit(2);
    }
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) {
        data.insert(data.end(), buffer, buffer + n);
    }
    fclose(f);
    return data;
}

void write_host(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr || fwrite(data.data(), 1, data.size(), f) != data.size()) {
        fprintf(stderr, "cannot write %s\n", path.c_str());
        exit(2);
    }
    fclose(f);
}

uint32_t number(const std::string& text, int base) {
    return static_cast<uint32_t>(strtoul(text.c_str(), nullptr, base));
}

void need(const std::vector<std::string>& w, size_t n) {
    if (w.size() < n + 1) {
        fprintf(stderr, "%s needs %zu arguments\n", w[0].c_str(), n);
        exit(2);
    }
}

// Streams the host file into PATH, one DOS write of `chunk` bytes at a time.
void op_put(const std::vector<std::string>& w) {
    need(w, 2);
    uint32_t chunk = w.size() > 3 ? number(w[3], 10) : 65535;
    if (chunk == 0 || chunk > 65535) {
        chunk = 65535;
    }
    FILE* in = fopen(w[1].c_str(), "rb");
    if (in == nullptr) {
        fprintf(stderr, "cannot read %s\n", w[1].c_str());
        exit(2);
    }
    std::vector<uint8_t> buffer(chunk);
    uint16_t handle = 0;
    DosError r = dos_create(w[2].c_str(), 0, &handle);
    bool opened = r == DosError::ok;
    size_t position = 0;
    bool short_write = false;
    while (r == DosError::ok) {
        size_t n = fread(buffer.data(), 1, chunk, in);
        if (n == 0) {
            break;
        }
        uint16_t done = 0;
        r = dos_write(handle, buffer.data(), static_cast<uint16_t>(n), &done);
        position += done;
        if (r == DosError::ok && done < n) {
            short_write = true;
            break;
        }
    }
    fclose(in);
    if (opened) {
        DosError c = dos_close(handle);
        r = r != DosError::ok ? r : c;
    }
    printf("put %04x %zu%s\n", dos_result_value(r), position, short_write ? " short" : "");
}

// Reads PATH whole, `chunk` bytes a DOS read, into the host file (written
// only when every read succeeded) or as hexadecimal.
void op_get(const std::vector<std::string>& w, bool as_hex) {
    need(w, as_hex ? 1 : 2);
    uint32_t chunk = (!as_hex && w.size() > 3) ? number(w[3], 10) : 65535;
    if (chunk == 0 || chunk > 65535) {
        chunk = 65535;
    }
    std::string partial = as_hex ? std::string() : w[2] + ".part";
    FILE* out = as_hex ? nullptr : fopen(w[2] == "/dev/null" ? "/dev/null" : partial.c_str(), "wb");
    if (!as_hex && out == nullptr) {
        fprintf(stderr, "cannot write %s\n", w[2].c_str());
        exit(2);
    }
    uint16_t handle = 0;
    DosError r = dos_open(w[1].c_str(), 0, &handle);
    std::vector<uint8_t> buffer(chunk);
    std::string hex;
    size_t total = 0;
    bool opened = r == DosError::ok;
    while (r == DosError::ok) {
        uint16_t done = 0;
        r = dos_read(handle, buffer.data(), static_cast<uint16_t>(chunk), &done);
        total += done;
        if (as_hex) {
            for (uint16_t i = 0; i < done; i++) {
                char two[3];
                snprintf(two, sizeof two, "%02x", buffer[i]);
                hex += two;
            }
        } else if (fwrite(buffer.data(), 1, done, out) != done) {
            fprintf(stderr, "cannot write %s\n", w[2].c_str());
            exit(2);
        }
        if (done < chunk) {
            break;
        }
    }
    if (opened && dos_close(handle) != DosError::ok) {
        fprintf(stderr, "cannot close %s\n", w[1].c_str());
        exit(2);
    }
    if (as_hex) {
        printf("cat %04x %zu %s\n", dos_result_value(r), total, hex.c_str());
        return;
    }
    fclose(out);
    if (w[2] != "/dev/null") {
        if (r == DosError::ok) {
            rename(partial.c_str(), w[2].c_str());
        } else {
            remove(partial.c_str());
        }
    }
    printf("get %04x %zu\n", dos_result_value(r), total);
}

void op_poke(const std::vector<std::string>& w) {
    need(w, 2);
    uint16_t handle = 0;
    DosError r = dos_open(w[1].c_str(), 2, &handle);
    uint16_t done = 0;
    if (r == DosError::ok) {
        uint32_t position = 0;
        r = dos_seek(handle, 0, static_cast<int32_t>(number(w[2], 10)), &position);
        std::string text = w[0] == "poke" && w.size() > 3 ? w[3] : std::string();
        if (r == DosError::ok) r = dos_write(handle, text.data(), static_cast<uint16_t>(text.size()), &done);
        DosError c = dos_close(handle);
        r = r != DosError::ok ? r : c;
    }
    printf("%s %04x %u\n", w[0].c_str(), dos_result_value(r), done);
}

void op_time(const std::vector<std::string>& w) {
    need(w, w[0] == "touch" ? 3 : 1);
    uint16_t handle = 0;
    DosError r = dos_open(w[1].c_str(), 0, &handle);
    uint16_t time = 0;
    uint16_t date = 0;
    if (r == DosError::ok) {
        if (w[0] == "touch") {
            r = dos_set_file_time(handle, static_cast<uint16_t>(number(w[2], 16)),
                                  static_cast<uint16_t>(number(w[3], 16)));
        } else {
            r = dos_get_file_time(handle, &time, &date);
        }
        DosError closed = dos_close(handle);
        r = r != DosError::ok ? r : closed;
    }
    if (w[0] == "touch") {
        printf("touch %04x\n", dos_result_value(r));
    } else {
        printf("stamp %04x %04x %04x\n", dos_result_value(r), time, date);
    }
}

void op_ls(const std::vector<std::string>& w) {
    need(w, 2);
    DosFindData data{};
    dos_set_dta(&data);
    DosError r = dos_find_first(w[1].c_str(), static_cast<uint8_t>(number(w[2], 16)));
    while (r == DosError::ok) {
        printf("entry %s %02x %u %04x %04x\n", data.name, data.attribute, data.size, data.date, data.time);
        r = dos_find_next();
    }
    printf("ls %04x\n", dos_result_value(r));
}

void op_sectors(const std::vector<std::string>& w) {
    auto drive = static_cast<uint8_t>(number(w[1], 10));
    uint8_t block[DOS_EXT_DPB_BYTES] = {};
    // No drive leaves the block zero: the sector size below is then 512.
    (void)dos_extended_drive_params(static_cast<uint8_t>(drive + 1), block);
    uint32_t bps = block[2] | (block[3] << 8);
    if (bps == 0) {
        bps = 512;
    }
    bool long_form = w[0][0] == 'l';
    uint32_t first = number(w[2], 10);
    if (w[0] == "sread" || w[0] == "lread") {
        need(w, 4);
        uint32_t count = number(w[3], 10);
        std::vector<uint8_t> data(static_cast<size_t>(count) * bps, 0);
        DosError r = long_form ? dos_absolute_read_long(drive, FirstSector{first},
                                                        SectorCount{static_cast<uint16_t>(count)}, data)
                               : dos_absolute_read(drive, FirstSector{static_cast<uint16_t>(first)},
                                                   SectorCount{static_cast<uint16_t>(count)}, data);
        write_host(w[4], data);
        printf("%s %04x\n", w[0].c_str(), dos_result_value(r));
    } else {
        need(w, 3);
        std::vector<uint8_t> data = read_host(w[3]);
        auto count = static_cast<uint16_t>(data.size() / bps);
        DosError r =
            long_form ? dos_absolute_write_long(drive, FirstSector{first}, SectorCount{count}, data)
                      : dos_absolute_write(drive, FirstSector{static_cast<uint16_t>(first)}, SectorCount{count}, data);
        printf("%s %04x\n", w[0].c_str(), dos_result_value(r));
    }
}

void run(const std::vector<std::string>& w) {
    const std::string& op = w[0];
    if (op == "put") {
        op_put(w);
    } else if (op == "get" || op == "cat") {
        op_get(w, op == "cat");
    } else if (op == "poke" || op == "cut") {
        op_poke(w);
    } else if (op == "open") {
        need(w, 2);
        uint16_t handle = 0;
        DosError r = dos_open(w[1].c_str(), static_cast<uint8_t>(number(w[2], 10)), &handle);
        if (r == DosError::ok) {
            r = dos_close(handle);
        }
        printf("open %04x\n", dos_result_value(r));
    } else if (op == "create") {
        need(w, 2);
        uint16_t handle = 0;
        DosError r = dos_create(w[1].c_str(), static_cast<uint8_t>(number(w[2], 16)), &handle);
        if (r == DosError::ok) {
            r = dos_close(handle);
        }
        printf("create %04x\n", dos_result_value(r));
    } else if (op == "del") {
        need(w, 1);
        printf("del %04x\n", dos_result_value(dos_delete(w[1].c_str())));
    } else if (op == "ren") {
        need(w, 2);
        printf("ren %04x\n", dos_result_value(dos_rename(w[1].c_str(), w[2].c_str())));
    } else if (op == "cd") {
        need(w, 1);
        printf("cd %04x\n", dos_result_value(dos_change_directory(w[1].c_str())));
    } else if (op == "pwd") {
        need(w, 1);
        char text[64] = {};
        DosError r = dos_current_directory(static_cast<uint8_t>(number(w[1], 10)), text);
        printf("pwd %04x \\%s\n", dos_result_value(r), text);
    } else if (op == "attr") {
        need(w, 1);
        if (w.size() > 2) {
            printf("attr %04x\n",
                   dos_result_value(dos_set_attributes(w[1].c_str(), static_cast<uint8_t>(number(w[2], 16)))));
        } else {
            uint8_t a = 0;
            DosError r = dos_get_attributes(w[1].c_str(), &a);
            printf("attr %04x %02x\n", dos_result_value(r), r == DosError::ok ? a : 0);
        }
    } else if (op == "touch" || op == "stamp") {
        op_time(w);
    } else if (op == "ls") {
        op_ls(w);
    } else if (op == "free") {
        need(w, 1);
        uint16_t spc = 0, free_clusters = 0, bps = 0, total = 0;
        DosError r = dos_free_space(static_cast<uint8_t>(number(w[1], 10)), &spc, &free_clusters, &bps, &total);
        printf("free %04x %u %u %u %u\n", dos_result_value(r), spc, free_clusters, bps, total);
    } else if (op == "dpb") {
        need(w, 1);
        uint8_t block[18] = {};
        DosError r = dos_drive_params(static_cast<uint8_t>(number(w[1], 10)), block);
        printf("dpb %04x", dos_result_value(r));
        for (uint8_t b : block) {
            printf(" %02x", b);
        }
        printf("\n");
    } else if (op == "xfree") {
        need(w, 1);
        uint32_t spc = 0, bps = 0, free_clusters = 0, total = 0;
        DosError r =
            dos_extended_free_space(static_cast<uint8_t>(number(w[1], 10)), &spc, &bps, &free_clusters, &total);
        printf("xfree %04x %u %u %u %u\n", dos_result_value(r), spc, free_clusters, bps, total);
    } else if (op == "xdpb") {
        need(w, 1);
        uint8_t block[DOS_EXT_DPB_BYTES] = {};
        DosError r = dos_extended_drive_params(static_cast<uint8_t>(number(w[1], 10)), block);
        printf("xdpb %04x", dos_result_value(r));
        for (uint8_t b : block) {
            printf(" %02x", b);
        }
        printf("\n");
    } else if (op == "ioctl") {
        need(w, 1);
        uint16_t attributes = 0;
        DosError r = dos_ioctl_remote(static_cast<uint8_t>(number(w[1], 10)), &attributes);
        printf("ioctl %04x %04x\n", dos_result_value(r), attributes);
    } else if (op == "sread" || op == "swrite" || op == "lread" || op == "lwrite") {
        need(w, 1);
        op_sectors(w);
    } else if (op == "hold") {
        need(w, 1);
        uint16_t handle = 0;
        printf("hold %04x\n", dos_result_value(dos_open(w[1].c_str(), 0, &handle)));
    } else if (op == "held") {
        need(w, 1);
        uint16_t handle = 0;
        uint32_t bytes = 0;
        DosError r = dos_open(w[1].c_str(), 0, &handle);
        if (r == DosError::ok) {
            r = dos_held_bytes(handle, &bytes);
            DosError closed = dos_close(handle);
            r = r != DosError::ok ? r : closed;
        }
        printf("held %04x %u\n", dos_result_value(r), bytes);
    } else if (op == "critical") {
        need(w, 1);
        dos_set_critical_handler(w[1] == "on");
        printf("critical %s\n", w[1].c_str());
    } else if (op == "reset") {
        dos_disk_reset();
        printf("reset\n");
    } else {
        fprintf(stderr, "unknown operation %s\n", op.c_str());
        exit(2);
    }
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    host_start(ProgramKind::Utility, argc, argv);
    std::vector<std::string> words;
    for (int i = 1; i <= argc; i++) {
        if (i == argc || strcmp(argv[i], "--") == 0) {
            if (!words.empty()) {
                run(words);
            }
            words.clear();
        } else {
            words.push_back(argv[i]);
        }
    }
    dos_exit(0);
}
