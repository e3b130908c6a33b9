#!/bin/bash
# Drawn frames a second of the shipped program on Wayland desktops, natively
# and through Xwayland, side by side: the same compositor, the same run,
# the two alternating.
#
#   bench/fps/run_desktop_fps.sh BUILD_DIR [ROUNDS]
#
# BUILD_DIR is a build with telvo, x_probe and the sample-data tools. Each
# desktop of the list below is started once (tests/harness.sh's
# start_desktop, in namespaces of its own, Mesa's software GL); in each
# round telvo runs RUN_S seconds natively and then through Xwayland, its
# swaps logged (TELVO_FRAME_LOG). With FPS_BEFORE=PATH, a second build of
# telvo (one before a change) runs the same two ways in every round.
# Figures per run, from the frame log: drawn frames a second over the first
# cycle's frames 25 to 625 (or to the last one drawn within RUN_S), and the
# first hold's start, in seconds after the first swap, where it came.
#
# FPS_DESKTOPS overrides the list: "NAME SIZE[@HZ] SCALE;..." as
# start_desktop takes them.
set -u
build=$(cd "${1:?build dir}" && pwd)
rounds=${2:-3}
run_s=${RUN_S:-14}
desktops=${FPS_DESKTOPS:-weston-nested 800x600 1;weston-nested 1280x960 2;mutter 800x600 1;mutter 800x600@20 1}
here=$(cd "$(dirname "$0")" && pwd)

# One desktop per process, so that the harness stops it and all it started.
if [ "${3:-}" = --one ]; then
    read -r name size scale <<<"$4"
    source "$here/../../tests/harness.sh"
    harness_begin desktop-fps
    TELVO=$build/telvo
    X_PROBE=$build/tests/real/x_probe
    MAKE_PICTURES=$(find "$build" -name make_pictures -type f -executable | head -n1)
    MAKE_SOUNDTRACK=$(find "$build" -name make_soundtrack -type f -executable | head -n1)
    make_pictures
    make_soundtrack
    start_desktop "$name" "$size" "$scale"
    programs=(telvo)
    [ -z "${FPS_BEFORE:-}" ] || programs+=(before)
    for r in $(seq "$rounds"); do
        for program in "${programs[@]}"; do
            for driver in wayland x11; do
                use_desktop "$driver"
                # use_desktop runs $TELVO; the build before takes its place
                [ "$program" = telvo ] || show_command[-1]=$FPS_BEFORE
                start_show TELVO_FRAME_LOG="$tmp/frames"
                sleep "$run_s"
                kill -TERM "$show_pid"
                wait_exit 30
                awk -v what="$name $size x$scale $program $driver" -v r="$r" '
                    $2 == 1 && n < 625 { n++; if (n == 25) a = $1; b = $1 }
                    $2 == 1 { drawn++ }
                    $2 == 0 && drawn >= 626 && !hold { hold = $1 }
                    END {
                        rate = (n > 25 && b > a) ? (n - 25) / ((b - a) / 1e6) : 0
                        printf "%s round %d: %.1f drawn frames/s, first hold %s\n", what, r, rate,
                            hold ? sprintf("%.1f s", hold / 1e6) : "not within the run"
                    }' "$tmp/frames"
            done
        done
    done
    exit 0
fi

[ -x "$build/telvo" ] || { echo "build telvo first"; exit 1; }
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), load: $(cut -d' ' -f1-3 /proc/loadavg)"
IFS=';' read -ra list <<<"$desktops"
for desktop in "${list[@]}"; do
    bash "$0" "$build" "$rounds" --one "$desktop"
done
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
