#!/usr/bin/env python3
"""Draws the game's icon (a ball over a road of tiles) as a PNG: make-icon.py SIZE OUT."""
import struct
import sys
import zlib


def icon(n):
    bg, tile, edge, ball = (16, 16, 24), (64, 200, 255), (30, 110, 170), (255, 210, 60)
    rows = []
    for y in range(n):
        row = bytearray()
        for x in range(n):
            u, v = x / n, y / n
            c = bg
            # Three tiles stepping up the road, each a rounded bar.
            for i, (tx, ty) in enumerate(((0.22, 0.78), (0.5, 0.58), (0.78, 0.38))):
                dx, dy = abs(u - tx), abs(v - ty)
                if dx < 0.16 and dy < 0.045:
                    c = edge if dy > 0.03 else tile
            bx, by, r = u - 0.5, v - 0.36, 0.13
            if bx * bx + by * by < r * r:
                shade = 1 - 0.5 * max(0.0, (bx + by) / (2 * r))
                c = tuple(int(k * shade) for k in ball)
            row += bytes(c)
        rows.append(b"\0" + bytes(row))
    raw = zlib.compress(b"".join(rows), 9)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", raw) + chunk(b"IEND", b""))


if __name__ == "__main__":
    with open(sys.argv[2], "wb") as f:
        f.write(icon(int(sys.argv[1])))
