#!/bin/bash
# Runs the show under Xvfb (640x480, Mesa's software GL, no sound device) and
# saves screenshots of it for the README.
#
#   scripts/screenshot.sh BUILD_DIR OUTDIR
#
# Uses the sample data in BUILD_DIR/show/data when it is there (the
# sample_data target), else writes it with the sample-data tools of the build;
# SHOW_DATA names another data directory to use instead.
# SHOT_TIMES lists the moments, in seconds after the window appears, at which
# to take the pictures (default "1 2.5 4 6 9 14").
set -eu
build=$(cd "${1:?usage: screenshot.sh BUILD_DIR OUTDIR}" && pwd)
mkdir -p "${2:?usage: screenshot.sh BUILD_DIR OUTDIR}"
out=$(cd "$2" && pwd)
times=${SHOT_TIMES:-1 2.5 4 6 9 14}
for tool in Xvfb import xwininfo; do
    command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is needed"; exit 1; }
done
[ -x "$build/telvo" ] || { echo "screenshot.sh: $build/telvo is not built"; exit 1; }

here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/tests/harness.sh"
harness_begin shots
TELVO=$build/telvo

if [ -n "${SHOW_DATA:-}" ]; then
    data=$(cd "$SHOW_DATA" && pwd)
elif [ -f "$build/show/data/o06.bitmap" ] && [ -f "$build/show/data/fast_intro.mp3" ]; then
    data=$build/show/data
else
    MAKE_PICTURES=$(find "$build" -name make_pictures -type f -executable | head -n1)
    MAKE_SOUNDTRACK=$(find "$build" -name make_soundtrack -type f -executable | head -n1)
    [ -n "$MAKE_PICTURES" ] && [ -n "$MAKE_SOUNDTRACK" ] || { echo "screenshot.sh: build the sample_data target first"; exit 1; }
    data=$tmp/data
    mkdir -p "$data"
    make_pictures "$data"
    make_soundtrack "$data"
fi
rmdir "$work/data"
ln -s "$data" "$work/data"

start_xvfb 640x480x24
start_show
wait_window telvo 30 >/dev/null || { echo "screenshot.sh: the show ended early"; cat "$tmp/show.log"; exit 1; }
start=$(date +%s.%N)
n=0
for t in $times; do
    now=$(date +%s.%N)
    delay=$(awk -v s="$start" -v n="$now" -v t="$t" 'BEGIN { d = s + t - n; print (d > 0 ? d : 0) }')
    sleep "$delay"
    n=$((n + 1))
    import -window root "$out/show-$n.png"
    echo "$out/show-$n.png at ${t}s"
done
