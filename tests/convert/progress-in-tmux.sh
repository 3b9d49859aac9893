#!/bin/sh
# What a user sees on an 80-column terminal while a batch converts a two-hour take and a short one:
# tmux runs the built command (with a report, as a user checking a card would, which also keeps
# the conversion long enough to watch) in an 80 by 20 pane, and the pane is read twenty times a second from
# start to end, with one job and with two side by side. Proves that no more than one row ever holds progress (a line that wrapped would leave
# stale rows behind), that progress was shown with the time left and the take's place in the batch,
# and that nothing of it is left once the run ends. Also proves that with stderr not a terminal no
# redraw (carriage return) is written at all. Exits 77 (skipped) without tmux or sox.
# Usage: progress-in-tmux.sh KALTO_CONVERT
set -u
convert=$1
command -v tmux >/dev/null 2>&1 && command -v sox >/dev/null 2>&1 || { echo "tmux or sox is not installed"; exit 77; }

dir=$(mktemp -d)
socket="kalto-progress-$$"
cleanup() { tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT

# Two hours of faint noise at a low rate, so the take is long but quick to make and convert.
sox -n -r 4000 -c 4 -b 16 "$dir/CARD_TAKE_0001_two_hours.wav" synth 2:00:00 whitenoise vol 0.01 || exit 1
sox -n -r 4000 -c 4 -b 16 "$dir/CARD_TAKE_0002.wav" synth 0:20:00 whitenoise vol 0.01 || exit 1

# One job draws each take's line in turn; two share one line for the batch.
for jobs in 1 2; do
rm -rf "$dir/out"
tmux -L "$socket" new-session -d -x 80 -y 20 -s progress \
    "'$convert' --batch --jobs $jobs --report '$dir/report.json' -o '$dir/out' '$dir/CARD_TAKE_0001_two_hours.wav' '$dir/CARD_TAKE_0002.wav'; echo EXIT=\$?; sleep 600"

captures=0 shown=0 withTimeLeft=0 withPlace=0 failures=0
while :; do
    screen=$(tmux -L "$socket" capture-pane -p -t progress) || break
    captures=$((captures + 1))
    rows=$(printf '%s\n' "$screen" | grep -c '[0-9]%')
    if [ "$rows" -gt 1 ]; then
        failures=$((failures + 1))
        printf 'more than one progress row:\n%s\n' "$screen"
    fi
    if [ "$rows" -eq 1 ]; then
        shown=$((shown + 1))
        [ -n "${VERBOSE:-}" ] && printf '%s\n' "$screen" | grep '[0-9]%'
        printf '%s\n' "$screen" | grep -q '[0-9]:[0-9][0-9] left' && withTimeLeft=$((withTimeLeft + 1))
        printf '%s\n' "$screen" | grep -q '^\[[12]/2\] CARD_TA.*batch [0-9]*%' && withPlace=$((withPlace + 1))
    fi
    printf '%s\n' "$screen" | grep -q '^EXIT=' && break
    [ "$captures" -gt 12000 ] && { echo "the run did not end"; exit 1; }
    sleep 0.05
done

echo "--jobs $jobs: $captures captures, progress shown in $shown, with time left in $withTimeLeft, with the take's place in $withPlace"
printf '%s\n' "$screen"
printf '%s\n' "$screen" | grep -q '^EXIT=0$' || { echo "the run failed"; exit 1; }
printf '%s\n' "$screen" | grep -q '[0-9]%' && { echo "progress was left on the screen"; exit 1; }
[ "$failures" -eq 0 ] || exit 1
[ "$shown" -ge 5 ] && [ "$withTimeLeft" -ge 3 ] && [ "$withPlace" -ge 3 ] || { echo "too little progress seen"; exit 1; }
tmux -L "$socket" kill-server 2>/dev/null
done

# Not a terminal: only the closing lines, no redraw.
"$convert" --batch --force -o "$dir/out" "$dir/CARD_TAKE_0002.wav" 2>"$dir/err.txt" >/dev/null || exit 1
if grep -q "$(printf '\r')" "$dir/err.txt"; then echo "a redraw went to a file"; exit 1; fi
cat "$dir/err.txt"
exit 0
