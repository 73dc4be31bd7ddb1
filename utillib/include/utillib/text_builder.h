// A bounded appender: text built into a buffer whose size it knows.
//
// A TextBuilder holds a caller's buffer and its capacity, starts it empty
// and keeps it zero-terminated after every append.  A piece that does not
// fit is cut at the last byte before the terminating zero and the builder
// remembers it (cut()); nothing is ever written past the buffer.  A buffer
// of no bytes holds nothing and every non-empty append to it is cut.  It
// does not own the buffer, allocate or format numbers (console.h does that
// through it).
#pragma once

#include <cstddef>
#include <span>

class TextBuilder {
public:
    explicit TextBuilder(std::span<char> buffer);
    template <std::size_t N> explicit TextBuilder(char (&buffer)[N]) : TextBuilder(std::span<char>(buffer, N)) {}

    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;

    void append(const char* text);  // as much of `text` as fits
    void append(char c);
    void pad_to(int column);  // blanks until the text is `column` long

    const char* text() const { return capacity_ == 0 ? "" : buffer_; }
    int length() const { return length_; }
    int capacity() const { return capacity_; }  // the buffer's bytes, the zero included
    char last() const { return length_ == 0 ? '\0' : buffer_[length_ - 1]; }
    bool cut() const { return cut_; }

private:
    char* buffer_;
    int capacity_;
    int length_ = 0;
    bool cut_ = false;
};
