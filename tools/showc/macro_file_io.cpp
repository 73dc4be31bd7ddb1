// The bytes of a macro file.
#include <cstring>

#include "macro_file.h"
#include "file_bytes.h"
#include "macro_table.h"

namespace {

// Index 0 gives "macro A" and 25 gives "macro Z"; read_macro_table calls this to name the slot in
// an error.
std::string slot_name(int i) { return std::string("macro ") + char('A' + i); }

}  // namespace

Bytes write_macro_file(const MacroFileModel& file) {
    Bytes out(file.signature.begin(), file.signature.end());
    put_macro_table(&out, file.macros);
    out.insert(out.end(), file.trailing.begin(), file.trailing.end());
    return out;
}

bool read_macro_file(const Bytes& bytes, MacroFileModel* file, std::string* error) {
    *file = MacroFileModel{};
    FileReader in{bytes, 0, error, "the signature"};
    if (!in.bytes(file->signature.data(), 6)) return false;
    if (!read_macro_table(&in, file->macros, slot_name)) return false;
    // The reader refuses to step past the end, so in.at is at most the file's size and this range
    // may be empty. Keeping the bytes lets write_macro_file append them again.
    file->trailing.assign(bytes.begin() + static_cast<long>(in.at), bytes.end());
    return true;
}
