// Numbers and times as text: digits built from the lowest, commas before
// every fourth character, the field cut to its lowest digits or padded with
// blanks on the high side, then reversed into place.
#include "utillib/console.h"

namespace {

constexpr int16_t WIDTH_MAX = 20;
// 10 digits and 3 commas at most, or a field of WIDTH_MAX, and the zero.
constexpr int BUILD_SIZE = WIDTH_MAX + 1;

int16_t field_width(int16_t width) { return width < 0 || width > WIDTH_MAX ? 0 : width; }

// Builds the digits of `value` lowest first into `built`; gives their count.
int build_digits(char* built, uint32_t value, bool commas) {
    int count = 0;
    do {
        if (commas && count % 4 == 3) built[count++] = ',';
        built[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return count;
}

void pad_field(char* built, int* count, int16_t width) {
    while (*count < width) built[(*count)++] = ' ';
}

void append_built(TextBuilder& out, char* built, int count) {
    built[count] = '\0';
    reverse_text(built, static_cast<int16_t>(count));
    out.append(built);
}

char time_buffer[9];

}  // namespace

void number_text(TextBuilder& out, uint16_t value, int16_t width_code) {
    bool commas = width_code != NO_COMMAS;
    if (width_code >= WIDTH_NO_FOR_ZERO) {
        width_code = static_cast<int16_t>(width_code - WIDTH_NO_FOR_ZERO);
        if (value == 0) {
            out.append("no");
            return;
        }
    }
    int16_t width = field_width(width_code);
    char built[BUILD_SIZE];
    int count = build_digits(built, value, commas);
    if (width != 0 && count > width) count = width;
    pad_field(built, &count, width);
    append_built(out, built, count);
}

void long_number_text(TextBuilder& out, uint32_t value, int16_t width) {
    width = field_width(width);
    char built[BUILD_SIZE];
    int count = build_digits(built, value, true);
    if (width != 0 && count > width) {
        for (count = 0; count < width; ++count) built[count] = '*';
    }
    pad_field(built, &count, width);
    append_built(out, built, count);
}

void figure_text(TextBuilder& out, uint64_t value, int16_t width) {
    width = field_width(width);
    // 20 digits and 6 commas at most.
    char built[FIGURE_TEXT_MAX];
    int count = 0;
    do {
        if (count % 4 == 3) built[count++] = ',';
        built[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    bool touches = out.length() > 0 && out.last() != ' ';
    if (width != 0 && count >= width && touches) built[count++] = ' ';
    pad_field(built, &count, width);
    append_built(out, built, count);
}

const char* time_text(uint16_t hour, uint16_t minute, int padded) {
    if (hour > 23) hour = 0;
    if (minute > 59) minute = 0;
    const char* half = hour < 12 ? "am" : "pm";
    if (hour > 12) hour = static_cast<uint16_t>(hour - 12);
    if (hour == 0) hour = 12;

    TextBuilder out(time_buffer);
    number_text(out, hour, padded ? 2 : 0);
    out.append(":");
    number_text(out, static_cast<uint16_t>(minute + 100), 2);
    out.append(" ");
    out.append(half);
    if (padded) out.pad_to(8);
    return out.text();
}
