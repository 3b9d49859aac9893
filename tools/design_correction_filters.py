#!/usr/bin/python3
"""Designs the capsule-correction FIR tables and writes src/dsp/CorrectionFilterTables.{h,cpp}.

Usage (Debian's /usr/bin/python3 with python3-numpy):

    tools/design_correction_filters.py              rewrite the two files in src/dsp/
    tools/design_correction_filters.py --out-dir D  write them into D instead
    tools/design_correction_filters.py --check      exit 1 unless the files in src/dsp/ are exactly
                                                    what this script writes

What the tables correct
-----------------------
The four capsules sit at the corners of a tetrahedron of radius r (front-left-up, front-right-down,
back-left-down, back-right-up) and point outwards. A plane wave reaches them at slightly different
times, so the raw sums W' = a+b+c+d and differences X', Y', Z' are the coincident B-format signals
only at low frequencies. The classic second-order theory of the tetrahedral array (Gerzon, 1975)
gives, with x = j*omega*r/c, the equalisers

    W = H_W(x) * W',             H_W   = (1 + x + x^2/3)   / (1 + x/3)
    X, Y, Z = sqrt(6) * H_XYZ(x) * X', Y', Z',
                                 H_XYZ = (1 + x/3 + x^2/3) / (1 + x/3)

H_W lifts the treble (W' loses level as the capsules stop adding in phase); H_XYZ first dips by
about 6 dB near 7 kHz (X' rises there) and then climbs. Both grow without bound, while the real
array stops following the expansion once kr passes about 2: the capsule signals then add with
unrelated phases (spatial aliasing), W' and X' settle at their incoherent-sum levels and any further
boost only raises noise and comb ripple. So the model is limited:

* Radius r = 12.5 mm, c = 343 m/s: small for a tetrahedral microphone (most have 12 to 20 mm), and
  the radius at which Gerzon's curves match the fixed 48 kHz taps below: their W rise (+2 dB at
  6 kHz, +6 dB at 10 kHz) and their XYZ dip near 7 kHz that returns to 0 dB near 11 kHz.
* The boost of W is limited to +8 dB and that of X, Y, Z to +1 dB, with a soft knee (the p-norm of
  the model's gain and the limit, p = 8). In the diffuse field, W' of the modelled array loses at
  most about 5.5 dB (near 12 kHz) and then settles at its incoherent-sum level, -4.8 dB; towards a
  capsule's axis it falls much further. +8 dB is where the fixed 48 kHz taps level off. X' rises 3
  to 5 dB above its ideal level from about 6 kHz on and stays there: Gerzon's XYZ cut near 7 kHz
  is right, its climb back above 0 dB from 11 kHz on is an artefact of the expansion.
* From 18 kHz the gain moves over one octave (a raised cosine in log frequency) to the incoherent-
  sum level of a field arriving around the horizon, where most sources are: four cardioids summed
  with unrelated phases carry 1/3 of W's ideal power (+4.77 dB correction) and twice X's and Y's
  ideal power (-3.01 dB). Nothing above 18 kHz is audible, but the ultrasonic gain sets the main
  tap of the high-rate tables.
* Phase: linear, delayed by 31 samples (the main tap), drifting to 31.5 samples at Nyquist. A
  64-tap filter can only have a real response at Nyquist; the fixed 48 kHz taps behave like a
  half-sample interpolator there (their response fades out at Nyquist and their outer taps
  alternate as such an interpolator's do), so the target does the same. The extra delay is
  0.5*(f/Nyquist) for W and 0.5*(f/Nyquist)^3 for X, Y, Z, which follows the phase of the fixed
  taps of each table.

The fit
-------
Every table is a constrained weighted least-squares fit to its target on 2048 frequencies (the
midpoints of 2048 equal bands up to Nyquist). The error is relative (weighted by 1/|target|^2),
with full weight up to 20 kHz and 1/20 above. A second-difference penalty (weight 2e-3) on the
taps outside the centre (0 to 29 and 35 to 63), taken after undoing the alternating sign pattern of
a half-sample interpolator (+ - + ... left of the main tap, - + - ... right of it), keeps the tails
smooth, decaying and alternating. The equality constraints are solved together with the fit
(Lagrange multipliers):

* taps 0 and 63 are zero (W starts with -0.0; both tables end with -0.0, as the 48 kHz reference);
* the DC gain (sum of the taps) is the reference sum below, which matches the plain "off" gains
  (wDcGain, and wDcGain*sqrt(6) for X, Y, Z) to within 0.1 %;
* tap 31 is the reference main tap;
* at 48 kHz, the eleven reference taps of FIXED_48K are kept exactly. They already carry the
  correction and fit the model only roughly, so a full-weight fit would make the free taps chase
  that misfit with large, beating tails that ripple the bass. At 48 kHz the fit therefore weighs
  2e-5: the free taps become the smoothest alternating tails that close the DC sum, nudged towards
  the model.

Rates without reference values
------------------------------
Only 44.1, 48, 88.2, 96 and 192 kHz have reference sums and main taps. The other rates (8, 11.025,
16, 22.05, 24, 32, 176.4, 352.8 and 384 kHz) are fitted the same way, with these differences:

* the DC gain is the plain "off" gain itself (wDcGain, wDcGain*sqrt(6)), so the two paths meet at DC;
* tap 31 is left to the fit; the check still wants it to be the largest tap, and positive;
* below 40 kHz Nyquist lies inside the audio band. A half-sample interpolator would fade the
  correction out within it, and the different delay drifts of W and X, Y, Z would set them apart
  by up to a fifth of a sample (17 degrees at 2 kHz at 8 kHz). There the target delay is 31 samples
  at every frequency instead: a whole number, so the response can stay real at Nyquist and follow
  the model up to it, W and X, Y, Z stay in phase, and the whole grid has full weight (the settling
  from 18 kHz does not arise). Without the interpolator the outer taps do not alternate; they all but
  vanish (below 1e-3 of the main tap), which the check asks instead;
* above 192 kHz the XYZ dip near 7 kHz spans a whole side of the table, so the XYZ tails ring with
  it rather than alternate (the W tails still do). 64 taps there last 167 to 181 microseconds, too
  short to shape the dip fully: the fit stays within 1.25 dB of the model instead of 0.5 dB (0.9 dB
  even with no weight on the ultrasonic band; the check allows 1.5 dB, as at 48 kHz).

Reproducibility
---------------
The digits written are decided by plain Python floats only: sums by math.fsum (correctly rounded,
independent of order), the linear system by Gaussian elimination with partial pivoting in a fixed
order, cosines from the C library. numpy (whatever BLAS it uses) only checks the result. Doubles are
written with repr, which round-trips exactly through a C++ double literal.
"""

import math
import sys
import textwrap

import numpy as np

import generated_sources

RATES = (8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000)
NUM_TAPS = 64
MAIN_TAP = 31

SPEED_OF_SOUND = 343.0  # m/s
RADIUS = 0.0125  # m, centre to capsule
BOOST_LIMIT_DB = {"W": 8.0, "XYZ": 1.0}
LIMIT_KNEE = 8.0
SETTLE_START_HZ = 18000.0  # the move to the incoherent-sum level spans one octave from here
SETTLED_DB = {"W": 10.0 * math.log10(3.0), "XYZ": -10.0 * math.log10(2.0)}
DELAY_DRIFT_POWER = {"W": 1, "XYZ": 3}

GRID_POINTS = 2048
AUDIO_BAND_HZ = 20000.0
ULTRASONIC_WEIGHT = 0.05
TAIL_ROUGHNESS_WEIGHT = 2e-3
TAIL_RANGES = ((0, 29), (35, 63))  # inclusive
FIT_WEIGHT_WITH_FIXED_TAPS = 2e-5
OUTER_TAPS_WITHOUT_FADE = 1e-3  # of the main tap
XYZ_DIP_FITS_UP_TO = 192000  # Hz; above, the XYZ dip near 7 kHz spans a whole side of the table

# The plain gains of the "off" path.
W_DC_GAIN = 0.18819398711980154
XYZ_DC_FACTOR = 2.449489742783178

# Per rate with reference values: W sum, W tap 31, XYZ sum, XYZ tap 31.
REFERENCE = {
    44100: (0.188119, 0.253002, 0.460884, 0.382481),
    48000: (0.188130, 0.260510, 0.460900, 0.384252),
    88200: (0.188416, 0.283444, 0.461047, 0.362383),
    96000: (0.188330, 0.283804, 0.460891, 0.357890),
    192000: (0.188875, 0.278004, 0.460585, 0.329910),
}

ZERO_TAPS = {"W": (-0.0, -0.0), "XYZ": (0.0, -0.0)}

FIXED_48K = {
    "W": {
        1: 4.070043319261468e-05,
        2: -0.00024214822420222436,
        3: 0.0007250888272927565,
        30: -0.05378556851168573,
        31: 0.26050968096455274,
        32: 0.08942163260363065,
        33: -0.17429626531205547,
        34: 0.06567363043014074,
        62: 6.887557492667661e-05,
    },
    "XYZ": {
        1: 5.50419239329971e-05,
        2: -0.0002622973647479583,
        3: 0.0008244485337595114,
        30: -0.016238390000160835,
        31: 0.3842517228180453,
        32: -0.002681889090428261,
        33: -0.11347226363595997,
        34: 0.1783035565412136,
        62: 8.008377905776936e-05,
    },
}

# The sign a half-sample interpolator's taps have at each index.
TAIL_SIGN = [(-1.0) ** (k + 1) if k <= MAIN_TAP else (-1.0) ** k for k in range(NUM_TAPS)]


# ---------------------------------------------------------------------------------------------
# The model


def gerzon_gain(channel, frequency):
    x = 1j * (2.0 * math.pi * frequency * RADIUS / SPEED_OF_SOUND)
    if channel == "W":
        return abs((1.0 + x + x * x / 3.0) / (1.0 + x / 3.0))
    return abs((1.0 + x / 3.0 + x * x / 3.0) / (1.0 + x / 3.0))


def limited_gain_db(channel, frequency):
    gain = gerzon_gain(channel, frequency)
    if gain <= 1.0:
        return 20.0 * math.log10(gain)
    limit = 10.0 ** (BOOST_LIMIT_DB[channel] / 20.0)
    p = LIMIT_KNEE
    # p-norm knee, scaled so that a gain of 1 stays 1
    knee = (gain ** -p + limit ** -p) ** (-1.0 / p) * (1.0 + limit ** -p) ** (1.0 / p)
    return 20.0 * math.log10(knee)


def target_gain(channel, frequency):
    """Magnitude of the correction relative to its DC gain."""
    octaves = math.log2(frequency / SETTLE_START_HZ) if frequency > SETTLE_START_HZ else 0.0
    blend = 0.5 - 0.5 * math.cos(math.pi * min(octaves, 1.0))
    db = (1.0 - blend) * limited_gain_db(channel, frequency) + blend * SETTLED_DB[channel]
    return 10.0 ** (db / 20.0)


def fades_at_nyquist(rate):
    """Whether the table behaves like a half-sample interpolator at Nyquist: only where Nyquist
    lies above the audio band."""
    return rate / 2.0 > AUDIO_BAND_HZ


def target_delay(rate, channel, omega):
    """Delay in samples at normalised angular frequency omega (0 to pi)."""
    if not fades_at_nyquist(rate):
        return float(MAIN_TAP)
    return MAIN_TAP + 0.5 * (omega / math.pi) ** DELAY_DRIFT_POWER[channel]


# ---------------------------------------------------------------------------------------------
# The fit


def fixed_taps(rate, channel):
    taps = {0: ZERO_TAPS[channel][0], NUM_TAPS - 1: ZERO_TAPS[channel][1]}
    if rate == 48000:
        taps.update(FIXED_48K[channel])
    elif rate in REFERENCE:
        taps[MAIN_TAP] = REFERENCE[rate][1 if channel == "W" else 3]
    return taps


def dc_sum_of(rate, channel):
    if rate in REFERENCE:
        return REFERENCE[rate][0 if channel == "W" else 2]
    return W_DC_GAIN if channel == "W" else W_DC_GAIN * XYZ_DC_FACTOR


def normal_equations(rate, channel, dc_sum):
    """Quadratic form Q and linear term b of the weighted least-squares error against the target
    scaled to dc_sum, each divided by the number of grid points: error = c'Qc - 2b'c + const."""
    m = GRID_POINTS
    # cos(omega_i * n) with omega_i = (2i + 1) * pi / (2m), looked up by the exact integer phase
    quarter_turns = 4 * m
    cosine = [math.cos(j * math.pi / (2 * m)) for j in range(quarter_turns)]
    weights, amplitudes, omegas = [], [], []
    for i in range(m):
        omega = (2 * i + 1) * math.pi / (2 * m)
        frequency = (2 * i + 1) * rate / (4.0 * m)
        gain = target_gain(channel, frequency)
        band_weight = 1.0 if frequency <= AUDIO_BAND_HZ else ULTRASONIC_WEIGHT
        weights.append(band_weight / (gain * gain))
        amplitudes.append(gain)
        omegas.append(omega)

    lag_terms = []
    for n in range(NUM_TAPS):
        terms = (weights[i] * cosine[((2 * i + 1) * n) % quarter_turns] for i in range(m))
        lag_terms.append(math.fsum(terms) / m)
    q = [[lag_terms[abs(k - j)] for j in range(NUM_TAPS)] for k in range(NUM_TAPS)]

    delays = [target_delay(rate, channel, omega) for omega in omegas]
    b = []
    for k in range(NUM_TAPS):
        terms = (
            weights[i] * dc_sum * amplitudes[i] * math.cos(omegas[i] * (k - delays[i])) for i in range(m)
        )
        b.append(math.fsum(terms) / m)
    return q, b


def add_tail_roughness(q, weight):
    """Adds weight * sum of squared second differences of the sign-corrected tail taps."""
    for first, last in TAIL_RANGES:
        for k in range(first, last - 1):
            row = {k: TAIL_SIGN[k], k + 1: -2.0 * TAIL_SIGN[k + 1], k + 2: TAIL_SIGN[k + 2]}
            for a, ra in row.items():
                for c, rc in row.items():
                    q[a][c] += weight * ra * rc


def solve(matrix, rhs):
    """Gaussian elimination with partial pivoting, in place, in a fixed order."""
    n = len(rhs)
    for col in range(n):
        pivot = max(range(col, n), key=lambda r: abs(matrix[r][col]))
        if matrix[pivot][col] == 0.0:
            raise ValueError("singular system")
        if pivot != col:
            matrix[col], matrix[pivot] = matrix[pivot], matrix[col]
            rhs[col], rhs[pivot] = rhs[pivot], rhs[col]
        for r in range(col + 1, n):
            factor = matrix[r][col] / matrix[col][col]
            if factor != 0.0:
                row, pivot_row = matrix[r], matrix[col]
                for c in range(col, n):
                    row[c] -= factor * pivot_row[c]
                rhs[r] -= factor * rhs[col]
    x = [0.0] * n
    for r in range(n - 1, -1, -1):
        x[r] = (rhs[r] - math.fsum(matrix[r][c] * x[c] for c in range(r + 1, n))) / matrix[r][r]
    return x


def design(rate, channel):
    dc_sum = dc_sum_of(rate, channel)
    fixed = fixed_taps(rate, channel)
    fit_weight = FIT_WEIGHT_WITH_FIXED_TAPS if rate == 48000 else 1.0

    q, b = normal_equations(rate, channel, dc_sum)
    q = [[fit_weight * v for v in row] for row in q]
    b = [fit_weight * v for v in b]
    add_tail_roughness(q, TAIL_ROUGHNESS_WEIGHT)

    # Equality constraints: the fixed taps, then the DC sum.
    constraints = []
    for index in sorted(fixed):
        constraints.append(([1.0 if k == index else 0.0 for k in range(NUM_TAPS)], fixed[index]))
    constraints.append(([1.0] * NUM_TAPS, dc_sum))

    size = NUM_TAPS + len(constraints)
    kkt = [[0.0] * size for _ in range(size)]
    rhs = [0.0] * size
    for k in range(NUM_TAPS):
        kkt[k][:NUM_TAPS] = q[k]
        rhs[k] = b[k]
    for j, (row, value) in enumerate(constraints):
        for k in range(NUM_TAPS):
            kkt[NUM_TAPS + j][k] = row[k]
            kkt[k][NUM_TAPS + j] = row[k]
        rhs[NUM_TAPS + j] = value

    taps = solve(kkt, rhs)[:NUM_TAPS]
    for index, value in fixed.items():
        taps[index] = value  # exactly, sign of zero included
    return taps


# ---------------------------------------------------------------------------------------------
# Checks (numpy)


class DesignError(Exception):
    pass


def require(condition, message):
    # Not assert: python -O would skip the checks.
    if not condition:
        raise DesignError(message)


def check(rate, channel, taps):
    h = np.array(taps)
    where = "%d Hz %s" % (rate, channel)
    dc_sum = dc_sum_of(rate, channel)
    plain_gain = W_DC_GAIN if channel == "W" else W_DC_GAIN * XYZ_DC_FACTOR

    require(len(taps) == NUM_TAPS, where)
    for index, value in fixed_taps(rate, channel).items():
        require(repr(taps[index]) == repr(value), "%s: tap %d" % (where, index))
    require(abs(math.fsum(taps) - dc_sum) <= 1e-12 * dc_sum, where + ": DC sum")
    require(abs(math.fsum(taps) - plain_gain) < 0.005 * plain_gain, where + ": DC sum against the plain gain")
    if rate in REFERENCE:
        main_tap = REFERENCE[rate][1 if channel == "W" else 3]
        require(abs(h[MAIN_TAP] - main_tap) < 5e-7, where + ": main tap")
    require(int(np.argmax(np.abs(h))) == MAIN_TAP and h[MAIN_TAP] > 0.0, where + ": largest tap")

    outer = [k for k in range(1, NUM_TAPS - 1) if abs(k - MAIN_TAP) > 3]
    require(np.all(np.abs(h[outer]) < 0.25 * h[MAIN_TAP]), where + ": small outer taps")
    ends = ((1, 14), (NUM_TAPS - 15, NUM_TAPS - 2))
    if not fades_at_nyquist(rate):
        # No interpolator tails: the outer taps all but vanish instead.
        for first, last in ends:
            tail = np.abs(h[first : last + 1])
            require(np.all(tail < OUTER_TAPS_WITHOUT_FADE * h[MAIN_TAP]), where + ": outer taps")
    elif channel == "W" or rate <= XYZ_DIP_FITS_UP_TO:
        # The outer 14 taps of each side alternate. Nearer the centre the high-rate XYZ tables ring
        # smoothly with their dip near 7 kHz, which spans some 16 taps at 192 kHz and a whole side
        # of the table above that.
        for first, last in ends:
            for k in range(first, last):
                require(h[k] * h[k + 1] < 0.0, "%s: taps %d and %d do not alternate" % (where, k, k + 1))

    # The response follows the model through the audible band (loosely at 48 kHz, where the fixed
    # taps rule, and for XYZ above 192 kHz, where 64 taps are too short to shape the dip), and the
    # filter does not blow up ultrasonic content.
    frequencies = np.linspace(20.0, min(16000.0, rate / 2.0), 400)
    phases = np.outer(frequencies / rate, np.arange(NUM_TAPS))
    response = np.abs(np.exp(-2j * np.pi * phases) @ h) / dc_sum
    model = np.array([target_gain(channel, f) for f in frequencies])
    worst_db = np.max(np.abs(20.0 * np.log10(response / model)))
    loose = rate == 48000 or (channel == "XYZ" and rate > XYZ_DIP_FITS_UP_TO)
    require(worst_db < (1.5 if loose else 0.5), "%s: %.2f dB off the model" % (where, worst_db))
    full = np.abs(np.fft.rfft(h, 4096)) / dc_sum
    require(np.max(full) < 10.0 ** (12.0 / 20.0), where + ": response above +12 dB")


# ---------------------------------------------------------------------------------------------
# Output

HEADER = """\
// Generated by tools/design_correction_filters.py: edit and run the script, not this file.
#pragma once

#include <vector>

namespace kalto
{
// The length of every correction filter.
inline constexpr int correctionFilterTaps = %d;

%s
const std::vector<double>* correctionTableW(int supportedRate);
const std::vector<double>* correctionTableXYZ(int supportedRate);
} // namespace kalto
"""

SOURCE_HEAD = """\
// Generated by tools/design_correction_filters.py: edit and run the script, not this file.
#include "CorrectionFilterTables.h"

#include <iterator>

namespace kalto
{
namespace
{
"""

SOURCE_TAIL = """\
struct RateTables
{
    int rate;
    std::vector<double> w;
    std::vector<double> xyz;
};

const RateTables* tablesFor(int rate)
{
    // A function-local static is initialised once, thread-safely, on first use.
    static const RateTables all[] = {
%s
    };

    for (const auto& tables : all)
        if (tables.rate == rate)
            return &tables;
    return nullptr;
}
} // namespace

const std::vector<double>* correctionTableW(int supportedRate)
{
    const auto* tables = tablesFor(supportedRate);
    return tables != nullptr ? &tables->w : nullptr;
}

const std::vector<double>* correctionTableXYZ(int supportedRate)
{
    const auto* tables = tablesFor(supportedRate);
    return tables != nullptr ? &tables->xyz : nullptr;
}
} // namespace kalto
"""


def array_source(name, taps):
    lines = ["constexpr double %s[] = {" % name]
    lines += ["    %s," % repr(float(v)) for v in taps]
    lines.append("};")
    return "\n".join(lines) + "\n"


def header_source():
    comment = (
        "The capsule-correction tables of a table rate (%s or %d Hz), or nullptr for any other rate. "
        "Tap k weights the input delayed by k samples; the main tap is 31. The tables are built on "
        "first use, never change, and may be read from any thread."
        % (", ".join(str(r) for r in RATES[:-1]), RATES[-1])
    )
    return HEADER % (NUM_TAPS, "\n".join("// " + line for line in textwrap.wrap(comment, 97)))


def generate():
    arrays, entries = [], []
    for rate in RATES:
        for channel, prefix in (("W", "w"), ("XYZ", "xyz")):
            taps = design(rate, channel)
            check(rate, channel, taps)
            arrays.append(array_source("%s%d" % (prefix, rate), taps))
        entry = "        {%d, {std::begin(w%d), std::end(w%d)}, {std::begin(xyz%d), std::end(xyz%d)}},"
        entries.append(entry % ((rate,) * 5))
    source = SOURCE_HEAD + "\n".join(arrays) + "\n" + SOURCE_TAIL % "\n".join(entries)
    return {"CorrectionFilterTables.h": header_source(), "CorrectionFilterTables.cpp": source}


def main():
    return generated_sources.run(__doc__.split("\n")[0], generate)


if __name__ == "__main__":
    sys.exit(main())
