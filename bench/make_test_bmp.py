#!/usr/bin/env python3
"""Writes the benchmark's test picture: a 24-bit BMP, magenta (the transparent
colour) around a disc of colour bands. Usage: make_test_bmp.py FILE WIDTH HEIGHT"""
import struct
import sys


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    row_bytes = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):  # BMP rows run bottom-up
        row = bytearray()
        for x in range(width):
            dx = (x + 0.5 - width / 2) / (width / 2)
            dy = (y + 0.5 - height / 2) / (height / 2)
            if dx * dx + dy * dy <= 0.81:
                row += bytes(((x * 5) & 255, 160, (y * 9) & 255))  # blue, green, red
            else:
                row += bytes((255, 0, 255))
        row += bytes(row_bytes - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as out:
        out.write(header + info + pixels)


if __name__ == "__main__":
    main()
