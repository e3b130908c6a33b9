#!/bin/bash
# Frame rate of the program's loop against the bare SDL2 loop, alternating
# runs on one Xvfb with Mesa's software GL.
#
#   bench/fps/run_fps.sh BUILD_DIR [RUNS]
#
# BUILD_DIR is a build configured with -DTELVO_BENCH=ON and built (targets
# telvo-unpaced, bare_loop, and the sample-data tools if present).
# telvo-unpaced is the program with the layer's pace of 60 frames a second
# lifted through its test hook: everything else of telvo, the loop, the
# layer and the swaps, is in it. Both draw the
# show's first cycle, which has no hold; the program logs its buffer swaps
# (TELVO_FRAME_LOG), the bare loop logs its own. Two figures per run:
#   early: swaps from 0.25 s to 4 s after the first one (or to the cycle's
#          end if that comes sooner): the layer and the loop, before the sound
#          kit's four device buffers are full;
#   cycle: swaps 25 to 625, the whole cycle: from about 4.7 s on, each sound
#          poll also waits for the device to finish a buffer.
set -eu
build=$(cd "${1:?build dir}" && pwd)
runs=${2:-5}
telvo=$build/telvo-unpaced
bare=$build/bench/fps/bare_loop
[ -x "$telvo" ] && [ -x "$bare" ] || { echo "build telvo-unpaced and bare_loop first (-DTELVO_BENCH=ON)"; exit 1; }

source "$(dirname "$0")/../../tests/harness.sh"
harness_begin fps
start_xvfb 640x480x24
export LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy
# Both ask for swap interval 0 (telvo-unpaced through its lifted pace), so
# both draw as fast as they can. (Xvfb has no retrace and llvmpipe there
# offers no swap control, so the interval only matters on other set-ups.)
# FPS_CPU=N pins both programs to CPU N with one rasteriser thread, for an
# idle machine. By default the scheduler and llvmpipe's own threads are left
# alone, which scatters less on a machine busy with other work.
cpu=${FPS_CPU:-none}
launcher=()
if [ "$cpu" != none ]; then
    export LP_NUM_THREADS=${LP_NUM_THREADS:-1}
    launcher=(taskset -c "$cpu")
fi

MAKE_PICTURES=$(find "$build" -name make_pictures -type f -executable | head -n1)
MAKE_SOUNDTRACK=$(find "$build" -name make_soundtrack -type f -executable | head -n1)
make_pictures
make_soundtrack

# Frame rates from a log of swap times in microseconds since the first swap.
fps_cycle() { awk 'NR == 25 { a = $1 } NR == 625 { b = $1 } END { if (b > a) printf "%.1f\n", 600 / ((b - a) / 1e6); else print "nan" }' "$1"; }
fps_early() {
    awk 'NR <= 625 { t[NR] = $1; n = NR }
         END {
             end = 4000000; if (t[n] < end) end = t[n]
             for (i = 1; i <= n; i++) { if (!first && t[i] >= 250000) first = i; if (t[i] <= end) last = i }
             if (last > first) printf "%.1f\n", (last - first) / ((t[last] - t[first]) / 1e6); else print "nan"
         }' "$1"
}
# The typical frame: 1 / median interval between swaps 25 and 625, which a
# busy machine's occasional preemptions do not move.
fps_typical() {
    awk 'NR > 25 && NR <= 625 { print $1 - p } { p = $1 }' "$1" | sort -n |
        awk '{ v[NR] = $1 } END { printf "%.1f\n", 1e6 / v[int((NR + 1) / 2)] }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# run_telvo LOG: the program for wait_s seconds, its swaps logged to LOG
run_telvo() {
    local log=$1 pid
    (cd "$tmp/work" && TELVO_FRAME_LOG="$log" exec "${launcher[@]}" "$telvo") >"$tmp/telvo.out" 2>&1 &
    pid=$!
    track "$pid"
    sleep "$wait_s"
    kill -TERM "$pid"
    wait "$pid" || true
    [ "$(wc -l <"$log")" -ge 625 ] || { echo "run $r: fewer than 625 swaps in ${wait_s}s"; exit 1; }
}

echo "run  typical: bare telvo ratio   early: bare telvo ratio   cycle: bare telvo ratio"
: >"$tmp/typical"; : >"$tmp/early"; : >"$tmp/cycle"; : >"$tmp/best"
for r in $(seq "$runs"); do
    (cd "$tmp/work" && "${launcher[@]}" "$bare" data "$tmp/bare.log")
    bare_early=$(fps_early "$tmp/bare.log")
    bare_cycle=$(fps_cycle "$tmp/bare.log")
    bare_typical=$(fps_typical "$tmp/bare.log")
    # Long enough for start-up and the first cycle at the bare loop's pace,
    # with room to spare; the swaps of the hold that follows are not counted.
    wait_s=$(awk -v f="$bare_cycle" 'BEGIN { printf "%d", 4 + 2 * 625 / f }')
    run_telvo "$tmp/telvo.log"
    telvo_early=$(fps_early "$tmp/telvo.log")
    telvo_cycle=$(fps_cycle "$tmp/telvo.log")
    telvo_typical=$(fps_typical "$tmp/telvo.log")
    ratio "$telvo_typical" "$bare_typical" >>"$tmp/typical"; echo >>"$tmp/typical"
    echo "$bare_early $telvo_early" >>"$tmp/best"
    ratio "$telvo_early" "$bare_early" >>"$tmp/early"; echo >>"$tmp/early"
    ratio "$telvo_cycle" "$bare_cycle" >>"$tmp/cycle"; echo >>"$tmp/cycle"
    echo "$r    $bare_typical $telvo_typical $(ratio "$telvo_typical" "$bare_typical")   $bare_early $telvo_early $(ratio "$telvo_early" "$bare_early")   $bare_cycle $telvo_cycle $(ratio "$telvo_cycle" "$bare_cycle")"
done
best=$(awk '$1 > b { b = $1 } $2 > t { t = $2 } END { printf "%.3f (best bare %.1f, best telvo %.1f fps)", t / b, b, t }' "$tmp/best")
echo "typical frame, median ratio (telvo / bare): $(median <"$tmp/typical")"
echo "early, median ratio (telvo / bare): $(median <"$tmp/early")"
echo "early, best of $runs: $best"
echo "cycle, median ratio (telvo / bare): $(median <"$tmp/cycle")"
