// Where the fields lie in the records of a show, as they stand in its cells.
// Every record is 14 data bytes and a 2-byte link; words are little-endian.
#pragma once

#include <cstdint>

// SlideRecord: one per slide.
enum : int {
    SLIDE_AUTHORING = 0,   // flag, then the authoring record's handle
    SLIDE_NUMBER = 2,      // 1-based, used as stored
    SLIDE_CHARACTERS = 4,  // packed character plane
    SLIDE_ATTRIBUTES = 6,  // packed attribute plane
    SLIDE_ITEMS = 8,       // item list: SlideProperties, then SlideItems
    SLIDE_FLAGS = 10,
    SLIDE_ACTIONS = 12,  // own action list
    SLIDE_LINK = 14,
};

// Slide flags.
enum : uint16_t {
    SLIDE_HAS_ACTIONS = 0x0001,
    SLIDE_SEEK_DRIVE_A = 0x0002,
    SLIDE_CLEAR_TYPEIN = 0x0004,
};
inline uint16_t slide_timer(uint16_t flags) { return (flags >> 3) & 0x3FF; }

// SlideProperties: the first record of an item list.
enum : int {
    PROPERTIES_CURSOR = 0,    // word: show the cursor
    PROPERTIES_STANDARD = 2,  // byte: the display's standard cursor shape
    PROPERTIES_SHAPE = 3,     // byte: first scan line high, last low
    PROPERTIES_ROW = 4,
    PROPERTIES_COLUMN = 5,
};

// SlideItem.
enum : int {
    ITEM_KIND = 0,    // word: 0, 1 nothing; 2 own screen; 3 type-in; 4 placeholder; 5+ slide_ref
    ITEM_ROW = 2,     // signed byte
    ITEM_COLUMN = 3,  // signed byte
};

// ActionRecord.
enum : int {
    ACTION_TARGET = 0,   // word
    ACTION_TRIGGER = 3,  // trigger kind 1-17
    ACTION_KEY = 4,
    ACTION_TONE = 5,
    ACTION_NOTE = 6,
    ACTION_CODE = 7,
    ACTION_TIMER = 8,
    ACTION_CHAIN = 9,
};

// ShowSettings: 100 bytes.
enum : int {
    SETTINGS_BYTES = 100,
    SETTINGS_CURRENT = 0,
    SETTINGS_IDLE = 44,
    SETTINGS_DRAW_ITEMS = 46,
    SETTINGS_FILL_CHAR = 48,
    SETTINGS_FILL_ATTRIBUTE = 50,
    SETTINGS_FOOTER_ATTRIBUTE = 56,
    SETTINGS_BOX_ATTRIBUTE = 58,
    SETTINGS_TYPEIN_LENGTH = 88,
};

// A slide reference of 5 or more names the slide at position value - 6.
constexpr uint16_t SLIDE_REF_BASE = 6;
