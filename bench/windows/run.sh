#!/bin/bash
# The native program against the Windows program under wine, alternating
# on one X server (Xorg's dummy driver where it can be had, with the real
# switch to 640x480; else Xvfb), both with Mesa's llvmpipe on two threads and
# the same PulseAudio server of the run's own, the sample data:
#
#   bench/windows/run.sh [RUNS]
#
# Builds what is missing: build-bench (the native program with -O2 -g, and
# frame_watch) and build-windows/telvo-unpaced.exe (scripts/build-windows.sh).
# Both programs run as telvo-unpaced, their pace of 60 frames a second lifted
# by their test builds, so the figures say what each can draw. The wine
# prefix is made once, before the runs, and its wine server stays up
# between them, as on a desktop that has run wine before; a first round of
# both is run and shown but not counted.
#
# Per run, from outside the program (frame_watch: the X server's damage
# reports on the window, one per buffer swap), three figures:
#   first:  milliseconds from the launch to the first frame; the window's
#           first paint (its background, when it is mapped) comes a few
#           hundred milliseconds before the frames and is not one of them,
#           so the first frame is the first report followed by another
#           within 100 ms;
#   fps:    frames 25 to 625 of the first cycle, which has no hold;
#   rss:    the program process's peak resident memory (VmHWM) at the end of
#           the first cycle;
#   all:    the resident memory of everything the show needs then: the
#           program's (VmRSS), and under wine also the private memory
#           (Private_Clean + Private_Dirty) of the wine server and the
#           prefix's system processes; what they share with the program is
#           counted once, in the program.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-3}
build=${BENCH_BUILD:-$here/build-bench}
jobs=$(nproc)

"$here/scripts/install-deps.sh" show headless test windows wine
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELVO_BENCH=ON -DTELVO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target telvo-unpaced frame_watch make_pictures make_soundtrack >/dev/null
"$here/scripts/build-windows.sh" "$here/build-windows" >/dev/null
exe=$here/build-windows/telvo-unpaced.exe
frame_watch=$build/bench/windows/frame_watch

source "$here/tests/harness.sh"
harness_begin bench-windows
need xdotool
if have_xorg_dummy; then server="Xorg dummy driver, 1024x768 desktop"; start_xorg with-640; else
    server="Xvfb 640x480"; start_xvfb 640x480x24; fi
start_pulse
start_wine_prefix
MAKE_PICTURES=$build/tools/pictures/make_pictures
MAKE_SOUNDTRACK=$build/tools/soundtrack/make_soundtrack
make_pictures
make_soundtrack

now_us() { date +%s%6N; }
lines() { wc -l <"$1"; }

# first_frame LOG START_US: milliseconds to the first report followed by
# another within 100 ms; prints the report's line number after it
first_frame() {
    awk -v t0="$2" 'NR > 1 && $1 - p < 100000 && !done { printf "%.0f %d\n", (p - t0) / 1000, NR - 1; done = 1 } { p = $1 }' "$1"
}

# fps LOG FIRST_LINE: frames 25 to 625 counted from the first frame
fps() {
    awk -v f="$2" 'NR == f + 24 { a = $1 } NR == f + 624 { b = $1 } END { if (b > a) printf "%.1f\n", 600 / ((b - a) / 1e6); else print "nan" }' "$1"
}

kib_of() { awk -v k="$2" '$1 == k":" { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
private_of() { awk '$1 ~ /^Private_(Clean|Dirty):$/ { k += $2 } END { print k + 0 }' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }

# The program's resident memory and, under wine, the private memory of the
# prefix's other processes: the wine server and the system processes wine
# runs beside the program.
all_kib() {
    local pid total kib
    total=$(kib_of "$1" VmRSS)
    if [ "$2" = wine ]; then
        for pid in $(pgrep -f 'wineserver|\.exe' || true); do
            [ "$pid" = "$1" ] && continue
            tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "WINEPREFIX=$WINEPREFIX" ||
                [ "$pid" = "$wine_server_pid" ] || continue
            kib=$(private_of "$pid")
            total=$((total + ${kib:-0}))
        done
    fi
    echo "$total"
}

# measure native|wine: one run; appends "KIND FIRST_MS FPS RSS_KIB ALL_KIB"
measure() {
    local kind=$1 log=$tmp/frames.$1 watch_pid t0 pid end first line rate rss all win
    "$frame_watch" telvo >"$log" 2>"$tmp/watch.log" &
    watch_pid=$!
    track "$watch_pid"
    sleep 0.3
    if [ "$kind" = native ]; then
        show_command=("$build/telvo-unpaced")
    else
        use_wine "$exe" 180
    fi
    t0=$(now_us)
    start_show SDL_AUDIODRIVER=pulseaudio LP_NUM_THREADS=2
    end=$((SECONDS + 90))
    while [ "$(lines "$log")" -lt 640 ]; do
        alive "$show_pid" || fail "$kind: the program ended early"
        [ $SECONDS -lt $end ] || fail "$kind: only $(lines "$log") frames in 90 s"
        sleep 0.2
    done
    pid=$show_pid
    [ "$kind" = wine ] && pid=$(pgrep -P "$show_pid" | head -n1)
    rss=$(kib_of "$pid" VmHWM)
    all=$(all_kib "$pid" "$kind")
    win=$(find_window telvo | head -n1)
    timeout 5 xdotool windowfocus --sync "$win" 2>/dev/null || true
    press Escape
    wait_exit 30
    stop_pid "$watch_pid"
    read -r first line <<<"$(first_frame "$log" "$t0")"
    rate=$(fps "$log" "$line")
    echo "$kind $first $rate $rss $all" >>"$tmp/results"
    printf "%-6s %6s ms %8s fps %8.1f MB %8.1f MB\n" "$kind" "$first" "$rate" \
        "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" "$(awk -v k="$all" 'BEGIN { print k / 1024 }')"
}

echo "$server; $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
echo "kind   first frame     frames/s   program RSS   all"
# A first round not counted: the first launch in the prefix also starts
# wine's desktop process, and the first native one reads the libraries from
# disk.
: >"$tmp/results"
measure native
measure wine
echo "(first round above not counted)"
: >"$tmp/results"
for r in $(seq "$runs"); do
    measure native
    measure wine
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { awk -v k="$1" -v c="$2" '$1 == k { print $c }' "$tmp/results" | median; }
nf=$(col native 2); wf=$(col wine 2)
nr=$(col native 3); wr=$(col wine 3)
nm=$(col native 4); wm=$(col wine 4); na=$(col native 5); wa=$(col wine 5)
echo
echo "median over $runs runs each:"
awk -v nf="$nf" -v wf="$wf" -v nr="$nr" -v wr="$wr" -v nm="$nm" -v wm="$wm" -v na="$na" -v wa="$wa" 'BEGIN {
    printf "first frame:  native %d ms, wine %d ms: native %.2fx as fast\n", nf, wf, wf / nf
    printf "frame rate:   native %.1f, wine %.1f frames/s: native %.2fx\n", nr, wr, nr / wr
    printf "program RSS:  native %.1f MB, wine %.1f MB: native %.0f%% of it\n", nm / 1024, wm / 1024, 100 * nm / wm
    printf "all:          native %.1f MB, wine %.1f MB: native %.0f%% of it\n", na / 1024, wa / 1024, 100 * na / wa
}'
