#!/usr/bin/env python3
"""Draws the program's icon (TavroUtility.ico): a blue rounded tile with a power symbol and a
row of eight channel lamps. Pure Python, no imaging library; writes 16, 24, 32, 48 and 256
pixel images with alpha. Run from anywhere: python3 resources/make_icon.py"""
import math
import os
import struct
import zlib

BLUE_TOP = (28, 86, 196)
BLUE_BOTTOM = (0, 49, 150)
WHITE = (255, 255, 255)
GREEN = (64, 220, 96)


def coverage(size, inside, samples=4):
    """Fraction of each pixel for which inside(x, y) holds (x, y in 0..1)."""
    cov = [[0.0] * size for _ in range(size)]
    for py in range(size):
        for px in range(size):
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    y = (py + (sy + 0.5) / samples) / size
                    hits += inside(x, y)
            cov[py][px] = hits / (samples * samples)
    return cov


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def power_symbol(cx, cy, radius, stroke):
    gap = math.radians(50)

    def inside(x, y):
        dx, dy = x - cx, y - cy
        d = math.hypot(dx, dy)
        ring = abs(d - radius) <= stroke / 2
        ang = math.atan2(dx, -dy)   # 0 straight up
        if ring and abs(ang) > gap:
            return True
        bar = abs(dx) <= stroke / 2 and cy - radius - stroke * 0.2 <= y <= cy - stroke * 0.1
        return bar
    return inside


def draw(size):
    px = [[(0, 0, 0, 0)] * size for _ in range(size)]

    def blend(cov, colour_at):
        for y in range(size):
            for x in range(size):
                a = cov[y][x]
                if a <= 0:
                    continue
                r, g, b = colour_at(x, y)
                br, bg, bb, ba = px[y][x]
                ba_f = ba / 255.0
                out_a = a + ba_f * (1 - a)
                if out_a <= 0:
                    continue
                mix = lambda c, bc: (c * a + bc * ba_f * (1 - a)) / out_a
                px[y][x] = (round(mix(r, br)), round(mix(g, bg)), round(mix(b, bb)), round(out_a * 255))

    samples = 4 if size >= 32 else 6
    tile = coverage(size, rounded_rect(0.03, 0.03, 0.97, 0.97, 0.18), samples)

    def gradient(x, y):
        t = y / max(size - 1, 1)
        return tuple(round(BLUE_TOP[i] * (1 - t) + BLUE_BOTTOM[i] * t) for i in range(3))

    blend(tile, gradient)
    blend(coverage(size, power_symbol(0.5, 0.42, 0.22, 0.085 if size >= 32 else 0.11), samples),
          lambda x, y: WHITE)
    # Eight channel lamps along the bottom edge.
    lamps = []
    for i in range(8):
        x0 = 0.14 + i * 0.0925
        lamps.append(rounded_rect(x0, 0.76, x0 + 0.06, 0.84, 0.012))
    blend(coverage(size, lambda x, y: any(l(x, y) for l in lamps), samples), lambda x, y: GREEN)
    return px


def png_bytes(px):
    size = len(px)
    raw = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *p) for p in row) for row in px)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def bmp_bytes(px):
    """A 32-bit icon image: BITMAPINFOHEADER (double height), BGRA rows bottom-up, AND mask."""
    size = len(px)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = b"".join(b"".join(struct.pack("BBBB", p[2], p[1], p[0], p[3]) for p in row) for row in reversed(px))
    mask_stride = ((size + 31) // 32) * 4
    mask = b""
    for row in reversed(px):
        line = bytearray(mask_stride)
        for x, p in enumerate(row):
            if p[3] == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(line)
    return header + rows + mask


def main():
    sizes = [16, 24, 32, 48, 256]
    images = []
    for s in sizes:
        px = draw(s)
        images.append(png_bytes(px) if s == 256 else bmp_bytes(px))
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "TavroUtility.ico")
    with open(path, "wb") as f:
        f.write(out)
    print(path, len(out), "bytes")


if __name__ == "__main__":
    main()
