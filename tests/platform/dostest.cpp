// DOSTEST: a small program on the host machine for black-box tests of the
// platform.  One mode per run:
//   keys N        reads N keys of the DOS key stream; prints each byte in hex
//   hold CODE     registers CODE as the break exit code, prints its pid,
//                 waits for one key, prints "after"
//   show HEX...   writes the bytes to standard output
//   report        writes ESC[6n and prints the 8 keys of the reply
//   bios R C      BIOS cursor to R,C (from 0), writes "XXX" in 1Fh, asks 03h
//   list SPEC     lists a search of SPEC (mask 16h)
//   count CODE    registers CODE as the break exit code, prints "counting",
//                 then counts in place on one line until a break ends it
//   busy          prints "working", then makes DOS calls that neither wait
//                 nor show anything until a key is waiting; prints "done"
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace {

void put_text(const std::string& text) {
    for (char c : text) dos_put_char(static_cast<uint8_t>(c));
}

void put_hex(uint8_t b) {
    char text[4];
    snprintf(text, sizeof text, "%02X ", b);
    put_text(text);
}

uint8_t break_code = 0;

}  // namespace

int main(int argc, char** argv) {
    host_start(ProgramKind::Utility, argc, argv);
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "keys" && argc > 2) {
        put_text("ready\r\n");
        int n = std::atoi(argv[2]);
        for (int i = 0; i < n; i++) put_hex(dos_read_key());
        put_text("\r\n");
    } else if (mode == "hold" && argc > 2) {
        break_code = static_cast<uint8_t>(std::atoi(argv[2]));
        dos_set_break_exit_code(&break_code);
        put_text("pid " + std::to_string(getpid()) + "\r\n");
        dos_read_key();
        put_text("after\r\n");
    } else if (mode == "show") {
        for (int i = 2; i < argc; i++) dos_put_char(static_cast<uint8_t>(std::strtoul(argv[i], nullptr, 16)));
        put_text("\r\n");
    } else if (mode == "report") {
        put_text("ready\r\n");
        put_text("\x1b[6n");
        std::string reply;
        for (int i = 0; i < 8; i++) reply += static_cast<char>(dos_read_key());
        dos_flush_keys();
        put_text("\r\n");
        for (char c : reply) put_hex(static_cast<uint8_t>(c));
        put_text("\r\n");
    } else if (mode == "bios" && argc > 3) {
        Machine* m = machine();
        m->set_cursor(std::atoi(argv[2]), std::atoi(argv[3]));
        m->write_char_attr('X', 0x1F, 3);
        int row, col;
        m->get_cursor(&row, &col);
        m->set_cursor(20, 0);
        put_text("cursor " + std::to_string(row) + " " + std::to_string(col) + "\r\n");
    } else if (mode == "count" && argc > 2) {
        break_code = static_cast<uint8_t>(std::atoi(argv[2]));
        dos_set_break_exit_code(&break_code);
        put_text("counting\r\n");
        for (unsigned long n = 0;; n++) put_text("\r" + std::to_string(n));
    } else if (mode == "busy") {
        put_text("working");
        uint8_t hour, minute, second, hundredths;
        while (!dos_key_waiting()) dos_get_time(&hour, &minute, &second, &hundredths);
        put_text(" done\r\n");
    } else if (mode == "list" && argc > 2) {
        DosFindData data{};
        dos_set_dta(&data);
        for (DosError e = dos_find_first(argv[2], 0x16); e == DosError::ok; e = dos_find_next())
            put_text(std::string(data.name) + "\r\n");
    } else {
        put_text(
            "usage: DOSTEST keys N | hold CODE | show HEX... | report | bios R C | list SPEC | count CODE | busy\r\n");
        dos_exit(2);
    }
    dos_exit(0);
}
