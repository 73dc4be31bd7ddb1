// Little-endian 16-, 32- and 64-bit fields in byte buffers: disk structures, show files, comment files.
#pragma once

#include <cstdint>

// Packs and unpacks unsigned integers byte by byte, low byte first, so neither the host's byte
// order nor the alignment of `p` matters.
inline uint16_t get_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t get_le32(const uint8_t* p) {
    // Widened before shifting: a byte of 80h or more, promoted to int, would reach the sign bit at
    // << 24.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline void put_le16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void put_le32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The high half is cast first because shifting a 32-bit value by 32 is undefined.
inline uint64_t get_le64(const uint8_t* p) { return get_le32(p) | static_cast<uint64_t>(get_le32(p + 4)) << 32; }

inline void put_le64(uint8_t* p, uint64_t v) {
    put_le32(p, static_cast<uint32_t>(v));
    put_le32(p + 4, static_cast<uint32_t>(v >> 32));
}
