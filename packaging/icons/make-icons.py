#!/usr/bin/env python3
"""Draws the Dravik icon in the hicolor sizes as PNG: the program's emblem (its window icon),
a wooden crate with a D on its face, on the emblem's 32-unit canvas with its colours. Only
the standard library is used, so the icons can be redrawn anywhere; the results are
committed beside this script.

    python3 packaging/icons/make-icons.py [OUTPUT_FOLDER]
"""
import math
import os
import struct
import sys
import zlib

SIZES = (16, 32, 48, 64, 128, 256)
CANVAS = 32.0

CRATE = (3.0, 5.0, 29.0, 29.0)  # x0, y0, x1, y1
CRATE_RADIUS = 3.0
WOOD_TOP, WOOD_BOTTOM, WOOD_Y = (236, 188, 110), (176, 116, 48), (4.0, 30.0)
EDGE, EDGE_WIDTH = (96, 56, 16), 1.5
BOARD_LINES, BOARD_COLOUR, BOARD_WIDTH = (11.0, 23.0), (120, 72, 24), 1.0
LETTER = (16, 72, 128)
# The letter D: a box rounded on its right, with a smaller such box cut out of it.
D_OUTER = (12.0, 12.0, 20.5, 22.0, 4.5)  # x0, y0, x1, y1, radius of the right corners
D_INNER = (14.6, 14.3, 18.0, 19.7, 2.2)


def box(px, py, x0, y0, x1, y1, radius_left, radius_right):
    """Signed distance to a box whose left and right corners have their own radius."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    r = radius_right if px > cx else radius_left
    qx = abs(px - cx) - (x1 - x0) / 2 + r
    qy = abs(py - cy) - (y1 - y0) / 2 + r
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r


def letter_d(px, py):
    x0, y0, x1, y1, r = D_OUTER
    outer = box(px, py, x0, y0, x1, y1, 0.0, r)
    x0, y0, x1, y1, r = D_INNER
    inner = box(px, py, x0, y0, x1, y1, 0.0, r)
    return max(outer, -inner)


def mix(a, b, t):
    t = min(1.0, max(0.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def render(size):
    unit = size / CANVAS  # pixels per canvas unit
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            px, py = (x + 0.5) / unit, (y + 0.5) / unit

            def cover(d):  # signed distance in canvas units -> pixel coverage
                return min(1.0, max(0.0, 0.5 - d * unit))

            crate = box(px, py, *CRATE, CRATE_RADIUS, CRATE_RADIUS)
            layers = [
                (mix(WOOD_TOP, WOOD_BOTTOM, (py - WOOD_Y[0]) / (WOOD_Y[1] - WOOD_Y[0])), cover(crate)),
                (EDGE, cover(abs(crate) - EDGE_WIDTH / 2)),
            ]
            for line_y in BOARD_LINES:
                w = BOARD_WIDTH / 2
                layers.append((BOARD_COLOUR, cover(box(px, py, CRATE[0] - w, line_y - w, CRATE[2] + w, line_y + w, 0, 0))))
            layers.append((LETTER, cover(letter_d(px, py))))

            r = g = b = a = 0.0
            for colour, alpha in layers:  # "over", premultiplied
                r = colour[0] * alpha + r * (1 - alpha)
                g = colour[1] * alpha + g * (1 - alpha)
                b = colour[2] * alpha + b * (1 - alpha)
                a = alpha + a * (1 - alpha)
            if a > 0:
                row += bytes((round(r / a), round(g / a), round(b / a), round(a * 255)))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))
    return rows


def write_png(path, size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + row for row in rows)
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 9))
           + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for size in SIZES:
        folder = os.path.join(out, "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        write_png(os.path.join(folder, "dravik.png"), size, render(size))


if __name__ == "__main__":
    main()
