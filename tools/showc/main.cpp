// showc: compiles the text form of a MORVIX show into a .PVX file, and dumps
// any .PVX file back into the text form.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tools/showc/show_file_io.h"
#include "tools/showc/show_text.h"

namespace {

const char USAGE[] =
    "Usage: showc compile SHOW.TXT SHOW.PVX   write the show file for a text show\n"
    "       showc dump SHOW.PVX [SHOW.TXT]    write the text form of a show file\n"
    "                                         (to standard output without SHOW.TXT)\n";

bool read_file(const char* path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return !in.bad();
}

bool write_file(const char* path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

int fail(const std::string& what) {
    std::fprintf(stderr, "showc: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "compile") == 0) {
        std::string text;
        if (!read_file(argv[2], &text)) return fail(std::string("cannot read ") + argv[2]);
        ShowModel show;
        std::string error;
        if (!parse_show_text(text, &show, &error)) return fail(std::string(argv[2]) + ": " + error);
        Bytes bytes = write_show(show);
        if (!write_file(argv[3], std::string(bytes.begin(), bytes.end())))
            return fail(std::string("cannot write ") + argv[3]);
        return 0;
    }
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "dump") == 0) {
        std::string file;
        if (!read_file(argv[2], &file)) return fail(std::string("cannot read ") + argv[2]);
        ShowModel show;
        std::string error;
        if (!read_show(Bytes(file.begin(), file.end()), &show, &error)) return fail(std::string(argv[2]) + ": " + error);
        std::string text = print_show_text(show);
        if (argc == 3) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (!write_file(argv[3], text)) return fail(std::string("cannot write ") + argv[3]);
        return 0;
    }
    std::fputs(USAGE, stderr);
    return 2;
}
