#!/usr/bin/env python3
"""Draws the program icon and the three status lamps as PNG (and the program
icon also as ICO) into resources/icons. Standard library only, so the images
can be redrawn anywhere: python3 resources/tools/make_icons.py"""

import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "icons")


def png_bytes(width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # no filter
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def ico_bytes(images):
    """images: list of (size, png bytes); PNG-compressed ICO entries."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return out + entries + blobs


def lamp(colour):
    """16 x 16: a 15 x 7 grey plate across the middle, darker right and bottom
    edge, with a 9 x 3 lamp bar in its middle; transparent elsewhere."""
    clear, light, dark = (0, 0, 0, 0), (192, 192, 192, 255), (128, 128, 128, 255)
    px = [[clear] * 16 for _ in range(16)]
    top, bottom, left, right = 4, 10, 0, 14
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            px[y][x] = dark if (x == right or y == bottom) else light
    for y in range(6, 9):
        for x in range(3, 12):
            px[y][x] = colour + (255,)
    return px


def main_icon(size):
    """A radio mast sending waves on a blue rounded square."""
    ss = 4  # supersampling for smooth edges
    n = size * ss
    blue, white, yellow = (31, 58, 147), (255, 255, 255), (255, 204, 0)

    def covered(x, y):
        # returns the colour of the sample point, or None (transparent)
        u, v = (x + 0.5) / n, (y + 0.5) / n  # 0..1
        r = 0.18  # corner radius of the background
        cx, cy = min(max(u, r), 1 - r), min(max(v, r), 1 - r)
        if (u - cx) ** 2 + (v - cy) ** 2 > r * r:
            return None
        mx = 0.5
        # mast: a slim triangle from the top point to a wider foot
        if 0.30 <= v <= 0.90:
            half = 0.025 + (v - 0.30) * 0.12
            if abs(u - mx) <= half and not (abs(u - mx) <= half - 0.05 and v > 0.42):
                return white
        if 0.62 <= v <= 0.66 and abs(u - mx) <= 0.08:
            return white  # cross strut
        # the emitting point and its waves
        d = math.hypot(u - mx, v - 0.28)
        if d <= 0.055:
            return yellow
        ang = math.degrees(math.atan2(v - 0.28, u - mx))
        side = abs(ang) < 50 or abs(ang) > 130
        for radius in (0.16, 0.27, 0.38):
            if side and abs(d - radius) <= 0.03:
                return yellow
        return blue

    px = []
    for y in range(size):
        row = []
        for x in range(size):
            acc, hits = [0, 0, 0], 0
            for sy in range(ss):
                for sx in range(ss):
                    c = covered(x * ss + sx, y * ss + sy)
                    if c is not None:
                        hits += 1
                        for i in range(3):
                            acc[i] += c[i]
            if hits == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(acc[i] // hits for i in range(3)) + (hits * 255 // (ss * ss),))
        px.append(row)
    return px


# 5 x 7 letters for the sort marks of the browser's column headers.
GLYPHS = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "Z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
}


def header_mark(top, bottom, arrow_down):
    """16 x 16, transparent where nothing is drawn (black in the classic
    bitmap): two letters stacked on the left, a grey arrow on the right."""
    clear = (0, 0, 0, 0)
    px = [[clear] * 16 for _ in range(16)]

    def letter(ch, colour, x0, y0):
        for dy, row in enumerate(GLYPHS[ch]):
            for dx, c in enumerate(row):
                if c == "#":
                    px[y0 + dy][x0 + dx] = colour + (255,)

    letter(top[0], top[1], 1, 0)
    letter(bottom[0], bottom[1], 1, 8)
    grey = (128, 128, 128, 255)
    for y in range(1, 15):
        px[y][11] = grey  # shaft
    tip = 14 if arrow_down else 1
    step = -1 if arrow_down else 1
    for i in range(1, 4):  # head
        y = tip + step * i
        px[y][11 - i] = grey
        px[y][11 + i] = grey
    return px


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, colour in (("led_att", (255, 255, 0)), ("led_err", (255, 0, 0)),
                         ("led_on", (0, 255, 0))):
        write(name + ".png", png_bytes(16, 16, lamp(colour)))
    blue, red = (0, 0, 255), (255, 0, 0)
    write("head_bl.png", png_bytes(16, 16, [[(0, 0, 0, 0)] * 16 for _ in range(16)]))
    write("sort_az.png", png_bytes(16, 16, header_mark(("A", blue), ("Z", red), True)))
    write("sort_za.png", png_bytes(16, 16, header_mark(("Z", red), ("A", blue), False)))
    sizes = (16, 32, 48)
    pngs = [(s, png_bytes(s, s, main_icon(s))) for s in sizes]
    write("mainicon.png", dict(pngs)[32])
    write("mainicon.ico", ico_bytes(pngs))


if __name__ == "__main__":
    main()
