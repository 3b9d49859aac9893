"""Pixel geometry of the editor that the artwork has to line up with.

The editor places every drawable by fitting the bounds of its content into a fixed box, so the
artwork scripts and the artwork tests share these numbers and the fitting rule from here.
"""

# Main-window slots (x, y, width, height) in the 800 x 480 window.
WINDOW_SIZE = (800, 480)
SLOTS = {
    "logo": (33, 33, 40, 30),
    "wordmark": (304, 23, 193, 50),
    "input": (38, 224, 169, 240),
    "output": (594, 224, 169, 220),
    "orientation": (292, 391, 215, 74),
    "correction": (39, 123, 162, 35),
    "lowcut": (39, 171, 162, 35),
    "output_format": (622, 123, 140, 35),
    "rotation": (290, 123, 215, 247),
}

# Meter strips inside a meter section: four bars, 0 dB at the top, -54 dB empty.
BAR_X0 = 33
BAR_PITCH = 30
BAR_TOP = 22
BAR_WIDTH = 11
BAR_HEIGHT = 179
BAR_BOTTOM = BAR_TOP + BAR_HEIGHT
METER_FLOOR_DB = -54.0
SCALE_DB = (0, -6, -12, -18, -24, -30, -36, -42, -48, -54)


def bar_x(channel):
    return BAR_X0 + BAR_PITCH * channel


def bar_top_for_db(db):
    """Row of the top edge of a strip showing db: the strip is trunc((db + 54) * 179 / 54) high."""
    if db < METER_FLOOR_DB:
        return BAR_BOTTOM
    return BAR_BOTTOM - int((min(db, 0.0) - METER_FLOOR_DB) * BAR_HEIGHT / -METER_FLOOR_DB)


# Rotation section: the knob and the angle entry inside the 215 x 247 section.
KNOB_BOUNDS = (37, 76, 145, 145)
KNOB_CENTRE = (KNOB_BOUNDS[0] + KNOB_BOUNDS[2] / 2, KNOB_BOUNDS[1] + KNOB_BOUNDS[3] / 2)
KNOB_RADIUS = KNOB_BOUNDS[2] / 2
ANGLE_ENTRY_BOUNDS = (81, 18, 58, 17)

# Buttons inside their sections (x, y, width, height), h being the section height.
SWITCH_BUTTONS = {"on": (27, 18, 45, 17), "off": (92, 18, 45, 17)}
FORMAT_BUTTONS = {"fuma": (0, 18, 45, 17), "ambix": (59, 18, 78, 17)}
ORIENTATION_BUTTONS = {"upright": (0, 18, 45, 40), "upside_down": (85, 18, 45, 40), "endfire": (170, 18, 45, 40)}


def fit(source, dest, only_reduce=True):
    """Placement of source (x, y, w, h) fitted into dest: centred, aspect kept, as the editor
    does it; returns (scale, dx, dy) so that a source point p lands at p * scale + (dx, dy)."""
    sx, sy, sw, sh = source
    dx, dy, dw, dh = dest
    scale = min(dw / sw, dh / sh)
    if only_reduce:
        scale = min(scale, 1.0)
    left = dx + (dw - sw * scale) * 0.5
    top = dy + (dh - sh * scale) * 0.5
    return scale, left - sx * scale, top - sy * scale
