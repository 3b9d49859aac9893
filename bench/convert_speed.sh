#!/usr/bin/env bash
# Times kalto-convert on a ten-minute 4-channel 48 kHz 24-bit recording against two peers run on
# the same file in the same run: tetrafile (matrix-only calibration, with and without its 20 Hz
# high-pass) and sox doing a 4x4 remix plus a 64-tap FIR per channel; and against a plain sox copy
# of the file, the floor that reading and writing it costs, also followed by a sync of the copy
# (kalto-convert syncs its output before renaming it into place), and dd storing as many bytes
# durably, straight to the disk. Prints wall and CPU times (best and median of the rounds) and
# kalto-convert's time as a ratio of each (below 1 means kalto-convert is faster).
#
#   bench/convert_speed.sh [seconds]      (default 600)
#   KALTO_CONVERT=/path/to/kalto-convert bench/convert_speed.sh   times another build of the converter
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_OF_AUDIO="${1:-600}"
BUILD_DIR="${KALTO_BUILD_DIR:-build}"
REPEATS="${KALTO_BENCH_REPEATS:-5}"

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

# Every round runs each command once, in the same order, so a slow spell of a shared machine falls
# on all of them rather than on one command's repeats. Before each run the last output is deleted
# and the disk settled (untimed), so no run pays for another's write-back.
NAMES=()
COMMANDS=()
add() { # name, command...
    NAMES+=("$1")
    shift
    COMMANDS+=("$(printf '%q ' "$@")")
}

IN="$WORK/a-format.wav"
OUT="$WORK/out.wav"
add "sox copy (I/O floor)" sox -D "$IN" "$OUT"
# The same copy made durable, as kalto-convert's output is before it takes the output's name.
# shellcheck disable=SC2016
add "sox copy + sync of its output" sh -c 'sox -D "$1" "$2" && sync "$2"' sh "$IN" "$OUT"
# What storing that many bytes durably costs the disk alone (the input has the output's size):
# straight to the disk in 4 MB writes, past the page cache, then synced.
add "durable write (dd, direct)" dd if="$IN" of="$OUT" bs=4M oflag=direct conv=fsync status=none
add "kalto-convert" "$CONVERT" --quiet --force "$IN" -o "$OUT"
add "kalto-convert --highpass on" "$CONVERT" --quiet --force --highpass on "$IN" -o "$OUT"
add "kalto-convert --coincidence off" "$CONVERT" --quiet --force --coincidence off "$IN" -o "$OUT"
# Two ears for headphones: a sox copy of the input is the mark it must stay within 1.5 times of.
# The converter keeps the head-related set it read in its cache folder: the first line renders with
# the set already there (every run after a set's first), the second with the folder emptied first,
# as the first render through a set does.
CACHED="$WORK/cache"
add "kalto-convert --format binaural" env XDG_CACHE_HOME="$CACHED" "$CONVERT" --quiet --force --format binaural \
    "$IN" -o "$OUT"
# shellcheck disable=SC2016
add "binaural, set not yet cached" sh -c 'rm -rf "$1" && XDG_CACHE_HOME="$1" exec "$2" --quiet --force \
    --format binaural "$3" -o "$4"' sh "$WORK/empty-cache" "$CONVERT" "$IN" "$OUT"
add "tetrafile" tetrafile --wav --24bit "$WORK/matrix.tetra" "$IN" "$OUT"
add "tetrafile --hpf 20" tetrafile --wav --24bit --hpf 20 "$WORK/matrix.tetra" "$IN" "$OUT"
# shellcheck disable=SC2086
add "sox remix + 64-tap fir" sox -D "$IN" -b 24 "$OUT" remix -m $REMIX fir $FIR

# Fills the cache for the first binaural line, untimed.
XDG_CACHE_HOME="$CACHED" "$CONVERT" --quiet --force --format binaural "$IN" -o "$OUT"

declare -A WALLS CPUS
echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Converting ($REPEATS rounds; the machine may be shared, CPU time is the steadier figure) ..."
for _ in $(seq "$REPEATS"); do
    for i in "${!NAMES[@]}"; do
        rm -f "$OUT"
        sync
        t=$({ TIMEFORMAT='%R %U %S'; time eval "${COMMANDS[$i]}" >/dev/null 2>"$WORK/stderr"; } 2>&1) ||
            { cat "$WORK/stderr" >&2; exit 1; }
        WALLS[${NAMES[$i]}]+="$(awk '{print $1}' <<<"$t") "
        CPUS[${NAMES[$i]}]+="$(awk '{printf "%.3f", $2 + $3}' <<<"$t") "
    done
done

best() { tr ' ' '\n' <<<"$1" | grep . | sort -g | head -1; }
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
declare -A WALL CPU MWALL MCPU
echo "                                      best of $REPEATS               median"
for name in "${NAMES[@]}"; do
    WALL[$name]=$(best "${WALLS[$name]}")
    CPU[$name]=$(best "${CPUS[$name]}")
    MWALL[$name]=$(median "${WALLS[$name]}")
    MCPU[$name]=$(median "${CPUS[$name]}")
    printf "  %-34s wall %5.2f s  cpu %5.2f s   wall %5.2f s  cpu %5.2f s\n" "$name" "${WALL[$name]}" \
        "${CPU[$name]}" "${MWALL[$name]}" "${MCPU[$name]}"
done

ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }
echo
echo "kalto-convert time / peer time (below 1: kalto-convert is faster):"
echo "                                                                    best of $REPEATS          median"
for pair in "kalto-convert:tetrafile" "kalto-convert --highpass on:tetrafile --hpf 20" \
    "kalto-convert:sox remix + 64-tap fir" "kalto-convert:sox copy (I/O floor)" \
    "kalto-convert:sox copy + sync of its output" "kalto-convert:durable write (dd, direct)" \
    "kalto-convert --format binaural:sox copy (I/O floor)" "binaural, set not yet cached:sox copy (I/O floor)"; do
    mine=${pair%%:*}
    peer=${pair#*:}
    printf "  %-28s vs %-30s wall %s  cpu %s   wall %s  cpu %s\n" "$mine" "$peer" \
        "$(ratio "${WALL[$mine]}" "${WALL[$peer]}")" "$(ratio "${CPU[$mine]}" "${CPU[$peer]}")" \
        "$(ratio "${MWALL[$mine]}" "${MWALL[$peer]}")" "$(ratio "${MCPU[$mine]}" "${MCPU[$peer]}")"
done
awk -v s="$SECONDS_OF_AUDIO" -v w="${WALL[kalto-convert]}" \
    'BEGIN{printf "kalto-convert: %.0fx real time (wall, best)\n", s / w}'
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
