#!/usr/bin/env bash
# Times kalto-convert on a ten-minute 4-channel 48 kHz 24-bit recording against two peers run on
# the same file in the same run: tetrafile (matrix-only calibration, with and without its 20 Hz
# high-pass) and sox doing a 4x4 remix plus a 64-tap FIR per channel; and against a plain sox copy
# of the file, the floor that reading and writing it costs, also followed by a sync of the copy
# (kalto-convert syncs its output before renaming it into place). Prints wall and CPU times and
# kalto-convert's time as a ratio of each (below 1 means kalto-convert is faster).
#
#   bench/convert_speed.sh [seconds]      (default 600)
#   KALTO_CONVERT=/path/to/kalto-convert bench/convert_speed.sh   times another build of the converter
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_OF_AUDIO="${1:-600}"
BUILD_DIR="${KALTO_BUILD_DIR:-build}"
REPEATS="${KALTO_BENCH_REPEATS:-2}"

for tool in sox tetrafile python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup" >&2; exit 1; }
done
CONVERT="${KALTO_CONVERT:-}"
if [ -z "$CONVERT" ]; then
    if [ -f "$BUILD_DIR/CMakeCache.txt" ]; then
        cmake --build "$BUILD_DIR" --target kalto-convert -j 2 >/dev/null
    else
        scripts/build >/dev/null
    fi
    CONVERT="$BUILD_DIR/tools/convert/kalto-convert"
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kalto-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

echo "Generating $SECONDS_OF_AUDIO s of 4-channel 48 kHz 24-bit noise ..."
# A different noise colour per channel keeps the four capsules independent.
sox -D -n -r 48000 -b 24 -c 4 "$WORK/a-format.wav" synth "$SECONDS_OF_AUDIO" whitenoise pinknoise brownnoise \
    whitenoise vol 0.25

# tetrafile's calibration: big-endian records of a byte count, a NUL-padded command and type tag,
# then the arguments. Matrix only; rows W, X, Y, Z over the capsules FLU, FRD, BLD, BRU.
python3 - "$WORK/matrix.tetra" <<'PY'
import struct, sys

def padded(text):
    data = text.encode() + b"\0"
    return data + b"\0" * (-len(data) % 4)

def record(command, tags, *args):
    body = padded(command) + padded(tags)
    for tag, value in zip(tags[1:], args):
        body += struct.pack(">i" if tag == "i" else ">f", value)
    return struct.pack(">I", len(body)) + body

k = 0.866
rows = [[0.5, 0.5, 0.5, 0.5], [k, k, -k, -k], [k, -k, k, -k], [k, -k, -k, k]]
data = record("/tetraproc", ",i", 3) + record("/enable", ",i", 2)
for index, row in enumerate(rows):
    data += record("/matrix/row", ",iffff", index, *row)
open(sys.argv[1], "wb").write(data)
PY

# 64 taps of a windowed-sinc low-pass, the same length as the plug-in's correction filters.
FIR=$(python3 -c '
import math
n = 64
taps = []
for i in range(n):
    x = i - (n - 1) / 2
    sinc = 1.0 if x == 0 else math.sin(math.pi * 0.9 * x) / (math.pi * 0.9 * x)
    taps.append(0.9 * sinc * (0.54 - 0.46 * math.cos(2 * math.pi * i / (n - 1))))
print(" ".join("%.9f" % t for t in taps))')
REMIX="1v0.5,2v0.5,3v0.5,4v0.5 1v0.866,2v0.866,3v-0.866,4v-0.866 1v0.866,2v-0.866,3v0.866,4v-0.866 1v0.866,2v-0.866,3v-0.866,4v0.866"

declare -A WALL CPU
measure() { # name, command...
    local name=$1
    shift
    local best_wall="" best_cpu=""
    for _ in $(seq "$REPEATS"); do
        rm -f "$WORK/out.wav"
        local t
        t=$({ TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>"$WORK/stderr"; } 2>&1) ||
            { cat "$WORK/stderr" >&2; exit 1; }
        local wall cpu
        wall=$(awk '{print $1}' <<<"$t")
        cpu=$(awk '{printf "%.3f", $2 + $3}' <<<"$t")
        if [ -z "$best_wall" ] || awk "BEGIN{exit !($wall < $best_wall)}"; then best_wall=$wall; fi
        if [ -z "$best_cpu" ] || awk "BEGIN{exit !($cpu < $best_cpu)}"; then best_cpu=$cpu; fi
    done
    WALL[$name]=$best_wall
    CPU[$name]=$best_cpu
    printf "  %-34s wall %7.2f s   cpu %7.2f s\n" "$name" "$best_wall" "$best_cpu"
}

IN="$WORK/a-format.wav"
OUT="$WORK/out.wav"
echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Converting (best of $REPEATS runs each; the machine may be shared, CPU time is the steadier figure):"
measure "sox copy (I/O floor)" sox -D "$IN" "$OUT"
# The same copy made durable, as kalto-convert's output is before it takes the output's name.
measure "sox copy + sync of its output" sh -c 'sox -D "$1" "$2" && sync "$2"' sh "$IN" "$OUT"
measure "kalto-convert" "$CONVERT" --quiet --force "$IN" -o "$OUT"
measure "kalto-convert --highpass on" "$CONVERT" --quiet --force --highpass on "$IN" -o "$OUT"
measure "kalto-convert --coincidence off" "$CONVERT" --quiet --force --coincidence off "$IN" -o "$OUT"
measure "tetrafile" tetrafile --wav --24bit "$WORK/matrix.tetra" "$IN" "$OUT"
measure "tetrafile --hpf 20" tetrafile --wav --24bit --hpf 20 "$WORK/matrix.tetra" "$IN" "$OUT"
# shellcheck disable=SC2086
measure "sox remix + 64-tap fir" sox -D "$IN" -b 24 "$OUT" remix -m $REMIX fir $FIR

ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }
echo
echo "kalto-convert time / peer time (below 1: kalto-convert is faster):"
for pair in "kalto-convert:tetrafile" "kalto-convert --highpass on:tetrafile --hpf 20" \
    "kalto-convert:sox remix + 64-tap fir" "kalto-convert:sox copy (I/O floor)" \
    "kalto-convert:sox copy + sync of its output"; do
    mine=${pair%%:*}
    peer=${pair#*:}
    printf "  %-28s vs %-30s wall %s   cpu %s\n" "$mine" "$peer" "$(ratio "${WALL[$mine]}" "${WALL[$peer]}")" \
        "$(ratio "${CPU[$mine]}" "${CPU[$peer]}")"
done
awk -v s="$SECONDS_OF_AUDIO" -v w="${WALL[kalto-convert]}" \
    'BEGIN{printf "kalto-convert: %.0fx real time (wall)\n", s / w}'
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
