#!/usr/bin/python3
"""Designs the 90-degree phase-difference network of the UHJ encoder and writes
src/dsp/PhaseDifferencePrototype.h.

Usage (Debian's /usr/bin/python3, nothing beyond the standard library):

    tools/design_phase_difference_network.py              rewrite src/dsp/PhaseDifferencePrototype.h
    tools/design_phase_difference_network.py --out-dir D  write it into D instead
    tools/design_phase_difference_network.py --check      exit 1 unless the committed file is exactly
                                                          what this script writes

The network
-----------
Two chains of first-order all-pass sections, (p - s)/(p + s) in the analogue prototype, whose
outputs differ in phase by 90 degrees over a band of frequency ratio RATIO (1000:1). The twelve
pole frequencies alternate between the chains in ascending order: the reference chain takes the
1st, 3rd, ... and the quadrature chain the 2nd, 4th, ...; above the lowest pole the quadrature
chain leads by 90 degrees. The prototype is normalised so that its band is [1/sqrt(RATIO),
sqrt(RATIO)]; its poles are symmetric about 1 (p and 1/p), which makes the phase error an even
function of log frequency.

The encoder scales the prototype to a sample rate's pre-warped band (tan(pi f / fs)) and maps each
section to a digital first-order all-pass by the bilinear transform; that maps the phase curve
exactly, with the frequency axis warped, so the digital error over the band is the prototype's.
A band of 40 Hz to 16 kHz at 48 kHz pre-warps to a ratio of 662; no rate the encoder supports
needs more than 1000.

The fit
-------
The unknowns are the log-frequencies of the six poles above 1 (the six below mirror them).
Levenberg-Marquardt minimises the L2 and then the L8 norm of the phase error on 601 points of the
half band [0, ln(RATIO)/2] in log frequency; a Remez exchange then makes the error equiripple: it
finds the seven alternation points (the band centre, five inner extrema, the band edge) and
solves, by Newton steps, for the poles that give errors of equal size and alternating sign there.
The worst error written to the file is the equiripple level, checked on 20001 points.

Reproducibility
---------------
Plain Python floats only: sums by math.fsum, linear systems by Gaussian elimination with partial
pivoting in a fixed order, atan/exp/cosh from the C library. Doubles are written with repr, which
round-trips exactly through a C++ double literal.
"""

import math
import sys

import generated_sources

RATIO = 1000.0
SECTIONS = 12
HALF = SECTIONS // 2
EDGE = 0.5 * math.log(RATIO)
FIT_GRID = [EDGE * k / 600 for k in range(601)]
CHECK_POINTS = 20000
WORST_ALLOWED_DEGREES = 0.2


def poles(upper):
    """All twelve log pole frequencies, ascending, from the six above the band centre."""
    return [-v for v in reversed(upper)] + list(upper)


def error_degrees(u, logs):
    """Quadrature phase minus reference phase, less 90 degrees, at log frequency u."""
    terms = [2.0 * math.atan(math.exp(u - v)) * (1.0 if i % 2 == 0 else -1.0) for i, v in enumerate(logs)]
    return math.degrees(math.fsum(terms)) - 90.0


def gradient(u, upper):
    """d error / d upper[j]: each upper pole also moves its mirror image."""
    result = []
    for j, v in enumerate(upper):
        above, below = HALF + j, HALF - 1 - j
        sign_above = 1.0 if above % 2 == 0 else -1.0
        sign_below = 1.0 if below % 2 == 0 else -1.0
        result.append(math.degrees(-sign_above / math.cosh(u - v) + sign_below / math.cosh(u + v)))
    return result


def solve(matrix, rhs):
    n = len(rhs)
    m = [list(row) + [rhs[i]] for i, row in enumerate(matrix)]
    for c in range(n):
        pivot = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[pivot] = m[pivot], m[c]
        for r in range(c + 1, n):
            f = m[r][c] / m[c][c]
            for k in range(c, n + 1):
                m[r][k] -= f * m[c][k]
    result = [0.0] * n
    for r in range(n - 1, -1, -1):
        result[r] = (m[r][n] - math.fsum(m[r][k] * result[k] for k in range(r + 1, n))) / m[r][r]
    return result


def norm_cost(upper, p):
    logs = poles(upper)
    return math.fsum(abs(error_degrees(u, logs)) ** p for u in FIT_GRID)


def minimise_norm(upper, p, iterations=100):
    damping = 1e-3
    cost = norm_cost(upper, p)
    for _ in range(iterations):
        logs = poles(upper)
        errors = [error_degrees(u, logs) for u in FIT_GRID]
        peak = max(abs(e) for e in errors)
        weights = [(abs(e) / peak) ** ((p - 2) / 2.0) for e in errors]
        rows = [[w * g for g in gradient(u, upper)] for u, w in zip(FIT_GRID, weights)]
        residual = [w * e for w, e in zip(weights, errors)]
        normal = [[math.fsum(row[i] * row[j] for row in rows) for j in range(HALF)] for i in range(HALF)]
        rhs = [-math.fsum(row[i] * r for row, r in zip(rows, residual)) for i in range(HALF)]
        while True:
            damped = [[normal[i][j] + (damping * normal[i][i] if i == j else 0.0) for j in range(HALF)]
                      for i in range(HALF)]
            step = solve(damped, rhs)
            trial = [v + s for v, s in zip(upper, step)]
            trial_cost = norm_cost(trial, p)
            if trial_cost < cost:
                gained = (cost - trial_cost) / cost
                upper, cost = trial, trial_cost
                damping = max(damping / 3.0, 1e-12)
                break
            damping *= 4.0
            if damping > 1e12:
                return upper
        if gained < 1e-13:
            return upper
    return upper


def alternation_points(upper, points=6000):
    logs = poles(upper)
    grid = [EDGE * k / points for k in range(points + 1)]
    errors = [error_degrees(u, logs) for u in grid]
    found = [0.0]
    for k in range(1, points):
        a, b, c = errors[k - 1], errors[k], errors[k + 1]
        if (b - a) * (c - b) < 0:
            curvature = a - 2.0 * b + c
            found.append(grid[k] + 0.5 * (a - c) / curvature * (EDGE / points))
    found.append(EDGE)
    return found


def equalise_ripple(upper, rounds=6, newton_steps=8):
    for _ in range(rounds):
        points = alternation_points(upper)
        if len(points) != HALF + 1:
            raise SystemExit("the phase error lost its alternation (%d extrema)" % len(points))
        logs = poles(upper)
        errors = [error_degrees(u, logs) for u in points]
        first_sign = 1.0 if errors[0] > 0 else -1.0
        level = math.fsum(abs(e) for e in errors) / len(errors)
        for _ in range(newton_steps):
            logs = poles(upper)
            rows, rhs = [], []
            for k, u in enumerate(points):
                sign = first_sign * (-1.0) ** k
                rows.append(gradient(u, upper) + [-sign])
                rhs.append(sign * level - error_degrees(u, logs))
            step = solve(rows, rhs)
            upper = [v + d for v, d in zip(upper, step[:HALF])]
            level += step[HALF]
    return upper


def design():
    upper = [EDGE * (2 * j + 1) / SECTIONS for j in range(HALF)]
    for p in (2, 8):
        upper = minimise_norm(upper, p)
    upper = equalise_ripple(upper)
    logs = poles(upper)
    worst = max(abs(error_degrees(EDGE * k / CHECK_POINTS, logs)) for k in range(CHECK_POINTS + 1))
    if worst > WORST_ALLOWED_DEGREES:
        raise SystemExit("worst phase error %.4f degrees exceeds %.2f" % (worst, WORST_ALLOWED_DEGREES))
    return [math.exp(v) for v in logs], worst


HEADER = """// Generated by tools/design_phase_difference_network.py: edit and run the script, not this file.
#pragma once

namespace kalto::phase_difference_prototype
{
// Analogue prototype of a pair of all-pass chains whose outputs differ by 90 degrees over a band of
// frequency ratio bandRatio, centred on 1 (from 1/sqrt(bandRatio) to sqrt(bandRatio)). Each pole p
// is a section (p - s)/(p + s); ascending, they alternate between the reference chain (even
// indices) and the quadrature chain (odd indices), which leads by 90 degrees.
constexpr double bandRatio = %s;
constexpr int numPoles = %d;
constexpr double poles[numPoles] = {
%s
};
// The equiripple phase error over the band, in degrees.
constexpr double worstErrorDegrees = %s;
} // namespace kalto::phase_difference_prototype
"""


def generate():
    pole_values, worst = design()
    body = "\n".join("    %s," % repr(v) for v in pole_values)
    return {"PhaseDifferencePrototype.h": HEADER % (repr(RATIO), SECTIONS, body, repr(worst))}


def main():
    return generated_sources.run(__doc__.split("\n")[0], generate)


if __name__ == "__main__":
    sys.exit(main())
