#!/usr/bin/env bash
# Times a batch of 20 four-channel 48 kHz 24-bit takes converted one at a time (--jobs 1) and two at
# a time (--jobs 2), alternating, and checks that both give the same files byte for byte. Prints each
# round's wall and CPU times, the median of each and the load average before and after: on a shared
# machine the load says how far the figures can be trusted.
#
#   bench/batch_jobs.sh [seconds per take] [rounds]     (default 30 s, 5 rounds)
#   KALTO_CONVERT=/path/to/kalto-convert bench/batch_jobs.sh   times another build
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_PER_TAKE="${1:-30}"
ROUNDS="${2:-5}"
CONVERT="${KALTO_CONVERT:-${KALTO_BUILD_DIR:-build}/tools/convert/kalto-convert}"
command -v sox >/dev/null || { echo "missing sox: run scripts/setup" >&2; exit 1; }
[ -x "$CONVERT" ] || { echo "no converter at $CONVERT: build the kalto-convert target" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/kalto-batch-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/card"
for i in $(seq -w 1 20); do
    sox -D -n -r 48000 -b 24 -c 4 "$WORK/card/TAKE$i.WAV" synth "$SECONDS_PER_TAKE" whitenoise pinknoise \
        brownnoise whitenoise vol 0.25
done

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
declare -A walls
for round in $(seq 1 "$ROUNDS"); do
    for jobs in 1 2; do
        rm -rf "$WORK/out$jobs"
        /usr/bin/time -f "%e %U %S" -o "$WORK/time" "$CONVERT" --batch --quiet --jobs "$jobs" \
            -o "$WORK/out$jobs" "$WORK/card" >/dev/null
        read -r wall user sys <"$WORK/time"
        printf 'round %d, --jobs %d: %6.2f s wall, %6.2f s user, %5.2f s system\n' "$round" "$jobs" "$wall" \
            "$user" "$sys"
        walls[$jobs]+="$wall "
    done
    for f in "$WORK/out1"/*; do
        cmp -s "$f" "$WORK/out2/$(basename "$f")" || { echo "$(basename "$f") differs between 1 and 2 jobs" >&2; exit 1; }
    done
done
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
m1=$(echo "${walls[1]}" | median)
m2=$(echo "${walls[2]}" | median)
echo "median wall: --jobs 1 $m1 s, --jobs 2 $m2 s ($(awk -v a="$m1" -v b="$m2" 'BEGIN { printf "%.2f", a / b }')x); outputs identical"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
