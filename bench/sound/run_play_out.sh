#!/bin/bash
# What each SDL2 audio driver still holds when its device is closed right
# after the callback took the last sample, and how much silence the
# callback must pull after it before closing loses nothing; then how long
# the kit's SDL output waits after the last sample, and whether anything is
# lost. Runs play_out_bench through a PulseAudio server of its own (drivers
# "pulseaudio", and "alsa" through ALSA's pulse plugin) and on SDL's disk
# driver; reports the frames that never arrived.
#
#   bench/sound/run_play_out.sh BUILD_DIR [EXTRA_FRAMES...]
set -u
build=$(cd "${1:?build dir}" && pwd)
shift
extras=${*:-0 1024 2048 4096 6144 8192 12288}
bench=$(find "$build" -name play_out_bench -type f -executable | head -n1)
[ -n "$bench" ] || { echo "build play_out_bench first (-DTELVO_BENCH=ON)"; exit 1; }
source "$(dirname "$0")/../../tests/harness.sh"
harness_begin playout
start_pulse
seconds=2

# last_frame FILE: "first last breaks" of the counter frames in a capture
last_frame() {
    python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
data = data[: len(data) // 4 * 4]
first = last = None
breaks = 0
for l, r in struct.iter_unpack("<hh", data):
    if l == 0 and r == 0:
        continue
    n = (l & 0xFFFF) | ((r - 1) << 16)
    if first is None:
        first = n
    elif n != last + 1:
        breaks += 1
    last = n
print(first, last, breaks)
PY
}

# record DRIVER COMMAND...: runs the command on DRIVER into $tmp/rec.raw
record() {
    local driver=$1
    shift
    rec=$tmp/rec.raw
    rm -f "$rec"
    if [ "$driver" = disk ]; then
        line=$(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$rec" "$@" 2>/dev/null)
    else
        start_parec "$rec"
        line=$(SDL_AUDIODRIVER=$driver "$@")
        sleep 0.5
        stop_parec
    fi
}

echo "SDL directly, closed after EXTRA frames of silence:"
printf "%-10s %6s %9s %9s %8s %8s\n" driver extra lost_fr lost_ms extra_ms close_ms
for driver in pulseaudio alsa disk; do
    for extra in $extras; do
        record $driver "$bench" sdl $seconds "$extra"
        read -r first last breaks < <(last_frame "$rec")
        total=$((seconds * 44100))
        for f in $line; do case $f in extra_took_ms=* | close_ms=*) eval "${f%%=*}=${f#*=}" ;; esac; done
        lost=$((total - 1 - last))
        printf "%-10s %6s %9s %9s %8s %8s   (first %s, breaks %s)\n" $driver "$extra" $lost \
            "$(awk -v l=$lost 'BEGIN { printf "%.1f", l * 1000 / 44100 }')" "$extra_took_ms" "$close_ms" "$first" "$breaks"
    done
done

echo
echo "the kit's output, closed once the last buffer is reported played:"
printf "%-10s %9s %9s %12s %8s\n" driver lost_fr open_ms report_after close_ms
for driver in pulseaudio alsa disk; do
    for run in 1 2 3; do
        record $driver "$bench" kit $seconds
        read -r first last breaks < <(last_frame "$rec")
        for f in $line; do case $f in open_ms=* | last_report_after_playing_ms=* | close_ms=*) eval "${f%%=*}=${f#*=}" ;; esac; done
        printf "%-10s %9s %9s %12s %8s   (first %s, breaks %s)\n" $driver $((seconds * 44100 - 1 - last)) "$open_ms" \
            "$last_report_after_playing_ms" "$close_ms" "$first" "$breaks"
    done
done
