// The signatures the common file types begin with, and what reads as text.
#include "content_evidence.h"

#include <cstring>

namespace {

struct Signature {
    uint8_t offset;
    uint8_t length;
    const char* bytes;
    const char* form = nullptr;  // RIFF: the 4 bytes at offset 8 that name the form
};

// A type: the extensions that name it (3 bytes each, blank padded) and the
// signatures it may begin with (an empty list: a text type).
struct FileType {
    const char* extensions;  // a run of 3-byte extensions
    Signature signatures[3];
};

// clang-format off
const FileType FILE_TYPES[] = {
    {"JPGJPEJFIJIF", {{0, 3, "\xFF\xD8\xFF"}}},
    {"PNG", {{0, 8, "\x89PNG\r\n\x1A\n"}}},
    {"GIF", {{0, 6, "GIF87a"}, {0, 6, "GIF89a"}}},
    {"BMPDIB", {{0, 2, "BM"}}},
    // The raw photos of many cameras are TIFF files.
    {"TIFCR2NEFNRWARWDNGPEFSR2", {{0, 4, "II*\0"}, {0, 4, "MM\0*"}}},
    {"PDF", {{0, 5, "%PDF-"}}},
    {"ZIPJARAPKEPUODTODSODPXPIKMZCBZ", {{0, 4, "PK\3\4"}, {0, 4, "PK\5\6"}, {0, 4, "PK\7\x08"}}},
    // The short forms of .docx, .xlsx and .pptx are .DOC, .XLS and .PPT.
    {"DOCXLSPPTDOTXLTPOTMSG", {{0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"}, {0, 4, "PK\3\4"}}},
    {"RAR", {{0, 6, "Rar!\x1A\x07"}}},
    {"7Z ", {{0, 6, "7z\xBC\xAF\x27\x1C"}}},
    {"GZ TGZ", {{0, 2, "\x1F\x8B"}}},
    {"MP3", {{0, 3, "ID3"}}},
    {"WAV", {{0, 4, "RIFF", "WAVE"}}},
    {"AVI", {{0, 4, "RIFF", "AVI "}}},
    {"WEB", {{0, 4, "RIFF", "WEBP"}, {0, 4, "\x1A\x45\xDF\xA3"}}},
    {"MKV", {{0, 4, "\x1A\x45\xDF\xA3"}}},
    {"FLA", {{0, 4, "fLaC"}}},
    {"OGGOGAOGVOPU", {{0, 4, "OggS"}}},
    {"MP4M4AM4VMOV3GPHEIHIF", {{4, 4, "ftyp"}}},
    {"EXEDLL", {{0, 2, "MZ"}}},
    {"RTF", {{0, 5, "{\\rtf"}}},
    {"TXTCSVTSVHTMXMLLOGINIBATCFGC  H  CPPASMPASBASMD JS CSSSRTJSOSVG", {}},
};
// clang-format on

const FileType* type_of(const uint8_t extension[3]) {
    for (const FileType& type : FILE_TYPES)
        for (const char* e = type.extensions; *e != 0; e += 3)
            if (std::memcmp(e, extension, 3) == 0) return &type;
    return nullptr;
}

bool is_text_type(const FileType& type) { return type.signatures[0].bytes == nullptr; }

// An MP3 without a tag starts with a frame header: 11 bits of sync, then a
// version, a layer, a bit rate and a sample rate that are not reserved.
bool is_mp3_frame(const uint8_t* bytes, uint32_t length) {
    if (length < 3 || bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) return false;
    uint8_t version = (bytes[1] >> 3) & 3;
    uint8_t layer = (bytes[1] >> 1) & 3;
    uint8_t bit_rate = bytes[2] >> 4;
    uint8_t sample_rate = (bytes[2] >> 2) & 3;
    return version != 1 && layer != 0 && bit_rate != 0 && bit_rate != 15 && sample_rate != 3;
}

bool has_signature(const FileType& type, const uint8_t* bytes, uint32_t length) {
    for (const Signature& s : type.signatures) {
        if (s.bytes == nullptr) break;
        if (s.offset + s.length > length || std::memcmp(bytes + s.offset, s.bytes, s.length) != 0) continue;
        if (s.form == nullptr || (length >= 12 && std::memcmp(bytes + 8, s.form, 4) == 0)) return true;
    }
    return std::memcmp(type.extensions, "MP3", 3) == 0 && is_mp3_frame(bytes, length);
}

// Text: no 00h and no control character but tab, line feed, form feed,
// carriage return, escape and the end-of-file mark 1Ah.
bool reads_as_text(const uint8_t* bytes, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t c = bytes[i];
        if (c >= 0x20 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == 0x1A || c == 0x1B) continue;
        return false;
    }
    return true;
}

// Each byte equal to the one before it, and the first 0.
bool all_zero(const uint8_t* bytes, uint32_t length) {
    return length == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, length - 1) == 0);
}

// The marks files end with: the last bytes (JPEG, PNG, GIF), text within the
// last bytes (PDF), or bytes at a distance from the end (the ZIP family's
// end record, 22 bytes from the end when the archive has no comment).
enum EndRule { END_NONE, END_JPEG, END_PNG, END_GIF, END_PDF, END_ZIP };

EndRule end_rule(const uint8_t extension[3]) {
    const FileType* type = type_of(extension);
    if (type == nullptr || is_text_type(*type)) return END_NONE;
    const char* e = type->extensions;
    if (std::memcmp(e, "JPG", 3) == 0) return END_JPEG;
    if (std::memcmp(e, "PNG", 3) == 0) return END_PNG;
    if (std::memcmp(e, "GIF", 3) == 0) return END_GIF;
    if (std::memcmp(e, "PDF", 3) == 0) return END_PDF;
    if (std::memcmp(e, "ZIP", 3) == 0) return END_ZIP;
    return END_NONE;
}

bool ends_with(const uint8_t* tail, uint32_t length, const char* mark, uint32_t mark_length) {
    return length >= mark_length && std::memcmp(tail + length - mark_length, mark, mark_length) == 0;
}

}  // namespace

int type_has_end(const uint8_t extension[3]) { return end_rule(extension) != END_NONE ? 1 : 0; }

bool end_fits(const uint8_t extension[3], const uint8_t* tail, uint32_t length) {
    switch (end_rule(extension)) {
        case END_JPEG:
            return ends_with(tail, length, "\xFF\xD9", 2);
        case END_PNG:
            return ends_with(tail, length, "IEND\xAE\x42\x60\x82", 8);
        case END_GIF:
            return ends_with(tail, length, "\x3B", 1);
        case END_PDF:
            for (uint32_t i = 0; i + 5 <= length; ++i)
                if (std::memcmp(tail + i, "%%EOF", 5) == 0) return true;
            return false;
        case END_ZIP:
            return length >= 22 && std::memcmp(tail + length - 22, "PK\5\6", 4) == 0;
        case END_NONE:
            break;
    }
    return false;
}

uint8_t content_evidence(const uint8_t extension[3], const uint8_t* bytes, uint32_t length, uint32_t size) {
    if (size < length) length = size;
    if (length == 0 || all_zero(bytes, length)) return EVIDENCE_NONE;
    const FileType* type = type_of(extension);
    if (type == nullptr) return EVIDENCE_CONTENT;
    if (is_text_type(*type)) return reads_as_text(bytes, length) ? EVIDENCE_TEXT : EVIDENCE_NONE;
    return has_signature(*type, bytes, length) ? EVIDENCE_SIGNATURE : EVIDENCE_NONE;
}
