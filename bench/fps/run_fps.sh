#!/bin/bash
# Frame rate of the program's loop against the bare SDL2 loop, alternating
# runs on one Xvfb with Mesa's software GL.
#
#   bench/fps/run_fps.sh BUILD_DIR [RUNS]
#
# BUILD_DIR is a build configured with -DTELVO_BENCH=ON and built (targets
# telvo, bare_loop, and the sample-data tools if present). Each run measures
# frames 25 to 625 of the show's first cycle, which has no hold: the program
# logs its buffer swaps (TELVO_FRAME_LOG), the bare loop logs its own.
set -eu
build=$(cd "${1:?build dir}" && pwd)
runs=${2:-5}
telvo=$build/telvo
bare=$build/bench/fps/bare_loop
[ -x "$telvo" ] && [ -x "$bare" ] || { echo "build telvo and bare_loop first (-DTELVO_BENCH=ON)"; exit 1; }

tmp=$(mktemp -d /tmp/telvo-fps.XXXXXX)
x_pid=""
cleanup() { [ -n "$x_pid" ] && kill "$x_pid" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$tmp/displayno" >"$tmp/x.log" 2>&1 &
x_pid=$!
for _ in $(seq 100); do [ -s "$tmp/displayno" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$tmp/displayno")" LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy

mkdir -p "$tmp/work/data"
pics=$(find "$build" -name make_pictures -type f -executable | head -n1)
sound=$(find "$build" -name make_soundtrack -type f -executable | head -n1)
if [ -n "$pics" ]; then
    "$pics" "$tmp/work/data" >/dev/null
else
    i=0
    for n in 01empty 02introscreen 03delmarin 04title 01 02 03 04 05 06 07 08 09 10 11 12 o01 o02 o03 o04 o05 o06; do
        convert -size 256x256 plasma:fractal -fill white -gravity center -pointsize 90 -annotate 0 "$i" "BMP3:$tmp/work/data/$n.bitmap"
        i=$((i + 1))
    done
fi
if [ -n "$sound" ]; then
    "$sound" "$tmp/work/data" >/dev/null
else
    python3 -c "
import math, struct, wave
w = wave.open('$tmp/tone.wav', 'w'); w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
w.writeframes(b''.join(struct.pack('<hh', s, s) for s in (int(6000 * math.sin(i * 0.0627)) for i in range(44100 * 30))))"
    lame --quiet "$tmp/tone.wav" "$tmp/work/data/fast_intro.mp3"
fi

# fps over swaps 25..625 of a log of swap times in microseconds
fps_of() { awk 'NR == 25 { a = $1 } NR == 625 { b = $1 } END { if (b > a) printf "%.1f\n", 600 / ((b - a) / 1e6); else print "nan" }' "$1"; }

echo "run  bare_fps  telvo_fps  ratio"
ratios=()
for r in $(seq "$runs"); do
    (cd "$tmp/work" && "$bare" data "$tmp/bare.log")
    bare_fps=$(fps_of "$tmp/bare.log")
    # Long enough for start-up and the first cycle at the bare loop's pace,
    # with room to spare; the swaps of the hold that follows are not counted.
    wait_s=$(awk -v f="$bare_fps" 'BEGIN { printf "%d", 4 + 2 * 625 / f }')
    (cd "$tmp/work" && TELVO_FRAME_LOG="$tmp/telvo.log" exec "$telvo") >"$tmp/telvo.out" 2>&1 &
    pid=$!
    sleep "$wait_s"
    kill -TERM "$pid"
    wait "$pid" || true
    [ "$(wc -l <"$tmp/telvo.log")" -ge 625 ] || { echo "run $r: fewer than 625 swaps in ${wait_s}s"; exit 1; }
    telvo_fps=$(fps_of "$tmp/telvo.log")
    ratio=$(awk -v a="$telvo_fps" -v b="$bare_fps" 'BEGIN { printf "%.3f", a / b }')
    ratios+=("$ratio")
    echo "$r    $bare_fps    $telvo_fps    $ratio"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "median ratio (telvo / bare): $median"
