#!/usr/bin/python3
"""Writes the editor's window background (resources/background.png).

A 1600 x 960 RGB image, twice the 800 x 480 window: a light grey ground, a header band for the
logo and wordmark, and three light cards behind the columns of sections. The PNG is assembled by
hand with zlib (fixed filter and compression level), so the same script gives the same bytes.

Usage: make_background.py [output-directory]   (default: resources/ beside this script's folder)
"""

import os
import struct
import sys
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import face_layout as L  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCALE = 2
GROUND = (0xE8, 0xE8, 0xE8)
HEADER = (0xEE, 0xEE, 0xEE)
CARD = (0xF3, 0xF3, 0xF3)
CARD_EDGE = (0xD4, 0xD5, 0xD5)
HAIRLINE = (0xDC, 0xDD, 0xDD)
SUPERSAMPLE = 4

HEADER_HEIGHT = 96
CARD_PADDING = 9
CARD_RADIUS = 6


def union(*names):
    rects = [L.SLOTS[n] for n in names]
    x0 = min(r[0] for r in rects)
    y0 = min(r[1] for r in rects)
    x1 = max(r[0] + r[2] for r in rects)
    y1 = max(r[1] + r[3] for r in rects)
    return x0, y0, x1, y1


def cards():
    """Card rectangles (x0, y0, x1, y1) in window pixels, one per column, equal tops and bottoms."""
    columns = [union("correction", "lowcut", "input"), union("rotation", "orientation"), union("output_format", "output")]
    top = min(c[1] for c in columns) - CARD_PADDING
    bottom = max(c[3] for c in columns) + CARD_PADDING
    return [(c[0] - CARD_PADDING, top, c[2] + CARD_PADDING, bottom) for c in columns]


def rounded_rect_coverage(width, height, rect, radius):
    """Anti-aliased coverage (0..1) of a rounded rectangle given in window pixels."""
    n = SUPERSAMPLE
    offsets = (np.arange(n) + 0.5) / n
    xs = (np.arange(width)[:, None] + offsets[None, :]).reshape(-1) / SCALE
    ys = (np.arange(height)[:, None] + offsets[None, :]).reshape(-1) / SCALE
    x0, y0, x1, y1 = rect
    # Distance outside the inner rectangle that the corner arcs are centred on.
    dx = np.maximum(np.maximum(x0 + radius - xs, xs - (x1 - radius)), 0.0)
    dy = np.maximum(np.maximum(y0 + radius - ys, ys - (y1 - radius)), 0.0)
    inside_x = (xs >= x0) & (xs < x1)
    inside_y = (ys >= y0) & (ys < y1)
    inside = inside_y[:, None] & inside_x[None, :] & (dy[:, None] ** 2 + dx[None, :] ** 2 <= radius * radius)
    return inside.reshape(height, n, width, n).mean(axis=(1, 3))


def blend(image, coverage, colour):
    c = np.array(colour, dtype=np.float64)
    image += (c - image) * coverage[:, :, None]


def render():
    width, height = L.WINDOW_SIZE[0] * SCALE, L.WINDOW_SIZE[1] * SCALE
    image = np.empty((height, width, 3), dtype=np.float64)
    image[:, :] = GROUND
    image[: HEADER_HEIGHT * SCALE, :] = HEADER
    image[HEADER_HEIGHT * SCALE : HEADER_HEIGHT * SCALE + 1, :] = HAIRLINE
    for rect in cards():
        x0, y0, x1, y1 = rect
        blend(image, rounded_rect_coverage(width, height, rect, CARD_RADIUS), CARD_EDGE)
        inner = (x0 + 0.5, y0 + 0.5, x1 - 0.5, y1 - 0.5)
        blend(image, rounded_rect_coverage(width, height, inner, CARD_RADIUS - 0.5), CARD)
    # Hairlines between the stacked sections of the left and the middle column.
    for upper, lower in (("correction", "lowcut"), ("lowcut", "input"), ("rotation", "orientation")):
        a, b = L.SLOTS[upper], L.SLOTS[lower]
        y = (a[1] + a[3] + b[1]) / 2
        x0 = min(a[0], b[0])
        x1 = max(a[0] + a[2], b[0] + b[2])
        image[int(y * SCALE), int(x0 * SCALE) : int(x1 * SCALE)] = HAIRLINE
        if lower == "input":
            # The same rule in the right column, level with the left one, above the output meters.
            o = L.SLOTS["output"]
            image[int(y * SCALE), int(o[0] * SCALE) : int((o[0] + o[2]) * SCALE)] = HAIRLINE
    return np.clip(np.floor(image + 0.5), 0, 255).astype(np.uint8)


def png_bytes(pixels):
    height, width, _ = pixels.shape
    # Filter "Up" on every row but the first: the image is mostly flat vertically.
    raw = bytearray()
    previous = np.zeros((width * 3,), dtype=np.uint8)
    for row in range(height):
        line = pixels[row].reshape(-1)
        if row == 0:
            raw.append(0)
            raw += line.tobytes()
        else:
            raw.append(2)
            raw += (line - previous).astype(np.uint8).tobytes()
        previous = line

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")


def main(argv):
    out = argv[1] if len(argv) > 1 else os.path.join(ROOT, "resources")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "background.png"), "wb") as f:
        f.write(png_bytes(render()))


if __name__ == "__main__":
    main(sys.argv)
