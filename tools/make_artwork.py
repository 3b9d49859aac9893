#!/usr/bin/python3
"""Writes the editor's vector artwork (resources/*.svg).

Every piece of lettering is the outline of the embedded typeface (resources/Manrope-Regular.ttf),
so the artwork holds no text elements. Coordinates are written with three decimals and nothing
depends on time or environment: running the script twice gives identical files.

The editor fits each drawable by the bounds of its content, not by its viewBox: centred, aspect
kept, scaled down only (the wordmark may also grow). Each section background therefore covers its
content area with one panel rectangle, and everything in it is drawn in section pixels and mapped
through the inverse of that fit, so scale lines, the dial ring and the labels land on the pixels
the editor's code draws at.

Usage: make_artwork.py [output-directory]   (default: resources/ beside this script's folder)
"""

import math
import os
import sys

from fontTools.pens.basePen import BasePen
from fontTools.pens.boundsPen import ControlBoundsPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import face_layout as L  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FONT_PATH = os.path.join(ROOT, "resources", "Manrope-Regular.ttf")

# Palette; the editor's drawing code uses the same values.
BLUE = "#428FCD"
LIGHT_BLUE = "#B4DDF6"
DARK = "#676868"
LIGHT = "#E7E7E7"
PANEL = "#F3F3F3"
INK = "#020202"
LOGO_INK = "#010101"
CHANNEL_COLOURS = ("#DDCA4E", "#E54B25", "#5378BC", "#59BB60")

MINUS = "\u2212"
DEGREE = "\u00b0"

# Type sizes in section pixels (em height).
CAPTION_SIZE = 11.0
CAPTION_BASELINE = 12.5
LABEL_SIZE = 9.5
SCALE_SIZE = 7.5
BUTTON_TEXT_SIZE = 9.5


def fmt(v):
    s = "%.3f" % v
    s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


class Typeface:
    """Glyph outlines, advances and pair kerning of one TrueType font."""

    def __init__(self, path):
        self.font = TTFont(path)
        self.glyphs = self.font.getGlyphSet()
        self.cmap = self.font.getBestCmap()
        self.upem = self.font["head"].unitsPerEm
        self.advances = self.font["hmtx"].metrics
        self.cap_height = self.font["OS/2"].sCapHeight
        self.pair_tables = self._pair_tables()

    def _pair_tables(self):
        gpos = self.font["GPOS"].table
        lookups = set()
        for record in gpos.FeatureList.FeatureRecord:
            if record.FeatureTag == "kern":
                lookups.update(record.Feature.LookupListIndex)
        tables = []
        for index in sorted(lookups):
            lookup = gpos.LookupList.Lookup[index]
            subtables = []
            for sub in lookup.SubTable:
                if lookup.LookupType == 9:
                    sub = sub.ExtSubTable
                if getattr(sub, "LookupType", 2) == 2:
                    subtables.append(sub)
            tables.append(subtables)
        return tables

    @staticmethod
    def _x_advance(value):
        return getattr(value, "XAdvance", 0) or 0 if value is not None else 0

    def kerning(self, left, right):
        total = 0
        for subtables in self.pair_tables:
            for sub in subtables:
                if left not in sub.Coverage.glyphs:
                    continue
                if sub.Format == 1:
                    pairs = sub.PairSet[sub.Coverage.glyphs.index(left)].PairValueRecord
                    match = [p for p in pairs if p.SecondGlyph == right]
                    if not match:
                        continue
                    total += self._x_advance(match[0].Value1)
                else:
                    c1 = sub.ClassDef1.classDefs.get(left, 0)
                    c2 = sub.ClassDef2.classDefs.get(right, 0)
                    total += self._x_advance(sub.Class1Record[c1].Class2Record[c2].Value1)
                break  # the first subtable that covers the pair decides for this lookup
        return total

    def layout(self, text, tracking=0.0):
        """Glyph names with their pen positions in font units, and the advance of the line."""
        names = [self.cmap[ord(ch)] for ch in text]
        placed = []
        x = 0.0
        for i, name in enumerate(names):
            placed.append((name, x))
            x += self.advances[name][0]
            if i + 1 < len(names):
                x += self.kerning(name, names[i + 1]) + tracking * self.upem
        return placed, x


class _SvgPathPen(BasePen):
    """Records an outline as absolute M/L/Q/C/Z path data through a point mapping."""

    def __init__(self, glyph_set, mapping):
        super().__init__(glyph_set)
        self.mapping = mapping
        self.parts = []

    def _pt(self, p):
        u, v = self.mapping(p)
        return fmt(u) + " " + fmt(v)

    def _moveTo(self, p):
        self.parts.append("M" + self._pt(p))

    def _lineTo(self, p):
        self.parts.append("L" + self._pt(p))

    def _qCurveToOne(self, p1, p2):
        self.parts.append("Q" + self._pt(p1) + " " + self._pt(p2))

    def _curveToOne(self, p1, p2, p3):
        self.parts.append("C" + self._pt(p1) + " " + self._pt(p2) + " " + self._pt(p3))

    def _closePath(self):
        self.parts.append("Z")


FACE = None


def face():
    global FACE
    if FACE is None:
        FACE = Typeface(FONT_PATH)
    return FACE


class Svg:
    """One SVG document drawn in box pixels.

    view_box is written verbatim. content is the rectangle (SVG units) that the drawing covers;
    box is the pixel size the editor fits it into. Drawing calls take box pixels and are mapped
    through the inverse of the editor's fit, so a point drawn at (x, y) appears at (x, y) in the
    editor. Without a box the drawing calls take SVG units directly.
    """

    def __init__(self, view_box, content=None, box=None, only_reduce=True):
        self.view_box = view_box
        vb = tuple(float(v) for v in view_box.split())
        self.content = content if content is not None else vb
        if box is None:
            self.scale, self.dx, self.dy = 1.0, 0.0, 0.0
        else:
            self.scale, self.dx, self.dy = L.fit(self.content, (0, 0) + tuple(box), only_reduce)
        self.elements = []

    def content_bottom(self):
        """Bottom edge of the content in box pixels; drawing below it would change the fit."""
        return (self.content[1] + self.content[3]) * self.scale + self.dy

    def u(self, x, y):
        return (x - self.dx) / self.scale, (y - self.dy) / self.scale

    def length(self, d):
        return d / self.scale

    @staticmethod
    def _paint(fill, opacity, ident, evenodd=False):
        attrs = ""
        if ident:
            attrs += ' id="%s"' % ident
        attrs += ' fill="%s"' % fill
        if opacity is not None:
            attrs += ' fill-opacity="%s"' % fmt(opacity)
        if evenodd:
            attrs += ' fill-rule="evenodd"'
        return attrs

    def fill_content(self, fill, opacity=None):
        """A rectangle over the whole content area; it sets the bounds the editor fits."""
        x, y, w, h = self.content
        self.elements.append(
            '<rect x="%s" y="%s" width="%s" height="%s"%s/>' % (fmt(x), fmt(y), fmt(w), fmt(h), self._paint(fill, opacity, None))
        )

    def rect(self, x, y, w, h, fill, radius=0.0, opacity=None, ident=None):
        ux, uy = self.u(x, y)
        rx = ' rx="%s"' % fmt(self.length(radius)) if radius else ""
        self.elements.append(
            '<rect x="%s" y="%s" width="%s" height="%s"%s%s/>'
            % (fmt(ux), fmt(uy), fmt(self.length(w)), fmt(self.length(h)), rx, self._paint(fill, opacity, ident))
        )

    def circle(self, cx, cy, r, fill, opacity=None, ident=None):
        ux, uy = self.u(cx, cy)
        self.elements.append(
            '<circle cx="%s" cy="%s" r="%s"%s/>' % (fmt(ux), fmt(uy), fmt(self.length(r)), self._paint(fill, opacity, ident))
        )

    def path(self, d, fill, evenodd=False, opacity=None, ident=None):
        self.elements.append('<path%s d="%s"/>' % (self._paint(fill, opacity, ident, evenodd), d))

    def polygon_d(self, points):
        """Path data of a closed polygon given in box pixels."""
        return "M" + "L".join("%s %s" % tuple(fmt(c) for c in self.u(x, y)) for x, y in points) + "Z"

    def circle_d(self, cx, cy, r):
        """Path data of a circle given in box pixels, as four cubic arcs."""
        k = 0.5523 * r
        pts = [(cx + r, cy), (cx + r, cy + k), (cx + k, cy + r), (cx, cy + r), (cx - k, cy + r), (cx - r, cy + k),
               (cx - r, cy), (cx - r, cy - k), (cx - k, cy - r), (cx, cy - r), (cx + k, cy - r), (cx + r, cy - k), (cx + r, cy)]
        p = ["%s %s" % tuple(fmt(c) for c in self.u(x, y)) for x, y in pts]
        return "M" + p[0] + "".join("C%s %s %s" % tuple(p[i : i + 3]) for i in (1, 4, 7, 10)) + "Z"

    def text_d(self, text, x, baseline, size, align="centre", tracking=0.0):
        """Path data of a line of text; x is the left edge, centre or right edge of its ink."""
        tf = face()
        placed, _ = tf.layout(text, tracking)
        k = size / tf.upem
        bounds = ControlBoundsPen(tf.glyphs)
        for name, pen_x in placed:
            tf.glyphs[name].draw(TransformPen(bounds, (1, 0, 0, 1, pen_x, 0)))
        x_min, _, x_max, _ = bounds.bounds
        ink = (x_max - x_min) * k
        left = {"left": x, "centre": x - ink / 2, "right": x - ink}[align] - x_min * k
        pen = _SvgPathPen(tf.glyphs, lambda p: self.u(left + p[0] * k, baseline - p[1] * k))
        for name, pen_x in placed:
            tf.glyphs[name].draw(TransformPen(pen, (1, 0, 0, 1, pen_x, 0)))
        return "".join(pen.parts)

    def text(self, text, x, baseline, size, fill, align="centre", tracking=0.0, opacity=None, ident=None):
        self.path(self.text_d(text, x, baseline, size, align, tracking), fill, opacity=opacity, ident=ident)

    def document(self):
        w, h = self.view_box.split()[2:]
        head = (
            '<?xml version="1.0" encoding="UTF-8"?>\n'
            "<!-- Generated by tools/make_artwork.py; edit the script, not this file. -->\n"
            '<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="%s" height="%s" viewBox="%s">\n'
            % (w, h, self.view_box)
        )
        return head + "".join(e + "\n" for e in self.elements) + "</svg>\n"


def cap_centre_baseline(centre_y, size):
    """Baseline that centres capitals and figures of the given size on centre_y."""
    return centre_y + face().cap_height * size / face().upem / 2


# ---------------------------------------------------------------------------------------------
# Section backgrounds


def caption(svg, text, cx):
    svg.text(text, cx, CAPTION_BASELINE, CAPTION_SIZE, DARK)


def switch_section(view_box, title):
    """Capsule-correction and low-cut sections: caption over an on/off pair of buttons."""
    svg = Svg(view_box, box=(162, 35))
    svg.fill_content(PANEL)
    on = L.SWITCH_BUTTONS["on"]
    off = L.SWITCH_BUTTONS["off"]
    caption(svg, title, (on[0] + off[0] + off[2]) / 2)
    # The track joins the two buttons into one control; the buttons cover it but for the gap.
    height = min(on[3], svg.content_bottom() - on[1])
    svg.rect(on[0], on[1], off[0] + off[2] - on[0], height, DARK, radius=3, opacity=0.1)
    return svg


def output_format_section():
    # The 612 x 792 viewBox is kept; the content is a 4:1 band in its middle, which the editor
    # fits into the 140 x 35 section.
    band = (26, 326, 560, 140)
    svg = Svg("0 0 612 792", content=band, box=(140, 35))
    svg.fill_content(PANEL)
    fuma = L.FORMAT_BUTTONS["fuma"]
    right = AMBIX_BOX_X + AMBIX_PILL_LEFT + 45
    caption(svg, "Output Format", (fuma[0] + right) / 2)
    svg.rect(fuma[0], fuma[1], right - fuma[0], fuma[3], DARK, radius=3, opacity=0.1)
    return svg


def orientation_section():
    svg = Svg("0 0 430 148.624", box=(215, 74))
    svg.fill_content(PANEL)
    caption(svg, "Microphone Position", 215 / 2)
    names = {"upright": "Upright", "upside_down": "Upside Down", "endfire": "Endfire"}
    for key, (x, y, w, h) in L.ORIENTATION_BUTTONS.items():
        svg.text(names[key], x + w / 2, 70.0, LABEL_SIZE, DARK)
    return svg


def meter_section(view_box, height, title, labels, colours, sublabels=None):
    svg = Svg(view_box, box=(169, height))
    svg.fill_content(PANEL)
    centre = L.bar_x(0) + (L.bar_x(3) + L.BAR_WIDTH - L.bar_x(0)) / 2
    caption(svg, title, centre)
    for ch in range(4):
        svg.rect(L.bar_x(ch), L.BAR_TOP, L.BAR_WIDTH, L.BAR_HEIGHT, DARK, opacity=0.1)
    rule_left = L.bar_x(0) - 5
    rule_right = L.bar_x(3) + L.BAR_WIDTH + 5
    for db in L.SCALE_DB:
        # A scale rule covers the top pixel row of a strip standing at that level.
        top = L.bar_top_for_db(db)
        strong = db in (0, -54)
        svg.rect(rule_left, top, rule_right - rule_left, 1, DARK, opacity=0.55 if strong else 0.3, ident="scale%d" % db)
        text = "0" if db == 0 else MINUS + str(-db)
        svg.text(text, rule_left - 2.5, cap_centre_baseline(top + 0.5, SCALE_SIZE), SCALE_SIZE, DARK, align="right")
    svg.text("dB", rule_right + 2.5, cap_centre_baseline(L.BAR_TOP + 0.5, SCALE_SIZE), SCALE_SIZE, DARK, align="left")
    label_baseline = L.BAR_BOTTOM + 14
    for ch in range(4):
        cx = L.bar_x(ch) + L.BAR_WIDTH / 2
        svg.text(labels[ch], cx, label_baseline, CAPTION_SIZE, colours[ch])
        if sublabels:
            svg.text(sublabels[ch], cx, label_baseline + 12, SCALE_SIZE, DARK)
    return svg


def rotation_section():
    svg = Svg("0 0 431.513 494.604", box=(215, 247))
    svg.fill_content(PANEL)
    ex, ey, ew, eh = L.ANGLE_ENTRY_BOUNDS
    caption(svg, "Rotation", ex + ew / 2)
    cx, cy = L.KNOB_CENTRE
    ring = L.KNOB_RADIUS + 6.5
    for k in range(72):
        a = math.radians(5 * k)
        major = k % 9 == 0
        svg.circle(cx + ring * math.sin(a), cy - ring * math.cos(a), 1.6 if major else 0.9, DARK, ident="dot%d" % k)
    # Angle labels outside the ring: above and below centred, at the sides aligned to the ring.
    gap = 6.0
    top = cy - ring - gap - face().cap_height * LABEL_SIZE / face().upem / 2
    bottom = cy + ring + gap + face().cap_height * LABEL_SIZE / face().upem / 2
    svg.text("0" + DEGREE, cx, cap_centre_baseline(top, LABEL_SIZE), LABEL_SIZE, DARK)
    svg.text("180" + DEGREE, cx, cap_centre_baseline(bottom, LABEL_SIZE), LABEL_SIZE, DARK)
    side = cap_centre_baseline(cy, LABEL_SIZE)
    svg.text("90" + DEGREE, cx + ring + gap, side, LABEL_SIZE, DARK, align="left")
    svg.text(MINUS + "90" + DEGREE, cx - ring - gap, side, LABEL_SIZE, DARK, align="right")
    return svg


# ---------------------------------------------------------------------------------------------
# Buttons

AMBIX_BOX_X = L.FORMAT_BUTTONS["ambix"][0]
# The ambiX pill stands 21 pixels right of the FuMa pill, like the on/off pairs, and not in the
# middle of its wide box: a transparent spacer makes the content as wide as the box, so that the
# editor's fit leaves the pill where it is drawn.
AMBIX_PILL_LEFT = L.FORMAT_BUTTONS["fuma"][2] + 21 - AMBIX_BOX_X


def button_colours(selected):
    return (BLUE, LIGHT_BLUE) if selected else (LIGHT, DARK)


def text_button(view_box, label, selected, content=None):
    svg = Svg(view_box, content=content, box=(45, 17))
    background, foreground = button_colours(selected)
    svg.rect(0, 0, 45, 17, background, radius=3)
    svg.text(label, 22.5, cap_centre_baseline(8.5, BUTTON_TEXT_SIZE), BUTTON_TEXT_SIZE, foreground)
    return svg


def ambix_button(selected):
    # 78 x 17 box drawn at 7 units per pixel in the middle of the 612 x 792 viewBox.
    content = ((612 - 78 * 7) / 2, (792 - 17 * 7) / 2, 78 * 7, 17 * 7)
    svg = Svg("0 0 612 792", content=content, box=(78, 17))
    svg.fill_content(PANEL, opacity=0)
    background, foreground = button_colours(selected)
    x = AMBIX_PILL_LEFT
    svg.rect(x, 0, 45, 17, background, radius=3)
    svg.text("ambiX", x + 22.5, cap_centre_baseline(8.5, BUTTON_TEXT_SIZE), BUTTON_TEXT_SIZE, foreground)
    return svg


def turning(points, clockwise):
    """The polygon with its points in the given turning sense (on screen, y pointing down)."""
    area = sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]))
    return points if (area > 0) == clockwise else points[::-1]


def microphone_d(svg, horizontal):
    """Pictogram of the microphone on its stand, in a 45 x 40 button; upright or lying (endfire).

    The upright one is turned by half a turn in the editor for the upside-down mounting, which
    makes its stand a ceiling hanger. Filled with the non-zero rule: solid parts turn clockwise,
    the grille slits the other way, so they cut through the head.
    """
    # The microphone along its axis: the foot of the body at the origin, the head towards -y.
    body = [(-1.8, 0), (1.8, 0), (1.8, -10.5), (-1.8, -10.5)]
    collar = [(-1.8, -10.5), (1.8, -10.5), (3.2, -13.8), (-3.2, -13.8)]
    head_centre, head_radius = (0.0, -19.0), 6.0
    slits = []
    for y in (-20.6, -17.4):
        half = math.sqrt(head_radius**2 - (y - head_centre[1]) ** 2) - 1.4
        slits.append([(-half, y - 0.45), (-half, y + 0.45), (half, y + 0.45), (half, y - 0.45)])

    base_y = 34.5
    if horizontal:
        # Lying, the head pointing ahead (to the right); the stand holds the middle of the body,
        # and the whole figure is centred in the button.
        foot = (11.4, 15.0)
        place = lambda p: (foot[0] - p[1], foot[1] + p[0])  # noqa: E731
        stand_x, stand_top = foot[0] + 5.25, foot[1] + 1.8
    else:
        foot = (22.5, 29.0)
        place = lambda p: (foot[0] + p[0], foot[1] + p[1])  # noqa: E731
        stand_x, stand_top = foot[0], foot[1]

    def solid(points):
        return svg.polygon_d(turning(points, True))

    parts = [solid([place(p) for p in shape]) for shape in (body, collar)]
    parts += [svg.polygon_d(turning([place(p) for p in slit], False)) for slit in slits]
    parts.append(svg.circle_d(*place(head_centre), head_radius))
    parts.append(solid([(stand_x - 0.75, stand_top), (stand_x + 0.75, stand_top), (stand_x + 0.75, base_y), (stand_x - 0.75, base_y)]))
    parts.append(solid([(stand_x - 10, base_y), (stand_x + 10, base_y), (stand_x + 10, base_y + 2), (stand_x - 10, base_y + 2)]))
    return "".join(parts)


def orientation_button(view_box, selected, horizontal):
    svg = Svg(view_box, content=(0, 0, 90, 80), box=(45, 40))
    background, foreground = button_colours(selected)
    svg.rect(0, 0, 45, 40, background, radius=4)
    svg.path(microphone_d(svg, horizontal), foreground)
    return svg


# ---------------------------------------------------------------------------------------------
# Wordmark and logo mark


def wordmark():
    svg = Svg("0 0 245.066 66.594")
    svg.text("KALTO", 122.533, 42.0, 56.0, INK, tracking=0.18)
    svg.text("A-B Format Converter", 122.533, 62.0, 12.5, INK, tracking=0.1)
    return svg


def logo_mark():
    """The maker's mark: a lower-case t cut out of a disc."""
    svg = Svg("0 362.7 54 66.6")
    cx, cy, r = 27.0, 396.0, 20.0
    letter = svg.text_d("t", cx, cy + r - 8.0, 34.0)
    svg.path(svg.circle_d(cx, cy, r) + letter, LOGO_INK, evenodd=True)
    return svg


def app_icon():
    """The desktop icon of the stand-alone application: the upright microphone of the orientation
    buttons, light on the selected blue, on a rounded square. Drawn in icon units (256 a side) by
    mapping the button's pixels through a fixed scale about the pictogram's middle."""
    svg = Svg("0 0 256 256")
    svg.rect(16, 16, 224, 224, BLUE, radius=48)
    scale = 0.19  # button pixels per icon unit: the 32.5-pixel-high microphone becomes 171 units
    middle = (22.5, 20.25)  # of the microphone on its stand, in button pixels
    svg.scale, svg.dx, svg.dy = scale, middle[0] - 128 * scale, middle[1] - 128 * scale
    svg.path(microphone_d(svg, False), LIGHT_BLUE)
    return svg


# ---------------------------------------------------------------------------------------------


def artwork():
    """File name -> Svg, in resource order."""
    return {
        "wordmark.svg": wordmark(),
        "logo_mark.svg": logo_mark(),
        "ambix_selected.svg": ambix_button(True),
        "ambix_unselected.svg": ambix_button(False),
        "correction_background.svg": switch_section("0 0 330.835 69.961", "Coincidence Filter"),
        "correction_off_selected.svg": text_button("0 0 90 34", "OFF", True),
        "correction_off_unselected.svg": text_button("0 0 90 34", "OFF", False),
        "correction_on_selected.svg": text_button("0 0 90 34", "ON", True),
        "correction_on_unselected.svg": text_button("0 0 90 34", "ON", False),
        "meter_input_background.svg": meter_section(
            "0 0 338.779 480.961", 240, "Input", "ABCD", CHANNEL_COLOURS, ("FLU", "FRD", "BLD", "BRU")
        ),
        "lowcut_background.svg": switch_section("0 0 330.835 70.625", "High Pass"),
        "lowcut_off_selected.svg": text_button("0 0 90 34", "OFF", True),
        "lowcut_off_unselected.svg": text_button("0 0 90 34", "OFF", False),
        "lowcut_on_selected.svg": text_button("0 0 90 34", "ON", True),
        "lowcut_on_unselected.svg": text_button("0 0 90 34", "ON", False),
        "orientation_background.svg": orientation_section(),
        "endfire_unselected.svg": orientation_button("0 0 90 80", False, True),
        "endfire_selected.svg": orientation_button("0 0 90 80", True, True),
        "upright_unselected.svg": orientation_button("0 0 90 80.039", False, False),
        "upright_selected.svg": orientation_button("0 0 90 80", True, False),
        "output_format_background.svg": output_format_section(),
        "fuma_selected.svg": text_button("0 0 90 34", "FuMa", True),
        "fuma_unselected.svg": text_button("0 0 90 34.751", "FuMa", False, content=(0, 0.375, 90, 34)),
        "meter_output_fuma_background.svg": meter_section("0 0 338.779 439.345", 220, "Output", "WXYZ", (DARK,) * 4),
        "meter_output_ambix_background.svg": meter_section("0 0 338.779 439.345", 220, "Output", "WYZX", (DARK,) * 4),
        "rotation_background.svg": rotation_section(),
        "app_icon.svg": app_icon(),
    }


def main(argv):
    out = argv[1] if len(argv) > 1 else os.path.join(ROOT, "resources")
    os.makedirs(out, exist_ok=True)
    for name, svg in artwork().items():
        with open(os.path.join(out, name), "w", encoding="ascii", newline="\n") as f:
            f.write(svg.document())


if __name__ == "__main__":
    main(sys.argv)
