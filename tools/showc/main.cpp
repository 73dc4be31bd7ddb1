// showc: compiles the text form of a MORVIX show into a .PVX file, and dumps
// any .PVX file back into the text form; the same for macro files.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "macro_file.h"
#include "show_file_io.h"
#include "show_text.h"

namespace {

const char USAGE[] = "Usage: showc compile SHOW.TXT SHOW.PVX   write the show file for a text show\n"
                     "       showc dump SHOW.PVX [SHOW.TXT]    write the text form of a show file\n"
                     "                                         (to standard output without SHOW.TXT)\n"
                     "       showc compile-macros MACROS.TXT _ALT_A_Z.QM1\n"
                     "                                         write the macro file for a text macro file\n"
                     "       showc dump-macros _ALT_A_Z.QM1 [MACROS.TXT]\n"
                     "                                         write the text form of a macro file\n";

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

// Text to standard output, or into the file when one is named.
int put_text(const std::string& text, const char* path) {
    if (path == nullptr) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (!write_file(path, text)) return fail(std::string("cannot write ") + path);
    return 0;
}

int compile_macros(const char* input, const char* output) {
    std::string text;
    if (!read_file(input, &text)) return fail(std::string("cannot read ") + input);
    MacroFileModel file;
    std::string error;
    if (!parse_macro_text(text, &file, &error)) return fail(std::string(input) + ": " + error);
    Bytes bytes = write_macro_file(file);
    if (!write_file(output, std::string(bytes.begin(), bytes.end())))
        return fail(std::string("cannot write ") + output);
    return 0;
}

int dump_macros(const char* input, const char* output) {
    std::string bytes;
    if (!read_file(input, &bytes)) return fail(std::string("cannot read ") + input);
    MacroFileModel file;
    std::string error;
    if (!read_macro_file(Bytes(bytes.begin(), bytes.end()), &file, &error))
        return fail(std::string(input) + ": " + error);
    return put_text(print_macro_text(file), output);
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
        if (!read_show(Bytes(file.begin(), file.end()), &show, &error))
            return fail(std::string(argv[2]) + ": " + error);
        std::string text = print_show_text(show);
        if (argc == 3) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (!write_file(argv[3], text)) return fail(std::string("cannot write ") + argv[3]);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "compile-macros") == 0) return compile_macros(argv[2], argv[3]);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "dump-macros") == 0)
        return dump_macros(argv[2], argc == 4 ? argv[3] : nullptr);
    std::fputs(USAGE, stderr);
    return 2;
}
