// The run packing of screen planes, as show files hold them:
// runs of three or more equal bytes as 00h count value (count at most 255),
// a single 00h as 00h 00h, any other byte as itself, and 00h 01h at the end.
#pragma once

#include <cstdint>
#include <vector>

// The 2000 plane bytes packed, padded with zero bytes to whole 14-byte cells.
std::vector<uint8_t> pack_plane(const uint8_t plane[2000]);
// Decodes a stream into 2000 plane bytes (0 where nothing is written).
void unpack_stream(const std::vector<uint8_t>& stream, uint8_t plane[2000]);
