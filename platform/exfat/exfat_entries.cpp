/*
 * Converts exFAT entry sets between their raw bytes and ExfatSet, along with their names and time
 * stamps. Reading checks the structure and checksum before it hands out any field. Building a new
 * set and patching an existing one share the same field writers and compute the checksum last,
 * over the finished bytes. Patching leaves the name alone, so a changed name needs a newly built
 * set. The functions keep no state and do no disk access; callers pass in the entries and write
 * them back themselves.
 */
#include "exfat/exfat_entries.h"

#include <cstring>
#include <ctime>

#include "drives/dos_time.h"
#include "platform/cp437.h"
#include "platform/little_endian.h"

namespace {

// Days from 1970-01-01 of a civil date.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the year's end. For 1980-01-01 the year is 1979, the day of the year 306 and
    // the result 3652.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The offset byte's quarter hours (a 7-bit signed number).
int quarter_hours(uint8_t utc) {
    // The low seven bits are two's complement: 84h gives 4 (one hour ahead of UTC), FCh gives 124
    // - 128 = -4 (one hour behind).
    int q = utc & 0x7F;
    return q >= 64 ? q - 128 : q;
}

void put_file_fields(uint8_t* e, const ExfatSet& set) {
    put_le16(e + EXFAT_FILE_ATTRIBUTES_AT, set.attributes);
    put_le32(e + EXFAT_FILE_CREATED_AT, set.created);
    put_le32(e + EXFAT_FILE_MODIFIED_AT, set.modified);
    put_le32(e + EXFAT_FILE_ACCESSED_AT, set.accessed);
    e[EXFAT_FILE_CREATED_10MS_AT] = set.created_10ms;
    e[EXFAT_FILE_MODIFIED_10MS_AT] = set.modified_10ms;
    e[EXFAT_FILE_CREATED_UTC_AT] = set.created_utc;
    e[EXFAT_FILE_MODIFIED_UTC_AT] = set.modified_utc;
    e[EXFAT_FILE_ACCESSED_UTC_AT] = set.accessed_utc;
}

void put_stream_fields(uint8_t* e, const ExfatSet& set) {
    e[EXFAT_STREAM_FLAGS_AT] = set.flags;
    put_le64(e + EXFAT_STREAM_VALID_LENGTH_AT, set.valid_length);
    put_le32(e + EXFAT_STREAM_FIRST_CLUSTER_AT, set.first_cluster);
    put_le64(e + EXFAT_STREAM_DATA_LENGTH_AT, set.data_length);
}

}  // namespace

// Fields are gathered in a local set and copied out at the end, so the caller's set is unchanged
// on any failure.
bool exfat_parse_set(const uint8_t* e, size_t count, ExfatSet* set) {
    // The count is tested first, which keeps the reads of the second entry inside the buffer. The
    // count byte excludes the file entry, so a set of 3 entries stores 2.
    if (count < 3 || e[0] != EXFAT_ENTRY_FILE || static_cast<size_t>(e[EXFAT_SET_COUNT_AT]) + 1 != count ||
        e[EXFAT_ENTRY_BYTES] != EXFAT_ENTRY_STREAM) {
        return false;
    }
    if (get_le16(e + EXFAT_SET_CHECKSUM_AT) != exfat_set_checksum(e, count)) {
        return false;
    }
    const uint8_t* s = e + EXFAT_ENTRY_BYTES;
    uint32_t name_length = s[EXFAT_STREAM_NAME_LENGTH_AT];
    // Bounds the loop below: the name must fit the entries present. With 15 units to a name entry,
    // 31 units need 2 + 3 = 5 entries; a set may hold more than its name needs.
    if (name_length == 0 || exfat_set_entries(name_length) > count) {
        return false;
    }
    ExfatSet out;
    out.count = static_cast<uint8_t>(count);
    out.attributes = get_le16(e + EXFAT_FILE_ATTRIBUTES_AT);
    out.created = get_le32(e + EXFAT_FILE_CREATED_AT);
    out.modified = get_le32(e + EXFAT_FILE_MODIFIED_AT);
    out.accessed = get_le32(e + EXFAT_FILE_ACCESSED_AT);
    out.created_10ms = e[EXFAT_FILE_CREATED_10MS_AT];
    out.modified_10ms = e[EXFAT_FILE_MODIFIED_10MS_AT];
    out.created_utc = e[EXFAT_FILE_CREATED_UTC_AT];
    out.modified_utc = e[EXFAT_FILE_MODIFIED_UTC_AT];
    out.accessed_utc = e[EXFAT_FILE_ACCESSED_UTC_AT];
    out.flags = s[EXFAT_STREAM_FLAGS_AT];
    out.valid_length = get_le64(s + EXFAT_STREAM_VALID_LENGTH_AT);
    out.first_cluster = get_le32(s + EXFAT_STREAM_FIRST_CLUSTER_AT);
    out.data_length = get_le64(s + EXFAT_STREAM_DATA_LENGTH_AT);
    for (uint32_t i = 0; i < name_length; i++) {
        // Unit 17 lies in entry 2 + 17 / 15 = 3, at place 2 of that entry.
        const uint8_t* n = e + (2 + i / EXFAT_NAME_UNITS) * EXFAT_ENTRY_BYTES;
        if (n[0] != EXFAT_ENTRY_NAME) {
            return false;
        }
        out.name.push_back(static_cast<char16_t>(get_le16(n + EXFAT_NAME_UNITS_AT + (i % EXFAT_NAME_UNITS) * 2)));
    }
    *set = out;
    return true;
}

std::vector<uint8_t> exfat_build_set(const ExfatSet& set, const std::u16string& upper) {
    uint32_t count = exfat_set_entries(set.name.size());
    // Zero-filled, so units after the end of the name and fields not set below are zero.
    std::vector<uint8_t> e(static_cast<size_t>(count) * EXFAT_ENTRY_BYTES, 0);
    e[0] = EXFAT_ENTRY_FILE;
    e[EXFAT_SET_COUNT_AT] = static_cast<uint8_t>(count - 1);
    put_file_fields(e.data(), set);
    uint8_t* s = e.data() + EXFAT_ENTRY_BYTES;
    s[0] = EXFAT_ENTRY_STREAM;
    s[EXFAT_STREAM_NAME_LENGTH_AT] = static_cast<uint8_t>(set.name.size());
    // The hash is taken over the up-cased name, so names that differ only in case get the same
    // hash, while the name itself keeps its case.
    put_le16(s + EXFAT_STREAM_NAME_HASH_AT, exfat_name_hash(upper.data(), upper.size()));
    put_stream_fields(s, set);
    for (size_t i = 0; i < set.name.size(); i++) {
        uint8_t* n = e.data() + (2 + i / EXFAT_NAME_UNITS) * EXFAT_ENTRY_BYTES;
        n[0] = EXFAT_ENTRY_NAME;
        put_le16(n + EXFAT_NAME_UNITS_AT + (i % EXFAT_NAME_UNITS) * 2, set.name[i]);
    }
    // Must stay the last write: the checksum covers the bytes set above.
    put_le16(e.data() + EXFAT_SET_CHECKSUM_AT, exfat_set_checksum(e.data(), count));
    return e;
}

// Takes nothing from the name or count in `set`; name length and hash also stay as read, so they
// go on matching the untouched name entries.
void exfat_patch_set(uint8_t* e, size_t count, const ExfatSet& set) {
    put_file_fields(e, set);
    put_stream_fields(e + EXFAT_ENTRY_BYTES, set);
    put_le16(e + EXFAT_SET_CHECKSUM_AT, exfat_set_checksum(e, count));
}

std::string exfat_name_utf8(const std::u16string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); i++) {
        uint32_t c = name[i];
        // Joins a high surrogate with the low one after it: D83Dh DE00h becomes 1F600h, four bytes
        // of UTF-8. A lone surrogate falls through to the three-byte form.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            i++;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string exfat_name_from_dos(const std::string& dos) {
    std::u16string out;
    for (unsigned char c : dos) {
        out.push_back(static_cast<char16_t>(c < 0x80 ? c : cp437_glyph(c)));
    }
    return out;
}

void exfat_stamp_to_dos(uint32_t stamp, uint8_t utc, uint16_t* time, uint16_t* date) {
    *time = static_cast<uint16_t>(stamp & 0xFFFF);
    *date = static_cast<uint16_t>(stamp >> 16);
    // Time and date are already stored, so this return and the one for a bad date both give the
    // raw stamp.
    if ((utc & 0x80) == 0) {
        return;  // local time of wherever it was written: shown as it stands
    }
    // The stamp's own zone to the host's.
    unsigned year = 1980 + (*date >> 9);
    unsigned month = (*date >> 5) & 15;
    unsigned day = *date & 31;
    // A zero or damaged date cannot be turned into a day count, so it is passed on unconverted.
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        return;
    }
    int64_t seconds =
        days_from_civil(year, month, day) * 86400 + (*time >> 11) * 3600 + ((*time >> 5) & 63) * 60 + (*time & 31) * 2;
    // The offset is how far the stamp runs ahead of UTC, so it is taken away: 12:00 with offset
    // byte 84h becomes 11:00 UTC.
    seconds -= static_cast<int64_t>(quarter_hours(utc)) * 900;
    dos_time_from_unix(static_cast<time_t>(seconds), time, date);
}

// The stamp keeps the local time as given. The offset is the one in force at that moment, not now,
// so daylight saving is accounted for. If no local time can be found, the offset byte is 0, which
// marks it as not valid.
void exfat_stamp_from_dos(uint16_t time, uint16_t date, uint32_t* stamp, uint8_t* utc) {
    *stamp = static_cast<uint32_t>(date) << 16 | time;
    time_t t = dos_time_to_unix(time, date);
    struct tm local {};
    if (localtime_r(&t, &local) == nullptr) {
        *utc = 0;
        return;
    }
    // Seconds east of UTC to quarter hours: -3600 gives -4, which is 7Ch in seven bits and FCh
    // with the valid bit.
    long quarters = local.tm_gmtoff / 900;
    *utc = static_cast<uint8_t>(0x80 | (quarters & 0x7F));
}
