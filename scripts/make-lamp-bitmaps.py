#!/usr/bin/env python3
"""Writes the three lamp images of the settings page into resources/:

    lamp_bypass.bmp  (resource 301)  red-orange  RGB(229, 98, 62)
    lamp_on.bmp      (resource 302)  green       RGB(52, 165, 53)
    lamp_off.bmp     (resource 304)  grey        RGB(144, 144, 144)

Each is a 21 x 21 bottom-up BMP with an 8-bit palette: a bevelled square lamp with a dark
rim, a light upper-left bevel, a dark lower-right bevel, a small glint in the upper left and
a flat face of the lamp colour. The face, which holds the centre pixel (10, 10), is exactly
the lamp colour, so that the lamp state can be read back from the screen.

The same lamps are drawn at the sizes of larger display scales, so that the page shows them
sharp there: 32 x 32 (150 %), 42 x 42 (200 %) and 63 x 63 (300 %), as lamp_on_32.bmp and so
on (resources 311, 312, 314; 321, 322, 324; 331, 332, 334). A larger lamp is the 21-pixel
design with each of its pixels drawn as the square of pixels it covers at that size.

Deterministic: running it again writes byte-identical files.
    python3 scripts/make-lamp-bitmaps.py [output folder]
"""
import os
import struct
import sys

SIZE = 21

LAMPS = [
    ("lamp_bypass.bmp", (229, 98, 62)),
    ("lamp_on.bmp", (52, 165, 53)),
    ("lamp_off.bmp", (144, 144, 144)),
]


def mix(colour, other, amount):
    """colour moved `amount` (0..1) of the way towards `other`."""
    return tuple(int(round(c + (o - c) * amount)) for c, o in zip(colour, other))


# The sizes drawn besides the design's own, with their file name's ending.
LARGER_SIZES = (32, 42, 63)


def lamp_pixels(face):
    """Rows top to bottom of palette indices, and the palette (list of RGB)."""
    white, black = (255, 255, 255), (0, 0, 0)
    palette = [
        face,                       # 0: flat face
        mix(face, black, 0.55),     # 1: rim
        mix(face, white, 0.55),     # 2: outer upper-left bevel
        mix(face, white, 0.30),     # 3: inner upper-left bevel
        mix(face, black, 0.40),     # 4: outer lower-right bevel
        mix(face, black, 0.20),     # 5: inner lower-right bevel
        mix(face, white, 0.80),     # 6: glint
    ]
    last = SIZE - 1
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            if x == 0 or y == 0 or x == last or y == last:
                index = 1
            elif x == 1 or y == 1:
                # The upper-left bevel wins on the upper row and the left column, except where
                # they meet the lower-right bevel at the two far corners.
                index = 4 if (x == last - 1 or y == last - 1) else 2
            elif x == last - 1 or y == last - 1:
                index = 4
            elif x == 2 or y == 2:
                index = 5 if (x == last - 2 or y == last - 2) else 3
            elif x == last - 2 or y == last - 2:
                index = 5
            elif (x, y) in ((4, 4), (5, 4), (4, 5)):
                index = 6
            else:
                index = 0
            row.append(index)
        rows.append(row)
    return rows, palette


def scaled_rows(rows, size):
    """The design's rows drawn at size x size: each pixel takes the design pixel it lies on."""
    return [[rows[y * SIZE // size][x * SIZE // size] for x in range(size)] for y in range(size)]


def bmp_bytes(rows, palette):
    size = len(rows)
    stride = (size + 3) & ~3
    colours = 256
    pixels = bytearray()
    for row in reversed(rows):          # a BMP is stored bottom-up
        pixels += bytes(row) + bytes(stride - size)
    table = bytearray()
    for i in range(colours):
        r, g, b = palette[i] if i < len(palette) else (0, 0, 0)
        table += bytes((b, g, r, 0))
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 8, 0, len(pixels),
                       2835, 2835, colours, 0)
    return header + info + bytes(table) + bytes(pixels)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources")
    for name, face in LAMPS:
        rows, palette = lamp_pixels(face)
        assert rows[SIZE // 2][SIZE // 2] == 0 and palette[0] == face
        with open(os.path.join(out, name), "wb") as f:
            f.write(bmp_bytes(rows, palette))
        for size in LARGER_SIZES:
            larger = scaled_rows(rows, size)
            assert larger[size // 2][size // 2] == 0
            with open(os.path.join(out, name.replace(".bmp", "_%d.bmp" % size)), "wb") as f:
                f.write(bmp_bytes(larger, palette))


if __name__ == "__main__":
    main()
