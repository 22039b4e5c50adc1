#!/usr/bin/env python3
"""Draws the sample picture: an arrow, a ring and a corner mark on the see-through
magenta, lopsided on purpose so that its turning and its transparency both show.
Writes a 24-bit bottom-up BMP with the standard library only."""
import struct
import sys

WIDTH, HEIGHT = 256, 128
MAGENTA = (255, 0, 255)


def colour_at(x, y):
    cx, cy = x + 0.5, y + 0.5
    # Corner mark, top left: tells up from down and left from right.
    if 8 <= cx < 40 and 8 <= cy < 40:
        return (230, 40, 40)
    # Ring near the tail.
    d2 = (cx - 64) ** 2 + (cy - 76) ** 2
    if 18 ** 2 <= d2 < 30 ** 2:
        return (250, 200, 30)
    # Arrow shaft and head, pointing right.
    if 96 <= cx < 190 and 60 <= cy < 92:
        return (30, 90, 220)
    if 190 <= cx < 248 and abs(cy - 76) < (248 - cx) * 0.75:
        return (30, 180, 90)
    return MAGENTA


def bmp_bytes():
    row_size = (WIDTH * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(HEIGHT - 1, -1, -1):
        row = bytearray()
        for x in range(WIDTH):
            r, g, b = colour_at(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        pixels += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "brelvo.bmp"
    with open(out, "wb") as f:
        f.write(bmp_bytes())
