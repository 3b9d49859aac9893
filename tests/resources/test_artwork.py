"""Checks the artwork against what the editor's layout relies on.

The editor fits each drawable by the bounds of its shapes (control points included), centred,
aspect kept, scaling down only; svg_bounds reproduces those bounds, face_layout the fit.
"""

import math
import os
import re
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))

import face_layout as L  # noqa: E402
import make_binary_data  # noqa: E402
import svg_bounds  # noqa: E402

RES = os.path.join(ROOT, "resources")

# The editor's resource contract: number -> viewBox.
VIEW_BOXES = {
    0: "0 0 245.066 66.594",
    1: "0 362.7 54 66.6",
    2: "0 0 612 792",
    3: "0 0 612 792",
    5: "0 0 330.835 69.961",
    6: "0 0 90 34",
    7: "0 0 90 34",
    8: "0 0 90 34",
    9: "0 0 90 34",
    10: "0 0 338.779 480.961",
    12: "0 0 330.835 70.625",
    13: "0 0 90 34",
    14: "0 0 90 34",
    15: "0 0 90 34",
    16: "0 0 90 34",
    17: "0 0 430 148.624",
    18: "0 0 90 80",
    19: "0 0 90 80",
    20: "0 0 90 80.039",
    21: "0 0 90 80",
    24: "0 0 612 792",
    25: "0 0 90 34",
    26: "0 0 90 34.751",
    27: "0 0 338.779 439.345",
    28: "0 0 338.779 439.345",
    29: "0 0 431.513 494.604",
}

SELECTED = {"#428FCD", "#B4DDF6"}
UNSELECTED = {"#676868", "#E7E7E7"}
BACKGROUND = {"#676868", "#F3F3F3"}


def resource_files():
    return {n: name for n, name, _ in make_binary_data.RESOURCES if name is not None}


def load(name):
    return svg_bounds.parse(os.path.join(RES, name))


def allowed_colours(name):
    if name.endswith("_unselected.svg"):
        return UNSELECTED
    if name.endswith("_selected.svg"):
        return SELECTED
    if name == "wordmark.svg":
        return {"#020202"}
    if name == "logo_mark.svg":
        return {"#010101"}
    if name == "output_format_background.svg":
        return BACKGROUND | {"#FFFFFF"}
    if name == "meter_input_background.svg":
        return BACKGROUND | {"#DDCA4E", "#E54B25", "#5378BC", "#59BB60"}
    return BACKGROUND


def placement(root, box):
    """Maps SVG points to box pixels the way the editor fits the drawable into box."""
    scale, dx, dy = L.fit(svg_bounds.content_bounds(root), box)
    return lambda x, y: (x * scale + dx, y * scale + dy)


def placed_rect(root, element, box):
    to_px = placement(root, box)
    x0, y0, x1, y1 = svg_bounds.element_bounds(element)
    (a, b), (c, d) = to_px(x0, y0), to_px(x1, y1)
    return a, b, c, d


def by_id(root, ident):
    found = [e for e in svg_bounds.shapes(root) if e.get("id") == ident]
    assert len(found) == 1, ident
    return found[0]


class ArtworkFiles(unittest.TestCase):
    def test_every_svg_keeps_view_box_palette_and_shapes(self):
        files = resource_files()
        self.assertEqual(set(VIEW_BOXES), {n for n, name in files.items() if name.endswith(".svg")})
        for number, view_box in VIEW_BOXES.items():
            name = files[number]
            with self.subTest(name=name):
                root = load(name)
                self.assertEqual(root.get("viewBox"), view_box)
                # Without a preserveAspectRatio the importer ignores width and height; other
                # renderers show the viewBox at its own size.
                self.assertEqual((root.get("width"), root.get("height")), tuple(view_box.split()[2:]))
                self.assertIsNone(root.get("preserveAspectRatio"))
                tags = {e.tag.split("}")[1] for e in root.iter()} - {"svg"}
                self.assertLessEqual(tags, {"rect", "circle", "path"}, "lettering must be outlines")
                for e in svg_bounds.shapes(root):
                    self.assertIsNone(e.get("stroke"))
                    self.assertIsNone(e.get("transform"))
                    if e.get("fill-opacity") != "0":
                        self.assertIn(e.get("fill"), allowed_colours(name))
                vx, vy, vw, vh = svg_bounds.view_box(root)
                x, y, w, h = svg_bounds.content_bounds(root)
                e = 1e-3  # the files round to three decimals
                inside = vx - e <= x and vy - e <= y and x + w <= vx + vw + e and y + h <= vy + vh + e
                self.assertTrue(inside, "content leaves the viewBox")

    def test_text_resources_have_no_zero_byte_and_are_ascii(self):
        for name in list(resource_files().values()) + ["licence.rtf.in"]:
            if name.endswith((".svg", ".in")):
                with self.subTest(name=name), open(os.path.join(RES, name), "rb") as f:
                    data = f.read()
                    self.assertNotIn(b"\0", data)
                    self.assertNotIn(b"\r", data)
                    data.decode("ascii")


class MeterScale(unittest.TestCase):
    # Top row of a strip at each level: 201 - trunc((dB + 54) * 179 / 54).
    EXPECTED_ROWS = {0: 22, -6: 42, -12: 62, -18: 82, -24: 102, -30: 122, -36: 142, -42: 162, -48: 182, -54: 201}

    def test_scale_rules_cover_the_top_row_of_a_strip_at_their_level(self):
        for name, height in (
            ("meter_input_background.svg", 240),
            ("meter_output_fuma_background.svg", 220),
            ("meter_output_ambix_background.svg", 220),
        ):
            root = load(name)
            for db, row in self.EXPECTED_ROWS.items():
                with self.subTest(name=name, db=db):
                    self.assertEqual(L.bar_top_for_db(db), row)
                    left, top, right, bottom = placed_rect(root, by_id(root, "scale%d" % db), (0, 0, 169, height))
                    self.assertAlmostEqual(top, row, delta=0.02)
                    self.assertAlmostEqual(bottom, row + 1, delta=0.02)
                    self.assertLess(left, L.bar_x(0))
                    self.assertGreater(right, L.bar_x(3) + L.BAR_WIDTH)

    def test_output_backgrounds_differ_only_in_channel_order(self):
        with open(os.path.join(RES, "meter_output_fuma_background.svg")) as f:
            fuma = f.read()
        with open(os.path.join(RES, "meter_output_ambix_background.svg")) as f:
            ambix = f.read()
        self.assertNotEqual(fuma, ambix)
        self.assertEqual(len(fuma.splitlines()), len(ambix.splitlines()))
        differing = [i for i, (a, b) in enumerate(zip(fuma.splitlines(), ambix.splitlines())) if a != b]
        self.assertEqual(len(differing), 3, "W stays, X Y Z move")


class RotationDial(unittest.TestCase):
    def setUp(self):
        self.root = load("rotation_background.svg")
        self.to_px = placement(self.root, (0, 0, 215, 247))

    def test_ring_of_72_dots_is_centred_on_the_knob_just_outside_it(self):
        cx, cy = L.KNOB_CENTRE
        self.assertEqual((cx, cy, L.KNOB_RADIUS), (109.5, 148.5, 72.5))
        centres, radii = [], []
        for k in range(72):
            dot = by_id(self.root, "dot%d" % k)
            x, y = self.to_px(float(dot.get("cx")), float(dot.get("cy")))
            centres.append((x, y))
            radii.append(float(dot.get("r")) * (self.to_px(1, 0)[0] - self.to_px(0, 0)[0]))
            # Dot k sits 5k degrees clockwise from straight up.
            self.assertAlmostEqual(math.degrees(math.atan2(x - cx, cy - y)) % 360, 5 * k, delta=0.01)
        mean_x = sum(p[0] for p in centres) / 72
        mean_y = sum(p[1] for p in centres) / 72
        self.assertAlmostEqual(mean_x, cx, delta=0.02)
        self.assertAlmostEqual(mean_y, cy, delta=0.02)
        distances = [math.hypot(x - cx, y - cy) for x, y in centres]
        self.assertLess(max(distances) - min(distances), 0.02)
        self.assertGreater(min(d - r for d, r in zip(distances, radii)), L.KNOB_RADIUS + 1)
        self.assertGreater(max(radii), min(radii), "every 45 degrees a larger dot")

    def test_nothing_is_drawn_under_the_angle_entry(self):
        ex, ey, ew, eh = L.ANGLE_ENTRY_BOUNDS
        for e in svg_bounds.shapes(self.root)[1:]:  # the first shape is the panel itself
            x0, y0, x1, y1 = placed_rect(self.root, e, (0, 0, 215, 247))
            self.assertTrue(x1 <= ex or x0 >= ex + ew or y1 <= ey or y0 >= ey + eh, e.get("d", "")[:30])


class Placement(unittest.TestCase):
    def assertPlaced(self, name, box, expected, delta=0.01):
        x, y, w, h = svg_bounds.content_bounds(load(name))
        scale, dx, dy = L.fit((x, y, w, h), box)
        got = (x * scale + dx, y * scale + dy, w * scale, h * scale)
        for g, e in zip(got, expected):
            self.assertAlmostEqual(g, e, delta=delta, msg="%s placed at %s" % (name, got))

    def test_buttons_and_612_by_792_artwork_fill_their_boxes(self):
        cases = [(n, (0, 0, 45, 17)) for n in resource_files().values() if re.match(r"((correction|lowcut)_o[nf]+_|fuma_)", n)]
        cases += [(n, (0, 0, 45, 40)) for n in resource_files().values() if re.match(r"(upright|endfire)_", n)]
        cases += [
            ("ambix_selected.svg", (0, 0, 78, 17)),
            ("ambix_unselected.svg", (0, 0, 78, 17)),
            ("output_format_background.svg", (0, 0, 140, 35)),
        ]
        for name, box in cases:
            with self.subTest(name=name):
                self.assertPlaced(name, box, box)

    def test_upright_images_turn_onto_themselves(self):
        # The upside-down buttons turn these by half a turn about (width / 2, height / 2) of
        # their bounds, which keeps them in place only when the bounds start at the origin.
        for name in ("upright_selected.svg", "upright_unselected.svg"):
            with self.subTest(name=name):
                self.assertEqual(svg_bounds.content_bounds(load(name))[:2], (0.0, 0.0))

    def test_ambix_pill_pairs_with_the_fuma_pill(self):
        # Both format buttons are 45 pixels wide and 21 apart, like the on/off pairs.
        for name in ("ambix_selected.svg", "ambix_unselected.svg"):
            root = load(name)
            visible = [e for e in svg_bounds.shapes(root) if e.tag.endswith("rect") and e.get("fill-opacity") != "0"]
            with self.subTest(name=name):
                x0, y0, x1, y1 = placed_rect(root, visible[0], L.FORMAT_BUTTONS["ambix"])
                fuma = L.FORMAT_BUTTONS["fuma"]
                self.assertAlmostEqual(x0, fuma[0] + fuma[2] + 21, delta=0.01)
                self.assertAlmostEqual(x1 - x0, 45, delta=0.01)
                self.assertAlmostEqual(y1 - y0, 17, delta=0.01)

    def test_section_backgrounds_cover_their_sections(self):
        for name, slot in (
            ("meter_input_background.svg", "input"),
            ("meter_output_fuma_background.svg", "output"),
            ("correction_background.svg", "correction"),
            ("lowcut_background.svg", "lowcut"),
            ("orientation_background.svg", "orientation"),
            ("rotation_background.svg", "rotation"),
        ):
            w, h = L.SLOTS[slot][2:]
            with self.subTest(name=name):
                x, y, bw, bh = svg_bounds.content_bounds(load(name))
                scale, _, _ = L.fit((x, y, bw, bh), (0, 0, w, h))
                # Fitted, the panel spans the section within a pixel in both directions.
                self.assertGreater(bw * scale, w - 1)
                self.assertGreater(bh * scale, h - 1)

    def test_logo_and_wordmark_fill_their_areas(self):
        for name, slot, only_reduce in (("logo_mark.svg", "logo", True), ("wordmark.svg", "wordmark", False)):
            x, y, w, h = svg_bounds.content_bounds(load(name))
            scale, _, _ = L.fit((x, y, w, h), L.SLOTS[slot], only_reduce)
            sw, sh = L.SLOTS[slot][2:]
            with self.subTest(name=name):
                self.assertTrue(abs(w * scale - sw) < 0.01 or abs(h * scale - sh) < 0.01)


if __name__ == "__main__":
    unittest.main()
