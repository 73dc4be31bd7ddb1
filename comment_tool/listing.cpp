// Listing lines in the style of the DOS directory listing, and the summary.
#include "listing.h"

#include <cstring>

#include "nq_run.h"
#include "shown_text.h"
#include "utillib/console.h"
#include "utillib/keyboard.h"

namespace {

// Leaves out unterminated, so the caller writes the '\0'. A length already at or past width adds
// nothing.
void pad_to(char* out, int* length, int width) {
    while (*length < width) out[(*length)++] = ' ';
}

// The date as m-dd-yy: month, day and year in width 2, every blank after
// the first character made '0'.
void append_date(TextBuilder& out, uint16_t date) {
    char text[9];
    TextBuilder date_out(text);
    number_text(date_out, static_cast<uint16_t>((date >> 5) & 0x0F), 2);
    date_out.append("-");
    number_text(date_out, static_cast<uint16_t>(date & 0x1F), 2);
    date_out.append("-");
    number_text(date_out, static_cast<uint16_t>((date >> 9) + 1980), 2);
    // The loop starts at 1 so that a one-digit month keeps its leading blank: " 3- 5-" becomes "
    // 3-05-".
    for (int i = 1; i < date_out.length(); ++i)
        if (text[i] == ' ') text[i] = '0';
    out.append(text);
}

// The time as " 1:05p": the padded time text without its blank and 'm'.
void append_time(TextBuilder& out, uint16_t time) {
    // A DOS time holds the hour in its top five bits and the minute in the next six; 68A0h gives
    // 13 and 5. The low five bits, the seconds, are dropped.
    const char* text = time_text(static_cast<uint16_t>(time >> 11), static_cast<uint16_t>((time >> 5) & 0x3F), 1);
    char shortened[7];
    // The first five characters are " 1:05"; index 5 is the blank skipped, and index 6 the 'a' or
    // 'p'.
    std::memcpy(shortened, text, 5);
    shortened[5] = text[6];
    shortened[6] = '\0';
    out.append(shortened);
}

// DOS 3.30's 36h counts 16 bits of clusters; where its answer is the most
// it can give (65,535 clusters, on a volume or a host directory larger than
// that), the extended call of later versions (7303h) has the real figures.
uint64_t free_bytes(char letter) {
    uint16_t sectors = 0, clusters = 0, bytes = 0, total = 0;
    if (letter < 'A' || letter > 'Z') return 0;
    uint8_t drive = static_cast<uint8_t>(letter - 'A' + 1);
    // A failed query counts as 0 bytes free, so the summary is still written.
    if (dos_free_space(drive, &sectors, &clusters, &bytes, &total) != DosError::ok) return 0;
    if (total == 0xFFFF) {
        uint32_t big_sectors = 0, big_bytes = 0, big_free = 0, big_total = 0;
        // When the extended call fails, control falls through to the 16-bit figures below.
        if (dos_extended_free_space(drive, &big_sectors, &big_bytes, &big_free, &big_total) == DosError::ok)
            return static_cast<uint64_t>(big_free) * big_sectors * big_bytes;
    }
    // The cast comes first so that the whole product is unsigned 32-bit: 20,000 clusters of 4
    // sectors of 512 bytes give 40,960,000.
    return static_cast<uint32_t>(clusters) * sectors * bytes;
}

}  // namespace

// "report.txt" becomes "report   txt": six characters, blanks up to 9, then the extension. Leading
// dots are copied first, because the loops after them take a '.' as the start of the extension.
void name_column_text(const char* shown_name, char (&out)[NAME_COLUMN_WIDTH + 1]) {
    int length = 0;
    const char* p = shown_name;
    while (*p == '.' && length < 2) out[length++] = *p++;
    int name_chars = 0;
    while (*p != '\0' && *p != '.' && name_chars < 8) {
        out[length++] = shown_char(*p++);
        ++name_chars;
    }
    while (*p != '\0' && *p != '.') ++p;
    // A name that ends in a bare '.' has no extension and is only padded.
    if (*p == '.' && p[1] != '\0') {
        pad_to(out, &length, 9);
        ++p;
        for (int ext_chars = 0; *p != '\0' && ext_chars < 3; ++ext_chars) out[length++] = shown_char(*p++);
    }
    pad_to(out, &length, NAME_COLUMN_WIDTH);
    out[length] = '\0';
}

void details_text(const FindData& entry, char (&out)[DETAILS_MAX + 1]) {
    TextBuilder details(out);
    details.append(" ");
    // The directory mark is ten characters wide, like the size field, so the dates stay in line.
    if (entry.attribute & DOS_ATTR_DIRECTORY)
        details.append("   <DIR>  ");
    else
        figure_text(details, entry.size, 10);
    details.append("  ");
    append_date(details, entry.date);
    details.append("  ");
    append_time(details, entry.time);
}

// Like list_details and list_comment, this writes no line end; the caller ends the line once its
// last piece is out.
void list_name(const char* shown_name) {
    char column[NAME_COLUMN_WIDTH + 1];
    name_column_text(shown_name, column);
    put_text(column);
}

void list_details(const FindData& entry) {
    char details[DETAILS_MAX + 1];
    details_text(entry, details);
    put_text(details);
}

void list_comment(const char* comment, int limit) {
    put_text("  ");
    put_shown_text(comment, limit);
}

void begin_directory_listing(NqRun& nq) { nq.heading_written = false; }

// Called just before an entry is written, so a directory with nothing to show gets no heading.
// Callers raise entry_count only afterwards, which keeps the empty line away from the first
// heading of the run.
void list_heading(NqRun& nq, const char* dir) {
    if (nq.heading_written || in_full_screen_editor(nq.settings)) return;
    nq.heading_written = true;
    if (nq.settings.entry_count != 0) put_line_end();
    put_text(" Directory of ");
    put_shown_text(dir, DOS_PATH_SIZE);
    put_line_end();
    count_output_line();
    put_line_end();
    count_output_line();
}

void write_summary(const RunSettings& settings) {
    if (in_full_screen_editor(settings)) {
        put_line_end();
        put_line_end();
        put_line_end();
    } else if (settings.entry_count != 0) {
        put_line_end();
    }
    // The longest listing summary, with a 20-digit figure and its commas, still fits in 64 bytes.
    char text[64];
    TextBuilder line(text);
    number_text(line, settings.entry_count, settings.entry_count < 1000 ? 3 : WIDTH_NO_FOR_ZERO);
    line.append(settings.listing ? " file" : " comment");
    // Zero takes the plural too; only a count of 1 goes without the "s".
    if (settings.entry_count != 1) line.append("s");
    if (settings.listing) {
        line.append(" found");
        figure_text(line, free_bytes(settings.drive_letter), 13);
        line.append(" bytes free");
    } else if (settings.edit_mode) {
        // Comments from the command line and from the editor both end here. The last branch is
        // left to /D, as nq_main writes no summary for /PACK.
        line.append(" added");
    } else {
        line.append(" deleted");
    }
    put_text(line.text());
    put_line_end();
    count_output_line();
}
