#!/bin/bash
# Runs the built program for real under an X server and checks what a user
# would see: the display mode, the windows, the message boxes, the exit
# status. One scenario per call:
#
#   real_run.sh SCENARIO
#
# Environment: TELVO (the program), X_PROBE (the x_probe helper),
# MAKE_PICTURES and optionally MAKE_SOUNDTRACK (the sample-data tools), and
# optionally SHOTS_DIR (where to save screenshots of what the checks looked at).
# Exits 77 (skipped) when no suitable X server can be started.
set -u

scenario=${1:?scenario}
source "$(dirname "$0")/../harness.sh"
harness_begin real

[ -x "${TELVO:-}" ] || fail "TELVO does not name the built program"
[ -x "${X_PROBE:-}" ] || fail "X_PROBE does not name the x_probe helper"

# signal_taken PID SIG: waits until the process has taken SIG sent to it
# (no longer pending for the process), for up to a few seconds. The status
# is read in one go: read line by line, a file that changes between two
# reads (as /proc's do) can come out garbled.
signal_taken() {
    local pid=$1 bit=$((1 << ($(kill -l "$2") - 1))) status pending _
    for _ in $(seq 3000); do
        status=$(<"/proc/$pid/status") || return 1
        pending=${status#*ShdPnd:}
        pending=${pending%%$'\n'*}
        pending=${pending//[[:space:]]/}
        [ -n "$pending" ] && [ $((16#$pending & bit)) = 0 ] && return 0
    done
    return 1
}

# --- scenarios -------------------------------------------------------------

case $scenario in
fullscreen_escape | alt_f4_fullscreen)
    # The real switch to 640x480 on a 1024x768 desktop, and back when the
    # show is ended from the keyboard: by Esc, or by Alt+F4, which (with no
    # window manager to take it) is the keyboard's close command.
    start_xorg with-640
    make_pictures; make_soundtrack
    start_show
    win=$(wait_window telvo 60) || fail "no window \"telvo\""
    sleep 2
    expect_fullscreen "$win"
    expect_cursor hidden
    shot running
    if [ "$scenario" = fullscreen_escape ]; then
        press Escape
        wait_exit 30
        # Esc ends the loop with the wParam of the last message taken: the
        # key-down itself (27) or a poll timer tick (1) taken after it.
        expect_status 27 1
    else
        timeout 5 xdotool windowfocus --sync "$win"
        xdotool keydown alt keydown F4
        sleep 0.3
        xdotool keyup F4 keyup alt
        wait_exit 30
        expect_status 0
    fi
    expect_mode 1024x768 "after the key"
    expect_restored_by program
    expect_no_show_window
    ;;

no_display)
    # No display at all, or one that nobody answers: one line on stderr that
    # says so and why, status 1, and nothing else: no question about a
    # window, no box text, no complaint of the drivers SDL tried (without
    # a runtime dir, as in a login without a session, libwayland has one).
    make_pictures; make_soundtrack
    n=4000
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    for case in "unset|DISPLAY= WAYLAND_DISPLAY= XDG_RUNTIME_DIR=|neither DISPLAY nor WAYLAND_DISPLAY is set" \
        "unanswered|DISPLAY=:$n WAYLAND_DISPLAY= XDG_RUNTIME_DIR=|no X server answers at DISPLAY=:$n"; do
        IFS='|' read -r what env cause <<<"$case"
        # shellcheck disable=SC2086
        start_show $env
        wait_exit 30
        expect_status 1
        [ "$(cat "$tmp/show.log")" = "telvo: cannot open a display: $cause" ] ||
            fail "display $what: stderr is not the one line giving the cause \"$cause\": $(cat "$tmp/show.log")"
        note "display $what: $(cat "$tmp/show.log")"
    done
    ;;

steady_hold)
    # The hold between two pictures draws nothing while the loop goes on
    # swapping. A preloaded library fills the back buffer with magenta after
    # every swap, as a driver may leave it anything at all: the screen must
    # still show the last frame drawn, and the library must have had its
    # way with every buffer the program presented.
    [ -e "${SCRAMBLE_SWAPS:-}" ] || fail "SCRAMBLE_SWAPS does not name the scrambling library"
    start_xvfb
    make_pictures; make_soundtrack
    start_show LD_PRELOAD="$SCRAMBLE_SWAPS" SCRAMBLE_COUNT="$tmp/scrambled" TELVO_FRAME_LOG="$tmp/frames" \
        ASAN_OPTIONS="$sanitizer_options:verify_asan_link_order=0"
    win=$(wait_window telvo 60) || fail "no window \"telvo\""
    # Samples four times a second: once the tiles move, a run of equal
    # samples is the hold.
    moving=0 steady=0 last="" end=$((SECONDS + 150))
    while [ $SECONDS -lt $end ] && [ $steady -lt 12 ]; do
        alive "$show_pid" || fail "the program ended during the watch"
        read -r sum share <<<"$("$X_PROBE" pixels "$win" ff00ff)" || fail "cannot read the window"
        [ "$share" -gt 500 ] && { shot magenta; fail "the screen showed the scrambled back buffer"; }
        if [ -n "$last" ] && [ "$sum" != "$last" ]; then
            moving=1 steady=0
        elif [ $moving = 1 ]; then
            steady=$((steady + 1))
        fi
        last=$sum
        sleep 0.25
    done
    [ $steady -ge 12 ] || fail "no hold seen within the watch"
    note "the hold showed one steady picture for $steady samples, never the scrambled buffer"
    timeout 5 xdotool windowfocus --sync "$win"
    press Escape
    wait_exit 30
    expect_status 27 1
    scrambled=$(cat "$tmp/scrambled" 2>/dev/null)
    drawn=$(awk '$2 == 1' "$tmp/frames" | wc -l)
    [ "${scrambled:-0}" -ge 625 ] && [ "$scrambled" -ge "$drawn" ] ||
        fail "the library scrambled ${scrambled:-no} buffers for $drawn drawn frames"
    note "$scrambled buffers scrambled, $drawn frames drawn"
    ;;

directories_as_files)
    # Directories named like a picture and like the soundtrack: the picture
    # is skipped without a word, as a missing file is, and the soundtrack is
    # "not found", as the Windows runtime sees a directory.
    [ -e "${BOX_SHIM:-}" ] || fail "BOX_SHIM does not name the box-logging library"
    start_xvfb
    make_pictures
    rm -f "$work/data/03delmarin.bitmap"
    mkdir "$work/data/03delmarin.bitmap" "$work/data/fast_intro.mp3"
    start_answering
    start_show LD_PRELOAD="$BOX_SHIM" TELVO_BOX_LOG="$tmp/boxes" \
        ASAN_OPTIONS="$sanitizer_options:verify_asan_link_order=0"
    wait_exit 60
    stop_answering
    expect_status 0
    boxes=$(cat "$tmp/boxes" 2>/dev/null)
    [ "$boxes" = "SkySOUND v0.61.000|File ./data/fast_intro.mp3 not found." ] ||
        fail "the boxes shown were: ${boxes:-none}"
    note "one box: $boxes"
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

close_signal_twice)
    # One close request delivered twice, as GNU timeout sends it (to the
    # program, then to its process group) and a shell's kill of a job does:
    # the program shuts down its own way every time: status 0, and its sound
    # played out and freed (the sound statistics are written then, by the
    # shutdown that a death by the signal skips). The copies come back to
    # back, where the kernel may merge them into one, or once the first has
    # been taken, where it never does: whichever way a run goes, each of the
    # second kind is a double delivery. Then a real second request: SIGTERM
    # while a box holds the first one up, and SIGTERM again a second later,
    # ends the process at once by the signal.
    start_xvfb
    make_pictures; make_soundtrack
    set -m # each run in a process group of its own, as under timeout
    for i in $(seq 16); do
        sig=TERM
        [ $((i % 2)) = 0 ] && sig=INT
        how="back to back"
        [ $((i % 4)) -ge 2 ] && how="once the first was taken"
        rm -f "$tmp/sound"
        start_show TELVO_SOUND_STATS="$tmp/sound"
        wait_window telvo 60 >/dev/null || fail "no window \"telvo\" (run $i)"
        kill -"$sig" "$show_pid"
        [ "$how" = "back to back" ] || signal_taken "$show_pid" "$sig" || fail "SIG$sig was not taken (run $i)"
        kill -"$sig" -- -"$show_pid" 2>/dev/null
        wait_exit 30
        [ "$status" = 0 ] || fail "run $i, SIG$sig twice $how: exit status $status, not the clean 0"
        [ -s "$tmp/sound" ] || fail "run $i, SIG$sig twice $how: no sound statistics: the shutdown was cut short"
    done
    set +m
    note "16 runs, SIGTERM or SIGINT to the program and then to its group: status 0 each time"
    echo "not a picture" >"$work/data/03delmarin.bitmap"
    start_show
    wait_window Error 60 >/dev/null || fail "no \"Error\" box"
    kill -TERM "$show_pid"
    sleep 1
    alive "$show_pid" || fail "the first SIGTERM ended the program while its box was open"
    kill -TERM "$show_pid"
    wait_exit 10
    expect_status 143
    note "SIGTERM again a second after the first: ended by the signal ($status)"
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

mode_not_taken)
    # 640x480 is offered, but the switch to it fails (the X server refuses
    # it, through a preloaded library): the question comes as for a mode not
    # offered, and Yes gives an ordinary window on the unchanged desktop.
    [ -e "${REFUSE_MODES:-}" ] || fail "REFUSE_MODES does not name the refusing library"
    start_xorg with-640
    make_pictures; make_soundtrack
    start_show LD_PRELOAD="$REFUSE_MODES" ASAN_OPTIONS="$sanitizer_options:verify_asan_link_order=0"
    answer_box "Vadu GL" Return
    win=$(wait_window telvo 60) || fail "no window \"telvo\" after Yes"
    sleep 1
    read -r x y w h <<<"$("$X_PROBE" geometry "$win")"
    [ "$w" -le 640 ] && [ "$h" -le 480 ] && [ "$w" -gt 0 ] || fail "window of ${w}x$h"
    note "window ${w}x$h"
    expect_mode 1024x768 "in the window"
    expect_cursor shown
    timeout 5 xdotool windowfocus --sync "$win"
    press Escape
    wait_exit 30
    expect_status 27 1
    expect_mode 1024x768 "after Esc"
    ;;

first_frame_waits)
    # Where no window manager answers, the start-up to the first frame takes
    # no fixed waits: the main thread sleeps not once before it (a preloaded
    # library counts), whether the mode really switches (Xorg's dummy
    # driver) or is the desktop's own (Xvfb), and the show is full screen.
    [ -e "${COUNT_WAITS:-}" ] || fail "COUNT_WAITS does not name the counting library"
    make_pictures; make_soundtrack
    for server in xorg xvfb; do
        if [ $server = xorg ]; then
            have_xorg_dummy || { note "xorg: skipped (Xorg's dummy driver needs root and the driver)"; continue; }
            start_xorg with-640
        else
            start_xvfb 640x480x24
        fi
        rm -f "$tmp/waits"
        start_show LD_PRELOAD="$COUNT_WAITS" COUNT_WAITS_OUT="$tmp/waits" \
            ASAN_OPTIONS="$sanitizer_options:verify_asan_link_order=0"
        win=$(wait_window telvo 60) || fail "$server: no window \"telvo\""
        line=$(poll_output 60 "$show_pid" cat "$tmp/waits") || fail "$server: no first frame"
        read -r sleeps slept <<<"$line"
        [ "$sleeps" = 0 ] || fail "$server: the main thread slept $sleeps times ($slept ms) before the first frame"
        note "$server: no sleep before the first frame"
        expect_fullscreen "$win"
        press Escape
        wait_exit 30
        expect_status 27 1
        [ $server = xvfb ] || expect_mode 1024x768 "after Esc"
        stop_pid "$x_pid"
    done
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
    expect_close_ends_show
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
    # program ends by itself with status 0. About six minutes at the pace of
    # 60 frames a second; the normal build runs it, a sanitizer build skips
    # it.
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
    # The layer's frame log says per swap whether anything was drawn since
    # the swap before: every drawn frame is swapped once, and the holds are
    # the spans of swaps with nothing drawn between two drawn frames.
    read -r swaps drawn holds odd rate <<<"$(awk '
        NF != 2 || ($2 != 0 && $2 != 1) { bad++ }
        $2 == 1 {
            if (seen && idle) {
                span = ($1 - last) / 1e6
                if (span >= 6.5) { holds++; held += span; if (span > 9) odd++ }
            }
            if (!seen) first = $1
            drawn++; seen = 1; last = $1; idle = 0
        }
        $2 == 0 { idle++ }
        END {
            active = (last - first) / 1e6 - held
            rate = active > 0 ? (drawn - 1 - holds) / active : 0
            if (bad) print NR, -1, 0, 0, 0; else printf "%d %d %d %d %.2f\n", NR, drawn, holds, odd, rate
        }' "$tmp/frames")"
    [ "$drawn" -ge 0 ] || fail "the frame log does not say per swap whether anything was drawn"
    [ "$drawn" = $((21 * 625)) ] || fail "$drawn drawn frames in $swaps swaps, expected 21 cycles of 625"
    [ "$holds" = 20 ] || fail "$holds holds of 7 s or more in the frame log, expected 20"
    [ "$odd" = 0 ] || fail "$odd of the holds lasted more than 9 s"
    note "show ended by itself after $took s: $drawn drawn frames, 20 holds of about 7 s, $swaps swaps"
    # Never faster than the pace; how near to it a busy machine's software
    # renderer stays is the pace test's to check, run alone.
    note "outside the holds, $rate drawn frames a second"
    awk -v r="$rate" 'BEGIN { exit !(r <= 61) }' || fail "the show was drawn at $rate frames a second, faster than its pace"
    expect_no_show_window
    ;;

pace)
    # Xvfb has no retrace and llvmpipe there no swap control: unpaced, the
    # show would go at whatever rate the machine draws. The frame log must
    # show 60 presented frames a second (plus or minus one) through the
    # first cycle, and the hold after it, which presents nothing, must still
    # swap 60 times a second rather than spin or crawl.
    if ldd "$TELVO" | grep -q 'libasan'; then skip "a sanitizer build draws too slowly to keep any pace"; fi
    start_xvfb 640x480x24
    make_pictures; make_soundtrack
    start_show TELVO_FRAME_LOG="$tmp/frames"
    wait_window telvo 60 >/dev/null || fail "no window \"telvo\""
    # The first cycle's 625 frames take 10.4 s at 60 a second; one frame into
    # the next, the hold.
    sleep 17
    kill -TERM "$show_pid"
    wait_exit 30
    expect_status 0
    # The swaps from the first drawn frame on, the hold's included: never
    # ahead of a schedule of 60 a second from the first by more than two
    # frames (the log has the time each swap returned: the first, which
    # sets the schedule, may take longer than those after it, and one that
    # presents nothing returns sooner than one that presents), and at least
    # 59 a second over the whole run. A pace any faster than 60 a second
    # gets ahead by more than that within seconds. The sound kit's polls hold up the loop for up to 80 ms now
    # and then; the pacer catches that up, so a single second may count
    # more or fewer than 60.
    read -r swaps span rate ahead cycle hold <<<"$(awk '
        $2 == 1 { drawn++ }
        drawn == 0 { next }
        { t[++n] = $1 }
        drawn <= 625 && $2 == 1 { c1 = $1; cn = drawn }
        drawn == 626 && $2 == 0 { if (!h0) { h0 = $1; hn0 = n } h1 = $1; hn1 = n }
        END {
            ahead = 0
            for (i = 1; i <= n; i++) {
                early = (i - 1) * 1e6 / 60 - (t[i] - t[1])
                if (early > ahead) ahead = early
            }
            span = (t[n] - t[1]) / 1e6
            printf "%d %.2f %.2f %d %.2f %.2f\n", n, span, (n - 1) / span, ahead,
                (cn - 1) / ((c1 - t[1]) / 1e6), (h1 > h0) ? (hn1 - hn0) / ((h1 - h0) / 1e6) : 0
        }' "$tmp/frames")"
    drawn=$(awk '$2 == 1' "$tmp/frames" | wc -l)
    [ "$drawn" -ge 626 ] || fail "only $drawn frames were drawn in 17 s: the first hold did not come"
    note "$swaps swaps in $span s: $rate a second (first cycle $cycle, its hold $hold); at most $ahead us ahead of 60 a second"
    [ "$ahead" -le 33333 ] || complain "a swap came $ahead us ahead of the pace of 60 a second"
    awk -v r="$rate" 'BEGIN { exit !(r >= 59) }' || complain "the swaps kept only $rate a second"
    ;;

refresh_nearest_60)
    # 640x480 offered at 120, 75 and 60 Hz: the switch takes the 60 Hz mode,
    # the pace the show was made for, not the first of the list.
    start_xorg rates-640
    make_pictures; make_soundtrack
    start_show
    wait_window telvo 60 >/dev/null || fail "no window \"telvo\""
    sleep 2
    expect_mode 640x480 "while the show runs"
    read -r name rate <<<"$(xrandr --current | awk '/^ / { for (i = 2; i <= NF; i++) if ($i ~ /\*/) print $1, $i }')"
    rate=${rate%%[*+]*}
    note "current mode $name at $rate Hz"
    case $rate in 59.* | 60.*) ;; *) fail "the show runs at $rate Hz ($name), not the 60 Hz mode" ;; esac
    kill -TERM "$show_pid"
    wait_exit 30
    expect_status 0
    expect_mode 1024x768 "after the show"
    ;;

display_lost)
    # The X server goes away under the running show: killed, or shut down
    # as at the end of a session. The program ends within a second, with
    # status 1 and the one line that says so, its sound stream gone from the
    # sound server; the display guard goes too, without trying to restore a
    # mode on a server that is no more. Xorg's dummy server is killed with
    # the mode changed.
    start_pulse
    make_pictures; make_soundtrack
    cases="xvfb KILL|xvfb TERM"
    if have_xorg_dummy; then cases="$cases|xorg KILL"; else note "no Xorg dummy server here: only Xvfb"; fi
    IFS='|' read -ra runs <<<"$cases"
    for run in "${runs[@]}"; do
        read -r server sig <<<"$run"
        if [ "$server" = xvfb ]; then start_xvfb; else start_xorg with-640; fi
        start_show SDL_AUDIODRIVER=pulseaudio
        wait_window telvo 60 >/dev/null || fail "$run: no window \"telvo\""
        until pactl list short sink-inputs 2>/dev/null | grep -q .; do
            alive "$show_pid" || fail "$run: the program ended before its sound started"
            sleep 0.1
        done
        sleep 1.5
        [ "$server" = xorg ] && expect_mode 640x480 "before SIG$sig to the server"
        guard=$(pgrep -P "$show_pid" -x telvo-guard) || fail "$run: no display guard"
        kill -"$sig" "$x_pid"
        killed=$(date +%s%N)
        while alive "$show_pid" && [ $(($(date +%s%N) - killed)) -lt 5000000000 ]; do sleep 0.02; done
        ended=$(($(date +%s%N) - killed))
        alive "$show_pid" && { kill -KILL "$show_pid"; fail "$run: the program still ran 5 s after the server went"; }
        status=0
        wait "$show_pid" || status=$?
        show_pid=""
        wait "$x_pid" 2>/dev/null
        ms=$((ended / 1000000))
        [ "$status" = 1 ] || complain "$run: exit status $status, expected 1"
        [ "$ms" -le 1000 ] || complain "$run: the program took $ms ms to end, more than a second"
        lines=$(grep -c . "$tmp/show.log")
        if [ "$lines" != 1 ] || ! grep -qE '^telvo: lost the display: .+' "$tmp/show.log"; then
            complain "$run: stderr was, in $lines lines: $(head -c 600 "$tmp/show.log")"
        fi
        sleep 0.5
        alive "$guard" && complain "$run: the display guard still runs"
        pactl list short sink-inputs 2>/dev/null | grep -q . && complain "$run: the sound stream is still on the server"
        note "$run: status $status after $ms ms: $(cat "$tmp/show.log")"
        : >"$tmp/show.log"
    done
    ;;

*)
    fail "unknown scenario $scenario"
    ;;
esac
pass "$scenario"
