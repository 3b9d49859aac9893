"""Reads the artwork's SVG files the way the editor's SVG importer sizes them.

The importer ignores the viewBox when it fits a drawable: it takes the union of the bounds of
the shapes, and a path's bounds include its curve control points. The artwork uses only rect,
circle and path elements with absolute M/L/Q/C/Z data, without transforms or strokes, so the
bounds are easy to reproduce here.
"""

import re
import xml.etree.ElementTree as ET

SVG_NS = "{http://www.w3.org/2000/svg}"
_NUMBER = re.compile(r"-?\d+(?:\.\d+)?")


def parse(path_or_text):
    if path_or_text.lstrip().startswith("<"):
        return ET.fromstring(path_or_text)
    return ET.parse(path_or_text).getroot()


def shapes(root):
    """All drawable elements, in document order."""
    return [e for e in root.iter() if e.tag in (SVG_NS + "rect", SVG_NS + "circle", SVG_NS + "path")]


def element_bounds(e):
    """(x0, y0, x1, y1) of one shape."""
    tag = e.tag[len(SVG_NS) :]
    if tag == "rect":
        x, y = float(e.get("x", 0)), float(e.get("y", 0))
        return x, y, x + float(e.get("width")), y + float(e.get("height"))
    if tag == "circle":
        cx, cy, r = float(e.get("cx")), float(e.get("cy")), float(e.get("r"))
        return cx - r, cy - r, cx + r, cy + r
    d = e.get("d")
    if re.search(r"[a-zHVSTA]", d):
        raise ValueError("only absolute M/L/Q/C/Z path data is expected: " + d[:40])
    values = [float(v) for v in _NUMBER.findall(d)]
    xs, ys = values[0::2], values[1::2]
    return min(xs), min(ys), max(xs), max(ys)


def content_bounds(root):
    """(x, y, width, height) of the union of all shapes."""
    boxes = [element_bounds(e) for e in shapes(root)]
    x0 = min(b[0] for b in boxes)
    y0 = min(b[1] for b in boxes)
    x1 = max(b[2] for b in boxes)
    y1 = max(b[3] for b in boxes)
    return x0, y0, x1 - x0, y1 - y0


def view_box(root):
    return tuple(float(v) for v in root.get("viewBox").split())
