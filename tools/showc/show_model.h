// A show as the compiler and the dumper see it: every part of a show file,
// field by field, without the file's flag words (which only say whether a
// part is present).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using Record14 = std::array<uint8_t, 14>;
using Record16 = std::array<uint8_t, 16>;
using Bytes = std::vector<uint8_t>;

struct SlideModel {
    uint16_t number = 0;  // as stored (defaults to the slide's position)
    uint16_t flags = 0;   // bit 0 own actions, 1 seek A, 2 clear type-in, 3-12 timer, 13-15 authoring
    std::optional<Record16> authoring;
    std::optional<Bytes> characters;  // packed stream, a whole number of 14-byte cells
    std::optional<Bytes> attributes;
    std::vector<Record14> items;  // the SlideProperties first, when any
    std::vector<Record14> actions;
    bool has_items = false;
    bool has_actions = false;
};

struct AuthoringRecord {
    Record16 record{};
    std::optional<Bytes> chain10;
    std::optional<Bytes> chain12;
};

struct MacroModel {
    uint16_t state = 36;
    uint16_t length = 0;
    uint16_t position = 0;
    uint16_t last_cell = 0;
    std::optional<Record16> description;
    std::optional<Bytes> steps;  // pairs of (type, value), a whole number of cells
};

struct ShowModel {
    std::array<uint8_t, 6> signature{'T', 'y', 'p', 'e', ' ', 'D'};
    std::optional<uint16_t> slide_count;  // defaults to the number of slides
    std::optional<uint16_t> first_copy;   // defaults to the current slide number
    std::array<uint8_t, 100> settings{};
    std::array<uint8_t, 80> columns{};
    std::array<uint8_t, 25> rows{};
    std::array<uint8_t, 16> name{};
    std::array<uint8_t, 7> bytes7{};
    std::array<uint8_t, 81> typein{};
    std::vector<SlideModel> slides;
    bool has_global = false;
    std::vector<Record14> global_actions;
    std::optional<uint16_t> attribute_count;  // defaults to the number of named attributes
    std::vector<Record14> named_attributes;
    uint16_t flag_a = 0, flag_b = 0, flag_c = 0;
    std::optional<Bytes> chain_a, chain_b;
    std::vector<AuthoringRecord> c_records;
    uint16_t words[2] = {0, 0};
    MacroModel macros[10];
    Bytes trailing;  // bytes after the last part (ignored by the player)
};

ShowModel default_show();
