#!/usr/bin/python3
"""Composes the editor's face from the resources, the way the editor places them, into one PNG.

Each drawable is fitted by the bounds of its content into its box, as the editor does; the parts
that the editor paints in code (meter strips, hold markers, the dial's pointer, the angle entry)
are added with sample values so that the picture shows a working window. Rendering uses
rsvg-convert (package librsvg2-bin); docs/artwork-mockup.png is its output at zoom 1.

Usage: render_mockup.py output.png [zoom]   (zoom 1 gives 800 x 480 pixels)
"""

import base64
import math
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import face_layout as L  # noqa: E402
import make_artwork  # noqa: E402
import svg_bounds  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RES = os.path.join(ROOT, "resources")

ET.register_namespace("", "http://www.w3.org/2000/svg")


def fitted(name, box, only_reduce=True, rotate=False):
    root = svg_bounds.parse(os.path.join(RES, name))
    bounds = svg_bounds.content_bounds(root)
    scale, dx, dy = L.fit(bounds, box, only_reduce)
    x, y = bounds[0] * scale + dx, bounds[1] * scale + dy
    w, h = bounds[2] * scale, bounds[3] * scale
    inner = "".join(ET.tostring(e, encoding="unicode") for e in root)
    nested = '<svg x="%f" y="%f" width="%f" height="%f" viewBox="%f %f %f %f" preserveAspectRatio="none">%s</svg>' % (
        x, y, w, h, bounds[0], bounds[1], bounds[2], bounds[3], inner)
    if rotate:
        return '<g transform="rotate(180 %f %f)">%s</g>' % (x + w / 2, y + h / 2, nested)
    return nested


def offset(slot, rect):
    return (slot[0] + rect[0], slot[1] + rect[1], rect[2], rect[3])


def meter_strips(slot, colours, peaks, levels, holds):
    out = []
    for ch in range(4):
        x = slot[0] + L.bar_x(ch)
        for db, colour in ((peaks[ch], "#C6C6C6"), (levels[ch], colours[ch])):
            top = L.bar_top_for_db(db)
            out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>'
                       % (x, slot[1] + top, L.BAR_WIDTH, L.BAR_BOTTOM - top, colour))
        marker_y = L.BAR_TOP + int(holds[ch] * -178 / 54)
        out.append('<rect x="%d" y="%d" width="%d" height="2" fill="#787878"/>' % (x, slot[1] + marker_y, L.BAR_WIDTH))
    return out


def compose():
    s = L.SLOTS
    parts = []
    with open(os.path.join(RES, "background.png"), "rb") as f:
        png = base64.b64encode(f.read()).decode("ascii")
    parts.append('<image width="800" height="480" preserveAspectRatio="none" href="data:image/png;base64,%s"/>' % png)
    parts.append(fitted("logo_mark.svg", s["logo"]))
    parts.append(fitted("wordmark.svg", s["wordmark"], only_reduce=False))

    parts.append(fitted("meter_input_background.svg", s["input"]))
    parts += meter_strips(s["input"], ("#DDCA4E", "#E54B25", "#5378BC", "#59BB60"),
                          (-7, -10, -19, -13), (-13, -17, -26, -19), (-5, -8, -16, -11))
    parts.append(fitted("meter_output_fuma_background.svg", s["output"]))
    parts += meter_strips(s["output"], ("#7C7C7C",) * 4, (-4, -15, -18, -24), (-10, -21, -24, -31), (-3, -13, -16, -22))

    for section, on, off, value in (("correction", "correction_on", "correction_off", 1), ("lowcut", "lowcut_on", "lowcut_off", 0)):
        parts.append(fitted(section + "_background.svg", s[section]))
        parts.append(fitted(on + ("_selected.svg" if value == 1 else "_unselected.svg"), offset(s[section], L.SWITCH_BUTTONS["on"])))
        parts.append(fitted(off + ("_selected.svg" if value == 0 else "_unselected.svg"), offset(s[section], L.SWITCH_BUTTONS["off"])))

    parts.append(fitted("output_format_background.svg", s["output_format"]))
    parts.append(fitted("fuma_selected.svg", offset(s["output_format"], L.FORMAT_BUTTONS["fuma"])))
    parts.append(fitted("ambix_unselected.svg", offset(s["output_format"], L.FORMAT_BUTTONS["ambix"])))

    o = s["orientation"]
    parts.append(fitted("orientation_background.svg", o))
    parts.append(fitted("upright_selected.svg", offset(o, L.ORIENTATION_BUTTONS["upright"])))
    parts.append(fitted("upright_unselected.svg", offset(o, L.ORIENTATION_BUTTONS["upside_down"]), rotate=True))
    parts.append(fitted("endfire_unselected.svg", offset(o, L.ORIENTATION_BUTTONS["endfire"])))

    r = s["rotation"]
    parts.append(fitted("rotation_background.svg", r))
    kx, ky, kw, _ = offset(r, L.KNOB_BOUNDS)
    parts.append('<circle cx="%f" cy="%f" r="%f" fill="#F3F3F3"/>' % (kx + kw / 2, ky + kw / 2, kw / 2))
    half = kw // 2
    angle = math.radians(30)
    x1, y1 = (half - 14.5) * math.sin(angle), -(half - 14.5) * math.cos(angle)
    x2, y2 = half * math.sin(angle), -half * math.cos(angle)
    parts.append('<line x1="%f" y1="%f" x2="%f" y2="%f" stroke="#676868" stroke-width="2"/>'
                 % (kx + half + x1, ky + half + y1, kx + half + x2, ky + half + y2))
    ex, ey, ew, eh = offset(r, L.ANGLE_ENTRY_BOUNDS)
    parts.append('<rect x="%d" y="%d" width="%d" height="%d" fill="#000000"/>' % (ex, ey, ew, eh))
    # The entry's text as outlines of the same typeface, so the picture needs no installed font.
    angle_text = make_artwork.Svg("0 0 800 480").text_d("30\u00b0", ex + ew - 3, ey + eh / 2 + 4, 11.7, align="right")
    parts.append('<path fill="#2294EF" d="%s"/>' % angle_text)
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="800" height="480" viewBox="0 0 800 480">\n'
            + "\n".join(parts) + "\n</svg>\n")


def main(argv):
    out = argv[1]
    zoom = argv[2] if len(argv) > 2 else "1"
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False, encoding="utf-8") as f:
        f.write(compose())
        name = f.name
    try:
        subprocess.run(["rsvg-convert", "-z", zoom, "-o", out, name], check=True)
    finally:
        os.unlink(name)


if __name__ == "__main__":
    main(sys.argv)
