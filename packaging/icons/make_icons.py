#!/usr/bin/env python3
"""Draws the program icon (a rounded blue square with a white N) as norvak.svg and as
PNG files in the hicolor sizes, next to this script. Needs nothing but Python."""
import os
import struct
import zlib

SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
HERE = os.path.dirname(os.path.abspath(__file__))
BLUE = (0x1E, 0x5A, 0xA8)

# Shapes in a 0..1 square: the rounded square, and the N as three quadrilaterals.
RADIUS = 0.2
N_PARTS = [
    [(0.26, 0.22), (0.38, 0.22), (0.38, 0.78), (0.26, 0.78)],
    [(0.62, 0.22), (0.74, 0.22), (0.74, 0.78), (0.62, 0.78)],
    [(0.26, 0.22), (0.38, 0.22), (0.74, 0.78), (0.62, 0.78)],
]


def in_rounded_square(x, y):
    m = 0.04
    if x < m or y < m or x > 1 - m or y > 1 - m:
        return False
    cx = min(max(x, m + RADIUS), 1 - m - RADIUS)
    cy = min(max(y, m + RADIUS), 1 - m - RADIUS)
    return (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS ** 2


def in_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def pixel(px, py, size, samples=4):
    square = letter = 0
    for sy in range(samples):
        for sx in range(samples):
            x = (px + (sx + 0.5) / samples) / size
            y = (py + (sy + 0.5) / samples) / size
            if in_rounded_square(x, y):
                square += 1
                if any(in_polygon(x, y, part) for part in N_PARTS):
                    letter += 1
    total = samples * samples
    if square == 0:
        return (0, 0, 0, 0)
    white = letter / square
    colour = tuple(round(c * (1 - white) + 255 * white) for c in BLUE)
    return colour + (round(255 * square / total),)


def png(size):
    rows = b""
    for py in range(size):
        rows += b"\0" + b"".join(bytes(pixel(px, py, size)) for px in range(size))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def svg():
    polys = "".join(
        '<polygon fill="#fff" points="%s"/>' %
        " ".join("%g,%g" % (x * 256, y * 256) for x, y in part) for part in N_PARTS)
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
            'viewBox="0 0 256 256"><rect x="10.24" y="10.24" width="235.52" height="235.52" '
            'rx="51.2" fill="#1e5aa8"/>%s</svg>\n' % polys)


if __name__ == "__main__":
    for size in SIZES:
        with open(os.path.join(HERE, "norvak-%d.png" % size), "wb") as out:
            out.write(png(size))
    with open(os.path.join(HERE, "norvak.svg"), "w") as out:
        out.write(svg())
