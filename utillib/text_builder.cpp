// The bounded appender: every write checked against the capacity.
#include "utillib/text_builder.h"

#include <limits>

TextBuilder::TextBuilder(std::span<char> buffer)
    : buffer_(buffer.data()), capacity_(buffer.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())
                                            ? std::numeric_limits<int>::max()
                                            : static_cast<int>(buffer.size())) {
    // Makes the text empty from the start; a buffer of size zero is left untouched.
    if (capacity_ > 0) buffer_[0] = '\0';
}

void TextBuilder::append(const char* text) {
    while (*text != '\0') {
        // One place stays kept for the zero: a capacity of 4 takes three characters, and the
        // fourth sets cut_.
        if (length_ + 1 >= capacity_) {
            cut_ = true;
            return;
        }
        buffer_[length_++] = *text++;
        buffer_[length_] = '\0';
    }
}

void TextBuilder::append(char c) {
    const char piece[2] = {c, '\0'};
    append(piece);
}

// In a full buffer length_ stops growing, so cut_ is what ends the loop.
void TextBuilder::pad_to(int column) {
    while (length_ < column && !cut_) append(' ');
}
