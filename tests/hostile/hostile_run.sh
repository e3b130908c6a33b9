#!/bin/bash
# Runs the whole show for real under Xvfb with hostile data or on a hostile
# machine, and checks that it still runs to its end. One scenario per call:
#
#   hostile_run.sh broken_data     three pictures broken (garbage, cut short,
#                                  emptied) and the soundtrack cut off halfway:
#                                  one box per picture, the music up to the
#                                  cut without a gap, then silence
#   hostile_run.sh sanitized_show  for the sanitizer build: the same pictures
#                                  broken and the soundtrack damaged halfway:
#                                  no sanitizer report, resident memory flat
#                                  after start-up, the music up to the damage
#   hostile_run.sh busy_machine    the intact show with every core busy: the
#                                  whole soundtrack without a gap
#   hostile_run.sh failure_rows    start-up failures from real causes (the
#                                  soundtrack missing, empty, not MPEG; no
#                                  picture at all), each run to its box and
#                                  the end of the process: the box's text,
#                                  exit status 0, no sanitizer report
#
# Environment: TELVO_UNPACED (the program, its pace lifted), MAKE_PICTURES,
# MAKE_SOUNDTRACK (the sample-data tools), BOX_SHIM (the box-logging
# preload). Exits 77 (skipped) when Xvfb, a tool or the sample data cannot be
# had. KEEP_TMP=1 keeps the scratch directory. Figures go to stdout.
set -u

scenario=${1:?scenario}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../harness.sh"
harness_begin hostile
harness_logs=(show.log boxes 'sanitizer.*')
load_pids=()

[ -x "${TELVO_UNPACED:-}" ] || fail "TELVO_UNPACED does not name the built program without its pace"
[ -x "${MAKE_PICTURES:-}" ] || skip "no make_pictures tool"
[ -x "${MAKE_SOUNDTRACK:-}" ] || skip "no make_soundtrack tool"
[ -f "${BOX_SHIM:-}" ] || fail "BOX_SHIM does not name the box-logging preload"
need xdotool xwininfo mpg123

# --- X server and data -----------------------------------------------------

start_xvfb 640x480x24
make_pictures
make_soundtrack
track=$work/data/fast_intro.mp3
[ -s "$track" ] || fail "make_soundtrack wrote no $track"
cp "$track" "$tmp/intact.mp3"

# The stream's own decode and format, as the decoder gives them.
read -r rate channels track_seconds < <(python3 "$here/sound_check.py" decode "$tmp/intact.mp3" "$tmp/intact.raw")
[ -n "${rate:-}" ] && [ -n "${channels:-}" ] || fail "cannot decode the soundtrack"
track_bytes=$(stat -c %s "$tmp/intact.mp3")
note "soundtrack: $track_bytes bytes, $rate Hz, $channels channel(s), $track_seconds s"

# --- the show --------------------------------------------------------------

# Sanitizer reports go to files, so that a report is seen even when the
# process still exits 0. The preload comes first in the library list, ahead
# of the sanitizer runtime, which is harmless: it needs nothing of it.
# These runs are about broken data, the sanitizers and the sound under load,
# not about the display's pacing: they run telvo-unpaced, the program with
# the layer's pace of 60 frames a second lifted by its test hook, so the
# frames go as fast as the software renderer draws them and the show takes
# little more than its 20 holds.
frame_log=$tmp/frames
show_command=("$TELVO_UNPACED")
run_show() {
    start_show SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/played.raw" \
        TELVO_FRAME_LOG="$frame_log" TELVO_BOX_LOG="$tmp/boxes" TELVO_SOUND_STATS="$tmp/sound-stats" \
        LD_PRELOAD="$BOX_SHIM" \
        ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=1:log_path=$tmp/sanitizer.asan:${HOSTILE_ASAN_OPTIONS:-}" \
        LSAN_OPTIONS="suppressions=$here/lsan-third-party.supp:print_suppressions=0" \
        UBSAN_OPTIONS="print_stacktrace=1:log_path=$tmp/sanitizer.ubsan"
}

# Resident memory of the show, one "seconds kilobytes" line a second.
start_sampling() {
    (
        while [ -r "/proc/$show_pid/status" ]; do
            kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$show_pid/status" 2>/dev/null)
            [ -n "$kb" ] && echo "$((SECONDS - started)) $kb"
            sleep 1
        done
    ) >"$tmp/rss" 2>/dev/null &
    track $!
}

# One busy loop per core, each ending by itself after $1 seconds should
# this script die before it stops them.
start_load() {
    local n
    n=$(nproc)
    for _ in $(seq "$n"); do
        timeout "$1" sh -c 'while :; do :; done' &
        load_pids+=($!)
        track $!
    done
    note "CPU load: $n busy loops"
}

stop_load() {
    for p in "${load_pids[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${load_pids[@]}"; do wait "$p" 2>/dev/null; done
    load_pids=()
}

# The show ran to its last picture: it ended by itself with status 0, after
# at least its 20 holds of 7 s and (where the swaps are logged) 21 cycles of
# 625 frames.
expect_show_to_end() {
    [ "$status" = 0 ] || complain "exit status $status"
    [ "$took" -ge 140 ] || complain "the show took $took s, less than its 20 holds of 7 s"
    if [ -n "$frame_log" ]; then
        local swaps=0
        [ -f "$frame_log" ] && swaps=$(wc -l <"$frame_log")
        [ "$swaps" -ge $((21 * 625)) ] || complain "only $swaps buffer swaps for 21 cycles of 625 frames"
        note "show ended by itself with status $status after $took s, $swaps swaps"
    else
        note "show ended by itself with status $status after $took s"
    fi
}

expect_boxes() {
    local want=$tmp/boxes.expected
    printf '%s\n' "$@" | sed '/^$/d' >"$want"
    touch "$tmp/boxes"
    if ! diff -u "$want" "$tmp/boxes" >"$tmp/boxes.diff"; then
        complain "message boxes differ from what was expected:"
        cat "$tmp/boxes.diff"
    else
        note "message boxes: $(wc -l <"$tmp/boxes")"
    fi
}

expect_no_sanitizer_report() {
    local reports
    reports=$(ls "$tmp"/sanitizer.* 2>/dev/null)
    if [ -n "$reports" ]; then
        complain "sanitizer report(s):"
        for r in $reports; do head -n 60 "$r"; done
    else
        note "no sanitizer report"
    fi
}

# check_sound REFERENCE_RAW [--min-seconds S]
check_sound() {
    [ -s "$tmp/played.raw" ] || { complain "the device played nothing"; return; }
    local line
    line=$(python3 "$here/sound_check.py" "$tmp/played.raw" "$@" "$channels" "$rate" 2>&1)
    local rc=$?
    note "sound: $line"
    [ $rc = 0 ] || complain "the sound is not the stream's music without gaps"
}

# --- hostile data ----------------------------------------------------------

# Slot 2 garbage, slot 7 cut to half its length, slot 15 emptied: the three
# boxes the reader gives for them, in load order.
break_pictures() {
    # Garbage that begins with neither "BM" nor a bitmap header size.
    { printf 'GARBAGE!'; head -c 30000 /dev/urandom; } >"$work/data/03delmarin.bitmap"
    truncate -s $(($(stat -c %s "$work/data/04.bitmap") / 2)) "$work/data/04.bitmap"
    : >"$work/data/12.bitmap"
    broken_picture_boxes=("Error|Unknown DIB file format." "Error|Image file conversion error."
        "Error|Failed to open DIB file ./data/12.bitmap.\\n")
}

# The soundtrack cut off in the middle of its data. Sets music_seconds: how
# much of it must still play.
cut_soundtrack() {
    truncate -s $((track_bytes / 2)) "$track"
    local seconds
    read -r _ _ seconds < <(python3 "$here/sound_check.py" decode "$track" "$tmp/cut.raw")
    # The last, partial frame before the cut may be lost.
    music_seconds=$(awk -v t="$seconds" 'BEGIN { printf "%.2f", t - 0.1 }')
}

# From the middle on, every byte of one 4 KiB block inverted: the frame there
# does not decode and the music stops, without a message. Sets
# music_seconds.
damage_soundtrack() {
    python3 - "$track" $((track_bytes / 2)) <<'PY' || fail "could not damage the soundtrack"
import sys
path, at = sys.argv[1], int(sys.argv[2])
data = bytearray(open(path, "rb").read())
for i in range(at, min(at + 4096, len(data))):
    data[i] ^= 0xFF
open(path, "wb").write(data)
PY
    # Up to the damage is half the music, less what the decoder holds.
    music_seconds=$(awk -v t="$track_seconds" 'BEGIN { printf "%.1f", t / 2 - 2 }')
}

# Resident memory after start-up: flat from the first hold on. The early
# level is the median of the half minute after start-up, the late level the
# median of the last half minute: a leak lifts the second above the first,
# the allocators' swings of a few MB either way lift neither.
expect_flat_memory() {
    local line
    line=$(python3 - "$tmp/rss" <<'PY'
import statistics, sys
rows = [tuple(map(int, l.split())) for l in open(sys.argv[1]) if len(l.split()) == 2]
after = [kb for t, kb in rows if t >= 20]
if len(after) < 90:
    print("too few samples: %d" % len(after)); sys.exit(1)
early, late = statistics.median(after[:30]), statistics.median(after[-30:])
print("%d %d %d %d %d" % (early, late, late - early, min(after), max(after)))
PY
) || { complain "resident memory: $line"; return; }
    local early late growth low high
    read -r early late growth low high <<<"$line"
    note "resident memory after start-up: $early kB early, $late kB late (growth $growth kB), range $low-$high kB"
    [ "$growth" -le 8192 ] || complain "resident memory grew by $growth kB after start-up"
}

# --- scenarios -------------------------------------------------------------

show_budget=1200

case $scenario in
broken_data)
    break_pictures
    cut_soundtrack
    run_show
    start_answering
    wait_exit $show_budget
    expect_show_to_end
    expect_boxes "${broken_picture_boxes[@]}"
    check_sound "$tmp/cut.raw" --min-seconds "$music_seconds"
    expect_no_sanitizer_report
    ;;

sanitized_show)
    break_pictures
    damage_soundtrack
    # A small quarantine fills within the first seconds, so that what it
    # holds does not read as growth; the swap log would grow by itself.
    HOSTILE_ASAN_OPTIONS="quarantine_size_mb=16"
    frame_log=""
    run_show
    start_sampling
    start_answering
    wait_exit $show_budget
    expect_show_to_end
    expect_boxes "${broken_picture_boxes[@]}"
    expect_no_sanitizer_report
    expect_flat_memory
    check_sound "$tmp/intact.raw" --min-seconds "$music_seconds"
    ;;

busy_machine)
    start_load $((show_budget + 60))
    run_show
    start_answering
    wait_exit $show_budget
    stop_load
    expect_show_to_end
    expect_boxes
    # Most of the show's length at least, or the whole of a shorter track.
    check_sound "$tmp/intact.raw" --min-seconds "$(awk -v t="$track_seconds" 'BEGIN { print (t - 1 < 120) ? t - 1 : 120 }')"
    # The kit's own count of the times the device ran dry while the stream
    # still had sound, where the kit writes one.
    if [ -s "$tmp/sound-stats" ]; then
        underruns=$(awk '$1 == "underruns" { print $2 }' "$tmp/sound-stats")
        note "kit: device ran dry ${underruns:-?} time(s) while the stream had sound"
        [ "${underruns:-x}" = 0 ] || complain "the kit counted ${underruns:-no} underrun(s)"
    else
        note "kit: no underrun count written (TELVO_SOUND_STATS)"
    fi
    expect_no_sanitizer_report
    ;;

failure_rows)
    # run_row BOX: one run up to its one box and the end of the process.
    run_row() {
        rm -f "$tmp/boxes" "$tmp"/sanitizer.*
        run_show
        start_answering
        wait_exit 180
        stop_answering
        [ "$status" = 0 ] || complain "exit status $status after \"$1\""
        expect_boxes "$1"
        expect_no_sanitizer_report
    }
    rm "$track"
    run_row "SkySOUND v0.61.000|File ./data/fast_intro.mp3 not found."
    : >"$track"
    run_row "SkySOUND v0.61.000|Can't fill BitStream!"
    # Text holds no byte 0xFF, so no frame header can be found in it.
    yes 'not a soundtrack' | head -c 100000 >"$track"
    run_row "SkySOUND v0.61.000|Bad or unsupported MPEG file."
    cp "$tmp/intact.mp3" "$track"
    rm "$work"/data/*.bitmap
    run_row "ERROR|Initialization Failed."
    ;;

*)
    fail "unknown scenario $scenario"
    ;;
esac

pass "$scenario"
