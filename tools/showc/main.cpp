// showc: compiles the text form of a MORVIX show into a .PVX file, and dumps
// any .PVX file back into the text form; the same for macro files.
//
// A text that is no show is reported as FILE:LINE: message, the form that
// editors and compilers use; a file that is no show as FILE: message, with
// the offset and the part being read.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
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
                     "                                         write the text form of a macro file\n"
                     "       showc --help | --version\n"
                     "The text form is described in showc(1).\n";

// Returns the exit status for failed work, so that callers can report and return in one statement.
int fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    return 1;
}

// What the host said, when it said anything.
int fail_host(const char* doing, const char* path) {
    std::string what = std::string("showc: cannot ") + doing + " " + path;
    // Depends on the file helpers clearing errno before they start; otherwise an older error could
    // be named as the cause.
    if (errno != 0) what += std::string(": ") + std::strerror(errno);
    return fail(what);
}

bool read_file(const char* path, std::string* out) {
    errno = 0;
    // Binary mode keeps the bytes as they are, which show and macro files need; for texts it means
    // that carriage returns reach the parser.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    // An empty file sets the fail bit on `s`, not on `in`, so it still counts as read and gives an
    // empty string.
    s << in.rdbuf();
    *out = s.str();
    return !in.bad();
}

bool write_file(const char* path, const std::string& bytes) {
    errno = 0;
    // Existing contents are gone once the file opens, so callers should have the complete output
    // ready before they call this.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the state is tested only afterwards. A failed open also shows
    // up there, because the fail bit stays set.
    out.close();
    return !out.fail();
}

// Gives for example "show.txt:12: message".
int fail_text(const char* path, const TextError& error) {
    return fail(std::string(path) + ":" + std::to_string(error.line) + ": " + error.message);
}

// Text to standard output, or into the file when one is named.
int put_text(const std::string& text, const char* path) {
    // A null path selects standard output.
    if (path == nullptr) {
        errno = 0;
        std::fwrite(text.data(), 1, text.size(), stdout);
        // Flushing here brings out errors on text that is still buffered, while the exit status
        // can still show them.
        return std::fflush(stdout) == 0 ? 0 : fail_host("write", "standard output");
    }
    if (!write_file(path, text)) return fail_host("write", path);
    return 0;
}

int put_bytes(const Bytes& bytes, const char* path) {
    if (!write_file(path, std::string(bytes.begin(), bytes.end()))) return fail_host("write", path);
    return 0;
}

// Reads and parses the whole text before the output is opened, so a mistake in the text leaves an
// earlier show file untouched.
int compile_show(const char* input, const char* output) {
    std::string text;
    if (!read_file(input, &text)) return fail_host("read", input);
    ShowModel show;
    TextError error;
    if (!parse_show_text(text, &show, &error)) return fail_text(input, error);
    return put_bytes(write_show(show), output);
}

// The reverse of compile_show, with `output` null for standard output. Errors carry an offset from
// the reader instead of a line, hence fail() and not fail_text().
int dump_show(const char* input, const char* output) {
    std::string bytes;
    if (!read_file(input, &bytes)) return fail_host("read", input);
    ShowModel show;
    std::string error;
    if (!read_show(Bytes(bytes.begin(), bytes.end()), &show, &error)) return fail(std::string(input) + ": " + error);
    return put_text(print_show_text(show), output);
}

// Same order as compile_show: the output file is touched only after the text has parsed.
int compile_macros(const char* input, const char* output) {
    std::string text;
    if (!read_file(input, &text)) return fail_host("read", input);
    MacroFileModel file;
    TextError error;
    if (!parse_macro_text(text, &file, &error)) return fail_text(input, error);
    return put_bytes(write_macro_file(file), output);
}

int dump_macros(const char* input, const char* output) {
    std::string bytes;
    if (!read_file(input, &bytes)) return fail_host("read", input);
    MacroFileModel file;
    std::string error;
    // The reader works on Bytes, so the string is copied into one.
    if (!read_macro_file(Bytes(bytes.begin(), bytes.end()), &file, &error))
        return fail(std::string(input) + ": " + error);
    return put_text(print_macro_text(file), output);
}

}  // namespace

int main(int argc, char** argv) {
    // Recognised only as the sole argument; with more arguments it falls through to the usage
    // error.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(USAGE, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("showc, Quennet Issue, version %s\n", SUITE_VERSION_TEXT);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // strcmp needs a string, so a call without arguments compares an empty one and ends at the
    // usage text.
    const char* command = argc > 1 ? argv[1] : "";
    if (argc == 4 && std::strcmp(command, "compile") == 0) return compile_show(argv[2], argv[3]);
    // The output path is optional for dumps only; the compile commands insist on both paths.
    if ((argc == 3 || argc == 4) && std::strcmp(command, "dump") == 0)
        return dump_show(argv[2], argc == 4 ? argv[3] : nullptr);
    if (argc == 4 && std::strcmp(command, "compile-macros") == 0) return compile_macros(argv[2], argv[3]);
    if ((argc == 3 || argc == 4) && std::strcmp(command, "dump-macros") == 0)
        return dump_macros(argv[2], argc == 4 ? argv[3] : nullptr);
    std::fputs(USAGE, stderr);
    // Status 2 marks a wrong command line, apart from 1 for failed work. The usage goes to
    // standard error here, which keeps it out of redirected output.
    return 2;
}
