#!/usr/bin/env python3
"""Draws the 14 x 14 flag of every shipped language file and writes it into the file's
FlagData line (a whole 24-bit BMP file as hexadecimal digits).

Run it from anywhere after changing a drawing: python3 data/langs/make_flags.py
Only the FlagData line of each file is rewritten; every other byte stays as it is.
"""

import pathlib
import struct

SIZE = 14

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
RED = (206, 17, 38)
BLUE = (0, 56, 147)
NAVY = (1, 33, 105)
GOLD = (255, 206, 0)
CZ_BLUE = (17, 69, 126)
CZ_RED = (215, 20, 26)
SK_BLUE = (11, 78, 162)
SK_RED = (238, 28, 37)


def union_flag():
    """A simplified union flag: blue field, white diagonals, white and red cross (the thin red
    diagonals do not survive at this size)."""
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            colour = NAVY
            on_diagonal = abs(x - y) <= 1 or abs(x + y - (SIZE - 1)) <= 1
            if on_diagonal:
                colour = WHITE
            if 5 <= x <= 8 or 5 <= y <= 8:
                colour = WHITE
            if 6 <= x <= 7 or 6 <= y <= 7:
                colour = RED
            row.append(colour)
        rows.append(row)
    return rows


def slovak_flag():
    """White, blue and red bands with the shield: a white double cross on a red field above
    blue hills, with a white border."""
    rows = []
    for y in range(SIZE):
        band = WHITE if y < 5 else SK_BLUE if y < 9 else SK_RED
        rows.append([band] * SIZE)
    # shield: columns 2..8, rows 3..11, rounded bottom
    for y in range(3, 12):
        for x in range(2, 9):
            if y == 11 and x not in (4, 5, 6):
                continue
            if y == 10 and x in (2, 8):
                continue
            rows[y][x] = WHITE
    for y in range(4, 11):
        for x in range(3, 8):
            if y == 10 and x not in (4, 5, 6):
                continue
            rows[y][x] = SK_RED
    # double cross: a stem with two arms
    for y in range(4, 9):
        rows[y][5] = WHITE
    for x in range(4, 7):
        rows[5][x] = WHITE
    for x in range(3, 8):
        rows[7][x] = WHITE
    # hills
    for x in range(4, 7):
        rows[9][x] = SK_BLUE
    for x in range(3, 8):
        rows[10][x] = SK_BLUE if rows[10][x] == SK_RED else rows[10][x]
    return rows


def czech_flag():
    """White over red, a blue wedge from the hoist to the middle."""
    rows = []
    half = SIZE // 2
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            depth = y if y < half else SIZE - 1 - y  # 0 at the edges, 6 in the middle
            if x <= depth:
                row.append(CZ_BLUE)
            else:
                row.append(WHITE if y < half else CZ_RED)
        rows.append(row)
    return rows


def german_flag():
    """Black, red and gold bands."""
    rows = []
    for y in range(SIZE):
        rows.append([(BLACK if y < 5 else RED if y < 9 else GOLD)] * SIZE)
    return rows


def bmp(rows):
    """A 24-bit BMP file of the rows (top row first)."""
    height = len(rows)
    width = len(rows[0])
    stride = (width * 3 + 3) // 4 * 4
    pixels = bytearray()
    for row in reversed(rows):  # BMP rows run bottom-up
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += bytes(stride - len(line))
        pixels += line
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    offset = 14 + len(info)
    header = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return header + info + bytes(pixels)


FLAGS = {
    "english.jazyk": union_flag,
    "slovak.jazyk": slovak_flag,
    "czech.jazyk": czech_flag,
    "german.jazyk": german_flag,
}


def main():
    here = pathlib.Path(__file__).resolve().parent
    for name, draw in FLAGS.items():
        path = here / name
        if not path.exists():
            continue
        hex_text = bmp(draw()).hex().upper().encode("ascii")
        data = path.read_bytes()
        lines = data.split(b"\n")
        for i, line in enumerate(lines):
            if line.startswith(b"FlagData;"):
                ending = b"\r" if line.endswith(b"\r") else b""
                lines[i] = b"FlagData;" + hex_text + b";" + ending
                break
        else:
            raise SystemExit(f"{name}: no FlagData line")
        path.write_bytes(b"\n".join(lines))
        print(f"{name}: flag of {len(hex_text) // 2} bytes")


if __name__ == "__main__":
    main()
