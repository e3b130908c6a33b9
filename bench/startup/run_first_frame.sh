#!/usr/bin/env bash
# Process start to first frame: telvo against a bare SDL2 program that reads
# the same 22 pictures with stb_image and draws one frame
# (bare_first_frame.cpp), on displays where no window manager answers:
#   xvfb   a 640 x 480 Xvfb (the mode is the desktop's own)
#   xorg   Xorg's dummy driver at 1024 x 768 offering 640 x 480 (the mode
#          really switches), when it can be started here (root)
# Both programs run with Mesa's software GL, SDL's dummy audio output and a
# session bus of the run's own (as on a desktop). The clock is a preloaded
# library that notes the first buffer swap (first_swap_clock.c), against the
# time taken just before the program is started.
#
# Usage: run_first_frame.sh [BUILD_DIR] [ROUNDS]   (default build-bench, 9)
# Prints every run, then per display the medians and telvo's ratio.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build-bench}
rounds=${2:-9}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELVO_BENCH=ON -DTELVO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target telvo bare_first_frame first_swap_clock sample_data >/dev/null
build=$(cd "$build" && pwd)

source "$here/tests/harness.sh"
harness_begin first-frame
command -v dbus-daemon >/dev/null || skip "dbus-daemon is not installed"
dbus-daemon --session --address="unix:path=$tmp/bus" --nofork --nopidfile >"$tmp/dbus.log" 2>&1 &
track $!
export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/bus"
cp -r "$build/show/data/." "$work/data/"

# one PROGRAM: milliseconds from start to its first frame
one() {
    local out=$tmp/first-frame pid _
    rm -f "$out"
    (
        cd "$work"
        TELVO_BENCH_START_NS=$(date +%s%N) TELVO_BENCH_OUT=$out \
            LD_PRELOAD="$build/bench/startup/libfirst_swap_clock.so" \
            LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy exec "$1"
    ) >"$tmp/program.log" 2>&1 &
    pid=$!
    for _ in $(seq 200); do
        [ -s "$out" ] && break
        alive "$pid" || break
        sleep 0.02
    done
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ -s "$out" ] || { cat "$tmp/program.log" >&2; fail "$1 showed no frame"; }
    cat "$out"
}

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

measure() {
    local display=$1 i bare telvo
    : >"$tmp/bare.txt"
    : >"$tmp/telvo.txt"
    for i in $(seq "$rounds"); do
        bare=$(one "$build/bench/startup/bare_first_frame")
        telvo=$(one "$build/telvo")
        echo "$display round $i: bare $bare ms, telvo $telvo ms"
        echo "$bare" >>"$tmp/bare.txt"
        echo "$telvo" >>"$tmp/telvo.txt"
    done
    bare=$(median <"$tmp/bare.txt")
    telvo=$(median <"$tmp/telvo.txt")
    echo "$display median: bare $bare ms, telvo $telvo ms, ratio $(awk -v t="$telvo" -v b="$bare" 'BEGIN {printf "%.2f", t / b}')"
}

start_xvfb 640x480x24
measure xvfb
stop_pid "$x_pid"
if have_xorg_dummy; then
    start_xorg with-640
    measure xorg
    expect_mode 1024x768 "after the runs"
else
    echo "xorg: skipped (Xorg's dummy driver needs root and the driver package)"
fi
