#!/usr/bin/python3
"""Writes small SOFA head-related sets of our own, and from them the seed corpus of the SOFA fuzzer.

SOFA files (AES69) are netCDF-4 files, written here by Debian's python3-netcdf4 in the
SimpleFreeFieldHRIR conventions: the global attributes, dimensions and variables the libmysofa
reader checks. The set is made up, not measured: a rigid sphere's two ears, each response a short
decaying click delayed by the path round the head and quieter on the far side, from 26 directions
(every 45 degrees at -45, 0 and +45 degrees elevation, and the poles).

    tools/make_sofa_corpus.py                     the seeds, in tests/fuzz/corpora/sofa/
    tools/make_sofa_corpus.py --set FILE.sofa     the whole set alone (the command's tests use it)
    tools/make_sofa_corpus.py --set FILE.sofa --quiet-ear right    the same with one ear 20 dB down
    tools/make_sofa_corpus.py --set FILE.sofa --delays   the same with a delay stored per measurement

The seeds are the set, copies of it cut short at several lengths or with bytes damaged, and a few
non-SOFA inputs. netCDF writes the same bytes for the same set apart from a version string, so the
seeds are reproducible with the same library versions. Exits 77 when netCDF4 is missing.
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "tests", "fuzz", "corpora", "sofa")

RATE = 48000.0
TAPS = 32
HEAD_RADIUS = 0.0875  # metres
SOUND_SPEED = 343.0


def directions():
    result = [(az, el) for el in (-45.0, 0.0, 45.0) for az in range(0, 360, 45)]
    return [(float(az), el) for az, el in result] + [(0.0, 90.0), (0.0, -90.0)]


def ear_response(azimuth, elevation, ear_side):
    """A click delayed by the extra path to the ear (Woodworth's formula) and shaded behind the head."""
    az, el = math.radians(azimuth), math.radians(elevation)
    source = (math.cos(el) * math.cos(az), math.cos(el) * math.sin(az), math.sin(el))
    facing = source[1] * ear_side  # cosine of the angle between the source and the ear's axis
    angle = math.asin(max(-1.0, min(1.0, facing)))
    delay = HEAD_RADIUS / SOUND_SPEED * (1.0 - (angle + math.cos(angle))) * RATE + 4.0
    gain = 0.6 + 0.4 * facing
    start = int(round(delay))
    response = [0.0] * TAPS
    for n in range(start, TAPS):
        response[n] = gain * math.exp(-(n - start) / 2.0) * (1.0 if n == start else -0.3)
    return response


def write_set(path, quiet_ear=None, delays=False):
    import netCDF4
    import numpy as np

    positions = directions()
    ir = np.zeros((len(positions), 2, TAPS))
    for m, (az, el) in enumerate(positions):
        for r, side in enumerate((1.0, -1.0)):  # receiver 0 is the left ear (y points left)
            ir[m, r, :] = ear_response(az, el, side)
    if quiet_ear is not None:
        ir[:, {"left": 0, "right": 1}[quiet_ear], :] *= 0.1

    with netCDF4.Dataset(path, "w", format="NETCDF4") as f:
        for key, value in [("Conventions", "SOFA"), ("Version", "1.0"),
                           ("SOFAConventions", "SimpleFreeFieldHRIR"), ("SOFAConventionsVersion", "1.0"),
                           ("APIName", "kalto make_sofa_corpus.py"), ("APIVersion", "1.0"),
                           ("DataType", "FIR"), ("RoomType", "free field"), ("Title", "rigid sphere, made up"),
                           ("DateCreated", "2026-01-01 00:00:00"), ("DateModified", "2026-01-01 00:00:00"),
                           ("AuthorContact", "none"), ("Organization", "none"), ("License", "CC0-1.0"),
                           ("ListenerShortName", "sphere")]:
            setattr(f, key, value)
        for name, size in [("C", 3), ("E", 1), ("I", 1), ("M", len(positions)), ("N", TAPS), ("R", 2)]:
            f.createDimension(name, size)

        def variable(name, data, axes, **attributes):
            v = f.createVariable(name, "f8", tuple(axes))
            for key, value in attributes.items():
                setattr(v, key, value)
            v[:] = np.asarray(data, "f8")

        cartesian = {"Type": "cartesian", "Units": "metre"}
        variable("ListenerPosition", [[0, 0, 0]], "IC", **cartesian)
        variable("ListenerUp", [[0, 0, 1]], "IC")
        variable("ListenerView", [[1, 0, 0]], "IC", **cartesian)
        variable("ReceiverPosition", [[[0], [HEAD_RADIUS], [0]], [[0], [-HEAD_RADIUS], [0]]], "RCI", **cartesian)
        variable("SourcePosition", [[az, el, 1.2] for az, el in positions], "MC",
                 Type="spherical", Units="degree, degree, metre")
        variable("EmitterPosition", [[[0], [0], [0]]], "ECI", **cartesian)
        variable("Data.IR", ir, "MRN")
        variable("Data.SamplingRate", [RATE], "I", Units="hertz")
        if delays:
            # Whole samples before each response, per measurement and ear; the longest belong to
            # the source on the left (90 degrees azimuth, level), which no corner of a cube is near.
            variable("Data.Delay", [[7, 9] if (az, el) == (90.0, 0.0) else [m % 3, 1 + m % 2]
                                    for m, (az, el) in enumerate(positions)], "MR")
        else:
            variable("Data.Delay", [[0, 0]], "IR")


def seeds(whole):
    result = {"empty": b"", "text": b"not a sofa file\n", "sphere": whole, "hdf5-signature-only": whole[:8]}
    # Cut short in the superblock, the object headers, the attributes and the data.
    for length in (96, 512, 2048, 8192, len(whole) // 2, len(whole) - 100):
        result["sphere-cut-%d" % length] = whole[:length]
    damaged = bytearray(whole)
    damaged[0] ^= 0xFF
    result["sphere-bad-signature"] = bytes(damaged)
    damaged = bytearray(whole)
    for i in range(16, 64):
        damaged[i] = 0xFF
    result["sphere-huge-addresses"] = bytes(damaged)
    damaged = bytearray(whole)
    for i in range(4096, len(damaged), 97):
        damaged[i] ^= 0x5A
    result["sphere-scrambled"] = bytes(damaged)
    return result


def main():
    try:
        import netCDF4  # noqa: F401
    except ImportError:
        print("make_sofa_corpus.py: needs python3-netcdf4", file=sys.stderr)
        sys.exit(77)
    arguments = sys.argv[1:]
    if arguments[:1] == ["--set"] and len(arguments) >= 2:
        options = arguments[2:]
        quiet, delays = None, False
        while options:
            if options[0] == "--quiet-ear" and len(options) >= 2 and options[1] in ("left", "right"):
                quiet, options = options[1], options[2:]
            elif options[0] == "--delays":
                delays, options = True, options[1:]
            else:
                sys.exit(__doc__)
        write_set(arguments[1], quiet, delays)
        return
    if arguments:
        sys.exit(__doc__)

    import tempfile
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "sphere.sofa")
        write_set(path)
        with open(path, "rb") as f:
            whole = f.read()
    os.makedirs(OUT, exist_ok=True)
    # Inputs a fuzzing run found (regression-*) stay; the seeds are made anew.
    for name in os.listdir(OUT):
        if not name.startswith("regression-"):
            os.remove(os.path.join(OUT, name))
    for name, data in seeds(whole).items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
