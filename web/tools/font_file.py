#!/usr/bin/env python3
"""Makes the browser screen's font file from a Linux console font (PSF 1 or 2, gzipped or
not) of 8 x 16 glyphs with a Unicode table.

    font_file.py CONSOLE_FONT.psf.gz OUTPUT

The output is one record of 18 bytes for each character of the font's Unicode table in the
Basic Multilingual Plane: the code point (16 bits, little-endian) and the glyph's 16 rows,
the top row first, the leftmost pixel in the high bit. The player's screen takes from it the
glyphs of the 256 characters of code page 437."""

import gzip
import struct
import sys

PSF1_MAGIC = b"\x36\x04"
PSF2_MAGIC = b"\x72\xb5\x4a\x86"
PSF1_MODE512 = 0x01
PSF1_MODEHASTAB = 0x02
PSF1_SEPARATOR = 0xFFFF
PSF1_SEQUENCE = 0xFFFE
PSF2_HAS_UNICODE_TABLE = 0x01
PSF2_SEPARATOR = 0xFF
PSF2_SEQUENCE = 0xFE
WIDTH = 8
HEIGHT = 16


def fail(why):
    sys.exit("font_file.py: %s" % why)


def read_psf1(data):
    mode, height = data[2], data[3]
    count = 512 if mode & PSF1_MODE512 else 256
    if not mode & PSF1_MODEHASTAB:
        fail("the font has no Unicode table")
    glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
    points = []
    table = data[4 + count * height:]
    glyph, at, in_sequence = 0, 0, False
    while glyph < count and at + 2 <= len(table):
        (value,) = struct.unpack_from("<H", table, at)
        at += 2
        if value == PSF1_SEPARATOR:
            glyph, in_sequence = glyph + 1, False
        elif value == PSF1_SEQUENCE:
            in_sequence = True  # a combining sequence: not one character
        elif not in_sequence:
            points.append((value, glyph))
    return WIDTH, height, glyphs, points


def read_psf2(data):
    (_, _, header, flags, count, size, height, width) = struct.unpack_from("<8I", data, 0)
    if not flags & PSF2_HAS_UNICODE_TABLE:
        fail("the font has no Unicode table")
    glyphs = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
    points = []
    entries = data[header + count * size:].split(bytes([PSF2_SEPARATOR]))
    for glyph, entry in enumerate(entries[:count]):
        for point in entry.split(bytes([PSF2_SEQUENCE]))[0].decode("utf-8"):
            points.append((ord(point), glyph))
    return width, height, glyphs, points


def main():
    if len(sys.argv) != 3:
        fail("usage: font_file.py CONSOLE_FONT OUTPUT")
    try:
        with open(sys.argv[1], "rb") as f:
            data = f.read()
    except OSError as e:
        fail("cannot read the console font %s: %s (Debian's console-data has it)" % (sys.argv[1], e.strerror))
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    if data[:2] == PSF1_MAGIC:
        width, height, glyphs, points = read_psf1(data)
    elif data[:4] == PSF2_MAGIC:
        width, height, glyphs, points = read_psf2(data)
    else:
        fail("%s is no PSF console font" % sys.argv[1])
    if (width, height) != (WIDTH, HEIGHT):
        fail("the font's glyphs are %d x %d, not %d x %d" % (width, height, WIDTH, HEIGHT))
    out = bytearray()
    for point, glyph in points:
        if point < 0x10000 and len(glyphs[glyph]) == HEIGHT:
            out += struct.pack("<H", point) + glyphs[glyph]
    if not out:
        fail("the font maps no character")
    with open(sys.argv[2], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
