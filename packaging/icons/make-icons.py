#!/usr/bin/env python3
"""Draws the Dravik icon (a packed crate with a ring on its front on a slate tile) and writes it
in the hicolor sizes as PNG plus the same drawing as SVG. Only the standard library is used, so
the icons can be redrawn anywhere; the results are committed beside this script.

    python3 packaging/icons/make-icons.py [OUTPUT_FOLDER]
"""
import math
import os
import struct
import sys
import zlib

SIZES = (16, 32, 48, 64, 128, 256)

# The drawing, on a 256-unit canvas. Colours are (r, g, b).
TILE = dict(x0=16, y0=16, x1=240, y1=240, r=44)
TILE_TOP, TILE_BOTTOM = (0x3a, 0x5f, 0x8c), (0x1c, 0x30, 0x4a)
LID = dict(x0=52, y0=70, x1=204, y1=106, r=8)
LID_COLOUR = (0xc8, 0x84, 0x1c)
BODY = dict(x0=62, y0=100, x1=194, y1=206, r=10)
BODY_COLOUR = (0xee, 0xab, 0x34)
RING = dict(cx=128, cy=153, r=29, width=11)
RING_COLOUR = (0x1c, 0x30, 0x4a)


def rounded_box(px, py, b):
    cx, cy = (b["x0"] + b["x1"]) / 2, (b["y0"] + b["y1"]) / 2
    hx, hy = (b["x1"] - b["x0"]) / 2 - b["r"], (b["y1"] - b["y0"]) / 2 - b["r"]
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - b["r"]


def ring(px, py, g):
    return abs(math.hypot(px - g["cx"], py - g["cy"]) - g["r"]) - g["width"] / 2


def render(size):
    scale = 256.0 / size
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            px, py = (x + 0.5) * scale, (y + 0.5) * scale

            def cover(d):  # signed distance in canvas units -> pixel coverage
                return min(1.0, max(0.0, 0.5 - d / scale))

            r = g = b = a = 0.0
            layers = []
            t = (py - TILE["y0"]) / (TILE["y1"] - TILE["y0"])
            t = min(1.0, max(0.0, t))
            tile = tuple(TILE_TOP[i] + (TILE_BOTTOM[i] - TILE_TOP[i]) * t for i in range(3))
            layers.append((tile, cover(rounded_box(px, py, TILE))))
            layers.append((BODY_COLOUR, cover(rounded_box(px, py, BODY))))
            layers.append((LID_COLOUR, cover(rounded_box(px, py, LID))))
            layers.append((RING_COLOUR, cover(ring(px, py, RING))))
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


def svg():
    def hexc(c):
        return "#%02x%02x%02x" % c

    def rect(b, fill):
        return ('<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="%s"/>'
                % (b["x0"], b["y0"], b["x1"] - b["x0"], b["y1"] - b["y0"], b["r"], fill))

    return "\n".join([
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
        '  <defs><linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">'
        '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient></defs>'
        % (hexc(TILE_TOP), hexc(TILE_BOTTOM)),
        "  " + rect(TILE, "url(#tile)"),
        "  " + rect(BODY, hexc(BODY_COLOUR)),
        "  " + rect(LID, hexc(LID_COLOUR)),
        '  <circle cx="%g" cy="%g" r="%g" fill="none" stroke="%s" stroke-width="%g"/>'
        % (RING["cx"], RING["cy"], RING["r"], hexc(RING_COLOUR), RING["width"]),
        "</svg>", ""])


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for size in SIZES:
        folder = os.path.join(out, "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        write_png(os.path.join(folder, "dravik.png"), size, render(size))
    folder = os.path.join(out, "hicolor", "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "dravik.svg"), "w") as f:
        f.write(svg())


if __name__ == "__main__":
    main()
