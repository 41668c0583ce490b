#!/usr/bin/env python3
"""Writes the demo tree's picture, tree/GFX/ISLAND.BMP: a 64 x 48 island in a sea, drawn
pixel by pixel as a 24-bit BMP, so the demo archive holds a real picture of the project's own."""
import math
import os
import struct

W, H = 64, 48


def colour(x, y):
    cx, cy = 30, 24
    d = math.hypot((x - cx) / 1.3, y - cy) + 3 * math.sin(x / 5.0) * math.cos(y / 4.0)
    if d < 9:
        return (40, 140, 40)      # forest
    if d < 13:
        return (90, 180, 70)      # grass
    if d < 15:
        return (230, 214, 150)    # beach
    shade = 150 + int(40 * math.sin((x + y) / 6.0))
    return (30, 90, shade)        # sea


def main():
    row_size = (W * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(H - 1, -1, -1):
        row = bytearray()
        for x in range(W):
            r, g, b = colour(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        pixels += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tree", "GFX", "ISLAND.BMP")
    with open(out, "wb") as f:
        f.write(header + info + pixels)


if __name__ == "__main__":
    main()
