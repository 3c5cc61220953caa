#!/usr/bin/env python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""Draws the Korvane logo into Resources/logo.png.

The mark is a "K" in the warm accent with three echo arcs in the cool accent
fading out to its right, on a transparent 1200 x 800 canvas. Only the standard
library is used: shapes are signed distance fields, anti-aliased by their
distance at each pixel centre, and the PNG is written with zlib and struct.

Usage: make-logo.py [output.png]
"""

import math
import struct
import sys
import zlib
from pathlib import Path

WIDTH, HEIGHT = 1200, 800

ACCENT_WARM = (0xE8, 0xA6, 0x87)
ACCENT_COOL = (0x8F, 0xC6, 0xE8)


class Canvas:
    """Straight-alpha RGBA floats, composited with the "over" operator."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.rgb = [[0.0, 0.0, 0.0] for _ in range(width * height)]
        self.alpha = [0.0] * (width * height)

    def paint(self, shape, colour, opacity=1.0):
        x0, y0, x1, y1 = shape.bounds()
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.width, int(math.ceil(x1)) + 1), min(self.height, int(math.ceil(y1)) + 1)
        for y in range(y0, y1):
            for x in range(x0, x1):
                coverage = min(1.0, max(0.0, 0.5 - shape.distance(x + 0.5, y + 0.5)))
                if coverage > 0.0:
                    self._blend(y * self.width + x, colour, coverage * opacity)

    def _blend(self, index, colour, source_alpha):
        dest_alpha = self.alpha[index]
        out_alpha = source_alpha + dest_alpha * (1.0 - source_alpha)
        dest = self.rgb[index]
        for c in range(3):
            dest[c] = (colour[c] * source_alpha + dest[c] * dest_alpha * (1.0 - source_alpha)) / out_alpha
        self.alpha[index] = out_alpha

    def rgba_rows(self):
        for y in range(self.height):
            row = bytearray([0])  # filter type: none
            for x in range(self.width):
                index = y * self.width + x
                alpha = self.alpha[index]
                if alpha <= 0.0:
                    row += b"\0\0\0\0"
                else:
                    row += bytes(round(v) for v in self.rgb[index]) + bytes([round(alpha * 255.0)])
            yield bytes(row)


class Capsule:
    """A stroke with round ends from a to b, half_width either side of it."""

    def __init__(self, a, b, half_width):
        self.a, self.b, self.half_width = a, b, half_width

    def bounds(self):
        (ax, ay), (bx, by), w = self.a, self.b, self.half_width
        return min(ax, bx) - w, min(ay, by) - w, max(ax, bx) + w, max(ay, by) + w

    def distance(self, px, py):
        (ax, ay), (bx, by) = self.a, self.b
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(px - (ax + t * dx), py - (ay + t * dy)) - self.half_width


class Arc:
    """A round-capped arc around centre, opening to the right, +-half_angle."""

    def __init__(self, centre, radius, half_angle, half_width):
        self.centre, self.radius, self.half_angle, self.half_width = centre, radius, half_angle, half_width
        cx, cy = centre
        self.ends = [(cx + radius * math.cos(a), cy + radius * math.sin(a)) for a in (-half_angle, half_angle)]

    def bounds(self):
        cx, cy = self.centre
        w = self.half_width
        top, bottom = self.ends
        return top[0] - w, top[1] - w, cx + self.radius + w, bottom[1] + w

    def distance(self, px, py):
        cx, cy = self.centre
        if abs(math.atan2(py - cy, px - cx)) <= self.half_angle:
            return abs(math.hypot(px - cx, py - cy) - self.radius) - self.half_width
        return min(math.hypot(px - ex, py - ey) for ex, ey in self.ends) - self.half_width


def draw_logo():
    canvas = Canvas(WIDTH, HEIGHT)
    stem_x, mid_y = 300.0, 400.0

    # Echoes first, so the letter sits on top of anything they might touch.
    for radius, half_angle_deg, half_width, opacity in ((450, 36, 20, 1.0), (560, 33, 17, 0.7), (670, 30, 14, 0.45)):
        canvas.paint(Arc((stem_x, mid_y), radius, math.radians(half_angle_deg), half_width), ACCENT_COOL, opacity)

    canvas.paint(Capsule((stem_x, 190.0), (stem_x, 610.0), 42.0), ACCENT_WARM)
    canvas.paint(Capsule((stem_x + 50.0, mid_y), (stem_x + 270.0, 190.0), 40.0), ACCENT_WARM)
    canvas.paint(Capsule((stem_x + 50.0, mid_y), (stem_x + 270.0, 610.0), 40.0), ACCENT_WARM)
    return canvas


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(canvas, path):
    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)  # 8-bit RGBA
    pixels = zlib.compress(b"".join(canvas.rgba_rows()), 9)
    png = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", pixels) + png_chunk(b"IEND", b"")
    Path(path).write_bytes(png)


if __name__ == "__main__":
    default_output = Path(__file__).resolve().parent.parent / "Resources" / "logo.png"
    write_png(draw_logo(), sys.argv[1] if len(sys.argv) > 1 else default_output)
