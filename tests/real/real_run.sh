#!/bin/bash
# Runs the built program for real under an X server and checks what a user
# would see: the display mode, the windows, the message boxes, the exit
# status. One scenario per call:
#
#   real_run.sh SCENARIO
#
# Environment: TELVO (the program), X_PROBE (the x_probe helper), and
# optionally MAKE_PICTURES / MAKE_SOUNDTRACK (the sample-data tools) and
# SHOTS_DIR (where to save screenshots of what the checks looked at).
# Exits 77 (skipped) when no suitable X server can be started.
set -u

scenario=${1:?scenario}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d /tmp/telvo-real.XXXXXX)
work=$tmp/work
mkdir -p "$work/data"
x_pid=""
show_pid=""

cleanup() {
    [ -n "$show_pid" ] && kill -KILL "$show_pid" 2>/dev/null
    [ -n "$x_pid" ] && kill "$x_pid" 2>/dev/null && wait "$x_pid" 2>/dev/null
    if [ "${KEEP_TMP:-0}" = 1 ]; then echo "kept $tmp"; else rm -rf "$tmp"; fi
}
trap cleanup EXIT

skip() { echo "SKIPPED: $*"; exit 77; }
fail() {
    echo "FAILED: $*"
    for f in "$tmp"/show.log "$tmp"/x.log; do
        [ -s "$f" ] && { echo "--- $(basename "$f")"; tail -n 30 "$f"; }
    done
    exit 1
}
note() { echo "- $*"; }

[ -x "${TELVO:-}" ] || fail "TELVO does not name the built program"
[ -x "${X_PROBE:-}" ] || fail "X_PROBE does not name the x_probe helper"

# --- X servers -------------------------------------------------------------

wait_display_number() {
    for _ in $(seq 100); do
        if [ -s "$tmp/displayno" ]; then
            DISPLAY=":$(head -n1 "$tmp/displayno")"
            export DISPLAY
            return 0
        fi
        kill -0 "$x_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Xvfb offers one mode, its screen size: 640x480 here, so the switch is
# accepted without changing anything.
start_xvfb() {
    command -v Xvfb >/dev/null || skip "Xvfb is not installed"
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$tmp/displayno" >"$tmp/x.log" 2>&1 &
    x_pid=$!
    wait_display_number || skip "Xvfb did not start"
}

# Xorg with the dummy driver: a 1024x768 desktop, offering 640x480 as well
# ("with-640") or not ("without-640").
start_xorg() {
    command -v Xorg >/dev/null || skip "Xorg is not installed"
    ls /usr/lib/xorg/modules/drivers/dummy_drv.so >/dev/null 2>&1 || skip "the Xorg dummy driver is not installed"
    [ "$(id -u)" = 0 ] || skip "Xorg with the dummy driver must be started as root"
    local modes hsync
    case $1 in
    with-640) modes='"1024x768" "640x480"'; hsync='5.0 - 1000.0' ;;
    without-640) modes='"1024x768"'; hsync='45.0 - 50.0' ;;
    esac
    sed -e "s/@MODES@/$modes/" -e "s/@HSYNC@/$hsync/" "$here/xorg-dummy.conf.in" >"$tmp/xorg.conf"
    Xorg -displayfd 3 -config "$tmp/xorg.conf" -noreset -nolisten tcp -novtswitch -sharevts \
        -logfile "$tmp/x.log" 3>"$tmp/displayno" >/dev/null 2>&1 &
    x_pid=$!
    wait_display_number || skip "Xorg with the dummy driver did not start"
    local have
    have=$(xrandr --current 2>/dev/null | grep -c '^ *640x480 ')
    case $1 in
    with-640) [ "$have" -ge 1 ] || skip "the dummy server offers no 640x480 mode" ;;
    without-640) [ "$have" = 0 ] || skip "the dummy server still offers a 640x480 mode" ;;
    esac
}

current_mode() {
    xrandr --current | awk '/ connected/ { for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) { split($i, a, "+"); print a[1]; exit } }'
}

# --- data ------------------------------------------------------------------

pictures="01empty 02introscreen 03delmarin 04title 01 02 03 04 05 06 07 08 09 10 11 12 o01 o02 o03 o04 o05 o06"

make_pictures() {
    if [ -x "${MAKE_PICTURES:-}" ]; then
        "$MAKE_PICTURES" "$work/data" >/dev/null || fail "make_pictures failed"
        return
    fi
    command -v convert >/dev/null || skip "no picture generator (make_pictures or ImageMagick)"
    local i=0 n
    for n in $pictures; do
        convert -size 256x256 xc:"hsl($((i * 16)),80%,45%)" -fill white -gravity center -pointsize 90 \
            -annotate 0 "$i" "BMP3:$work/data/$n.bitmap" || fail "convert failed"
        i=$((i + 1))
    done
}

make_soundtrack() {
    if [ -x "${MAKE_SOUNDTRACK:-}" ]; then
        "$MAKE_SOUNDTRACK" "$work/data" >/dev/null || fail "make_soundtrack failed"
        return
    fi
    command -v lame >/dev/null || skip "no soundtrack generator (make_soundtrack or lame)"
    python3 - "$tmp/tone.wav" <<'PY' || fail "could not write a tone"
import math, struct, sys, wave
w = wave.open(sys.argv[1], "w")
w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
w.writeframes(b"".join(struct.pack("<hh", s, s) for s in
    (int(6000 * math.sin(i * 2 * math.pi * 440 / 44100)) for i in range(44100 * 10))))
PY
    lame --quiet "$tmp/tone.wav" "$work/data/fast_intro.mp3" || fail "lame failed"
}

# --- the show --------------------------------------------------------------

# In a sanitizer build, leave the fatal signals to their default action (the
# scenarios check the status they give), and do not count the leaks of the
# X, D-Bus and Mesa libraries at exit: Mesa's DRI driver is unloaded by then,
# so they cannot be told apart by module and suppressed.
sanitizer_options="detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0"

start_show() {
    (cd "$work" && exec env SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}$sanitizer_options" "$@" "$TELVO") >"$tmp/show.log" 2>&1 &
    show_pid=$!
}

# wait_window TITLE SECONDS: prints the window's id
wait_window() {
    local end=$((SECONDS + $2)) id
    while [ $SECONDS -lt $end ]; do
        id=$("$X_PROBE" find "$1" | head -n1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$show_pid" 2>/dev/null || return 1
        sleep 0.2
    done
    return 1
}

# wait_exit SECONDS: sets status
wait_exit() {
    local end=$((SECONDS + $1))
    while kill -0 "$show_pid" 2>/dev/null; do
        [ $SECONDS -lt $end ] || fail "the program did not end within $1 s"
        sleep 0.2
    done
    wait "$show_pid"
    status=$?
    show_pid=""
}

# answer_box TITLE KEY: focuses the message box titled TITLE and presses KEY,
# again if the box is still there (a key pressed before the box listens for
# keys is lost)
answer_box() {
    local box try
    box=$(wait_window "$1" 30) || fail "no message box \"$1\" appeared"
    for try in 1 2 3 4 5; do
        timeout 5 xdotool windowfocus --sync "$box" 2>/dev/null
        sleep 0.3
        xdotool key "$2"
        for _ in $(seq 15); do
            "$X_PROBE" find "$1" | grep -qx "$box" || return 0
            sleep 0.2
        done
    done
    fail "the message box \"$1\" did not take the answer $2"
}

# press KEY: held down for a moment, as a hand does. A press and release that
# both arrive before the loop's next idle pass leave no trace in the key
# table, so xdotool's instant "key" is not enough for Esc.
press() {
    xdotool keydown "$1"
    sleep 0.3
    xdotool keyup "$1"
}

shot() {
    [ -n "${SHOTS_DIR:-}" ] && command -v import >/dev/null || return 0
    mkdir -p "$SHOTS_DIR"
    import -window root "$SHOTS_DIR/$scenario-$1.png"
}

expect_status() {
    local want
    for want in "$@"; do [ "$status" = "$want" ] && return 0; done
    fail "exit status $status, expected $*"
}

expect_mode() {
    local mode
    mode=$(current_mode)
    [ "$mode" = "$1" ] || fail "display mode $mode, expected $1 ($2)"
    note "display mode $mode $2"
}

expect_cursor() {
    local seen
    xdotool mousemove 200 200
    sleep 0.3
    seen=$("$X_PROBE" cursor) || fail "cannot read the cursor"
    [ "$seen" = "$1" ] || fail "cursor $seen, expected $1"
    note "cursor $seen"
}

# Who put the desktop mode back: the program itself on its way out, or the
# display guard after the program had died.
expect_restored_by() {
    sleep 0.5
    local guard=0
    grep -q "restoring the display mode" "$tmp/show.log" && guard=1
    case $1 in
    program) [ $guard = 0 ] || fail "the guard had to restore the mode" ;;
    guard) [ $guard = 1 ] || fail "the guard did not restore the mode" ;;
    esac
    : >"$tmp/show.log"
}

expect_no_show_window() {
    "$X_PROBE" find telvo >/dev/null && fail "a window \"telvo\" is on the screen"
    return 0
}

# --- scenarios -------------------------------------------------------------

case $scenario in
fullscreen_escape)
    # The real switch to 640x480 on a 1024x768 desktop, and back on Esc.
    start_xorg with-640
    make_pictures; make_soundtrack
    start_show
    win=$(wait_window telvo 60) || fail "no window \"telvo\""
    sleep 2
    expect_mode 640x480 "while the show runs"
    read -r x y w h <<<"$("$X_PROBE" geometry "$win")"
    [ "$x $y $w $h" = "0 0 640 480" ] || fail "full-screen window at $x,$y size ${w}x$h"
    expect_cursor hidden
    shot running
    press Escape
    wait_exit 30
    # Esc ends the loop with the wParam of the last message taken: the
    # key-down itself (27) or a poll timer tick (1) taken after it.
    expect_status 27 1
    expect_mode 1024x768 "after Esc"
    expect_restored_by program
    expect_no_show_window
    ;;

sigterm_fullscreen)
    # SIGTERM asks the program to close; it shuts down its own way.
    start_xorg with-640
    make_pictures; make_soundtrack
    start_show
    wait_window telvo 60 >/dev/null || fail "no window \"telvo\""
    sleep 2
    expect_mode 640x480 "while the show runs"
    kill -TERM "$show_pid"
    wait_exit 30
    expect_status 0
    expect_mode 1024x768 "after SIGTERM"
    expect_restored_by program
    ;;

signals_restore_mode)
    # However the process dies, the desktop mode comes back, and the status
    # still tells how it died.
    start_xorg with-640
    make_pictures; make_soundtrack
    for sig in KILL SEGV ABRT HUP; do
        start_show
        wait_window telvo 60 >/dev/null || fail "no window \"telvo\" (SIG$sig run)"
        sleep 1.5
        expect_mode 640x480 "before SIG$sig"
        kill -"$sig" "$show_pid"
        wait_exit 30
        want=$((128 + $(kill -l "$sig")))
        expect_status "$want"
        sleep 1
        expect_mode 1024x768 "after SIG$sig"
        expect_restored_by guard
    done
    ;;

refused_mode_yes)
    # No 640x480 mode: the question, answered Yes (the default, Return),
    # gives an ordinary window; the desktop mode and the cursor stay.
    start_xorg without-640
    make_pictures; make_soundtrack
    start_show
    wait_window "Vadu GL" 60 >/dev/null && shot question
    answer_box "Vadu GL" Return
    win=$(wait_window telvo 60) || fail "no window \"telvo\" after Yes"
    sleep 1
    read -r x y w h <<<"$("$X_PROBE" geometry "$win")"
    [ "$x $y" = "0 0" ] || fail "window at $x,$y"
    [ "$w" -le 640 ] && [ "$h" -le 480 ] && [ "$w" -gt 0 ] || fail "window of ${w}x$h"
    note "window ${w}x$h at 0,0"
    expect_mode 1024x768 "in the window"
    expect_cursor shown
    shot windowed
    timeout 5 xdotool windowfocus --sync "$win"
    press Escape
    wait_exit 30
    expect_status 27 1
    expect_mode 1024x768 "after Esc"
    ;;

refused_mode_no)
    # Answered No: "Program Will Now Close.", no window, status 0.
    start_xorg without-640
    make_pictures; make_soundtrack
    start_show
    answer_box "Vadu GL" Escape
    answer_box "ERROR" Return
    expect_no_show_window
    wait_exit 30
    expect_status 0
    expect_mode 1024x768 "after No"
    ;;

close_window)
    # The window manager's close request ends the show, status 0.
    start_xvfb 640x480x24
    make_pictures; make_soundtrack
    start_show
    win=$(wait_window telvo 60) || fail "no window \"telvo\""
    sleep 2
    "$X_PROBE" close "$win" || fail "could not send the close request"
    wait_exit 30
    expect_status 0
    expect_no_show_window
    ;;

init_failed_restores_first)
    # No picture at all: "Initialization Failed." is shown on the restored
    # desktop with the cursor back, after the clean-up.
    start_xorg with-640
    make_soundtrack
    start_show
    box=$(wait_window ERROR 60) || fail "no \"ERROR\" box"
    sleep 0.5
    expect_mode 1024x768 "while the error box is open"
    shot box
    expect_no_show_window
    answer_box ERROR Return
    wait_exit 30
    expect_status 0
    ;;

box_over_fullscreen)
    # A picture that cannot be read is reported while the show is already in
    # full screen: the box must be on top, inside the 640x480 picture.
    start_xorg with-640
    make_pictures; make_soundtrack
    echo "not a picture" >"$work/data/03delmarin.bitmap"
    start_show
    box=$(wait_window Error 60) || fail "no \"Error\" box"
    sleep 0.5
    expect_mode 640x480 "while the box is open"
    [ "$("$X_PROBE" top)" = "$box" ] || fail "the box is not the top window"
    read -r x y w h <<<"$("$X_PROBE" geometry "$box")"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 640 ] && [ $((y + h)) -le 480 ] ||
        fail "box at $x,$y size ${w}x$h is outside the 640x480 picture"
    note "box ${w}x$h at $x,$y"
    shot box
    answer_box Error Return
    win=$(wait_window telvo 60) || fail "the show did not go on after the box"
    sleep 1
    timeout 5 xdotool windowfocus --sync "$win"
    press Escape
    wait_exit 30
    expect_mode 1024x768 "after Esc"
    ;;

kill_during_box)
    # Killed while a message box is open over the full-screen show: SDL shows
    # the box from a forked child, which outlives the program; the desktop
    # mode must come back all the same.
    start_xorg with-640
    make_pictures; make_soundtrack
    echo "not a picture" >"$work/data/03delmarin.bitmap"
    start_show
    wait_window Error 60 >/dev/null || fail "no \"Error\" box"
    sleep 0.5
    expect_mode 640x480 "while the box is open"
    kill -KILL "$show_pid"
    wait_exit 30
    expect_status 137
    sleep 1.5
    expect_mode 1024x768 "after SIGKILL with the box open"
    expect_restored_by guard
    ;;

sound_failure_exit)
    # A soundtrack the kit cannot read: its box is shown over the full-screen
    # show, and the process ends from inside the kit (exit processing), which
    # must still put the desktop mode back.
    start_xorg with-640
    make_pictures
    head -c 20000 /dev/urandom >"$work/data/fast_intro.mp3"
    start_show
    box=$(wait_window "SkySOUND v0.61.000" 60) || fail "no sound kit box"
    sleep 0.5
    expect_mode 640x480 "while the box is open"
    [ "$("$X_PROBE" top)" = "$box" ] || fail "the box is not the top window"
    shot box
    answer_box "SkySOUND v0.61.000" Return
    wait_exit 30
    expect_status 0
    expect_mode 1024x768 "after the kit ended the program"
    expect_restored_by program
    ;;

show_to_end)
    # The whole show, left alone: 21 cycles with 20 holds of 7 s, then the
    # program ends by itself with status 0. Minutes long; the normal build
    # runs it, a sanitizer build skips it.
    if ldd "$TELVO" | grep -q 'libasan'; then skip "the whole show runs in the normal build only"; fi
    start_xvfb 640x480x24
    make_pictures; make_soundtrack
    started=$SECONDS
    start_show TELVO_FRAME_LOG="$tmp/frames"
    wait_window telvo 60 >/dev/null || fail "no window \"telvo\""
    wait_exit 1500
    expect_status 0
    took=$((SECONDS - started))
    [ "$took" -ge 140 ] || fail "the show took $took s, less than its 20 holds of 7 s"
    swaps=$(wc -l <"$tmp/frames")
    [ "$swaps" -ge $((21 * 625)) ] || fail "only $swaps buffer swaps for 21 cycles of 625 frames"
    note "show ended by itself after $took s, $swaps swaps"
    # The holds in the swap log: the loop swaps on every idle pass, so while
    # nothing is drawn it swaps hundreds of times per 100 ms against a few
    # drawn frames otherwise. Count the spans of fast swapping that last
    # about 7 s, when drawn frames are slow enough to tell them apart.
    read -r holds drawn <<<"$(awk '{ b = int($1 / 100000); c[b]++; if (b > m) m = b }
        END {
            start = -1
            for (i = 0; i <= m + 6; i++) {
                if (c[i] >= 50) { if (start < 0) start = i; low = 0; last = i; continue }
                slow[++n] = c[i]
                if (start >= 0 && ++low > 5) {
                    len = (last - start + 1) / 10
                    if (len >= 6 && len <= 8.5) holds++
                    start = -1; low = 0
                }
            }
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (slow[j] < slow[i]) { t = slow[i]; slow[i] = slow[j]; slow[j] = t }
            print holds + 0, slow[int((n + 1) / 2)] + 0
        }' "$tmp/frames")"
    if [ "$drawn" -le 25 ]; then
        [ "$holds" = 20 ] || fail "$holds holds of about 7 s in the swap log, expected 20"
        note "20 holds of about 7 s"
    else
        note "frames too fast ($drawn per 100 ms) to tell the holds in the swap log"
    fi
    expect_no_show_window
    ;;

*)
    fail "unknown scenario $scenario"
    ;;
esac
echo "PASSED: $scenario"
