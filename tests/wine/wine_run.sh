#!/bin/bash
# Runs the Windows program (telvo.exe, made by scripts/build-windows.sh)
# under wine and checks what a user would see: the display mode, the
# windows, the message boxes (their caption is the X window's name, their
# text as wine's message-box trace gives it), the exit status and the sound
# at the sound server. Each run has an X server, a wine prefix and, where it
# listens, a PulseAudio server of its own. One scenario per call:
#
#   wine_run.sh SCENARIO
#
# Environment: TELVO_EXE (the Windows program), X_PROBE, MAKE_PICTURES,
# MAKE_SOUNDTRACK, CAPTURE_CHECK (helpers of the Linux build), SHOTS_DIR.
# Exits 77 (skipped) when wine or a server cannot be had.
set -u

scenario=${1:?scenario}
source "$(dirname "$0")/../harness.sh"
harness_begin wine
harness_logs+=(wineboot.log)
# What this run made in /tmp is newer than this.
: >"$tmp/started"

[ -e "${TELVO_EXE:-}" ] || fail "no Windows program at ${TELVO_EXE:-(TELVO_EXE unset)}: scripts/build-windows.sh makes it"
[ -x "${X_PROBE:-}" ] || fail "X_PROBE does not name the x_probe helper"
need xdotool

# wine_servers with-640|without-640|xvfb: Xorg's dummy driver offering
# 640x480 or not (a 1024x768 desktop), or a 640x480 Xvfb; then a sound
# server (without one wine has no waveform-audio device, and the kit ends
# the program at its capability query) and the wine prefix
wine_servers() {
    case $1 in
    xvfb) start_xvfb 640x480x24 ;;
    *) start_xorg "$1" ;;
    esac
    start_pulse
    start_wine_prefix
}

# wine_show SECONDS [VAR=VALUE...]: telvo.exe in its data folder, ended by
# force after SECONDS
wine_show() {
    use_wine "$TELVO_EXE" "$1"
    shift
    start_show "$@"
}

# focus_and_press WINDOW KEY
focus_and_press() {
    timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null
    sleep 0.3
    press "$2"
}

case $scenario in
fullscreen_escape)
    # The real switch to 640x480 on a 1024x768 desktop, and back on Esc.
    wine_servers with-640
    make_pictures; make_soundtrack
    wine_show 120
    win=$(wait_window telvo 60) || fail "no window \"telvo\""
    sleep 2
    expect_fullscreen "$win"
    shot running
    focus_and_press "$win" Escape
    wait_exit 30
    # The wParam of the last message taken: the key-down (27) or a poll
    # timer tick (1) taken after it.
    expect_status 27 1
    expect_mode 1024x768 "after Esc"
    expect_no_show_window
    ;;

refused_mode_yes)
    # No 640x480 mode: the question, answered Yes (the default, Return),
    # gives an ordinary window at 0,0; the desktop mode stays.
    wine_servers without-640
    make_pictures; make_soundtrack
    wine_show 120
    wait_window "Vadu GL" 60 >/dev/null && shot question
    answer_box "Vadu GL" Return
    expect_box_text 'The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?'
    win=$(wait_window telvo 60) || fail "no window \"telvo\" after Yes"
    sleep 1
    # Without a window manager wine draws the frame itself, and its X window
    # is the client area: inside the outer 640x480 at 0,0, less a frame
    # and a caption.
    read -r x y w h <<<"$("$X_PROBE" geometry "$win")"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ "$x" -le 16 ] && [ "$y" -le 48 ] || fail "client area at $x,$y"
    [ $((x + w)) -le 640 ] && [ $((y + h)) -le 480 ] && [ "$w" -ge 600 ] && [ "$h" -ge 400 ] ||
        fail "client area of ${w}x$h at $x,$y"
    note "client area ${w}x$h at $x,$y"
    expect_mode 1024x768 "in the window"
    shot windowed
    focus_and_press "$win" Escape
    wait_exit 30
    expect_status 27 1
    expect_mode 1024x768 "after Esc"
    ;;

refused_mode_no)
    # Answered No (its key, n): "Program Will Now Close.", no window,
    # status 0.
    wine_servers without-640
    make_pictures; make_soundtrack
    wine_show 120
    answer_box "Vadu GL" n
    answer_box ERROR Return
    expect_box_text 'Program Will Now Close.'
    wait_exit 30
    expect_status 0
    expect_no_show_window
    expect_mode 1024x768 "after No"
    ;;

missing_soundtrack)
    # No soundtrack: the kit's box over the full-screen show; after OK the
    # kit ends the process, status 0, and the desktop mode comes back with
    # the process's end.
    wine_servers with-640
    make_pictures
    wine_show 120
    box=$(wait_window "SkySOUND v0.61.000" 60) || fail "no sound kit box"
    sleep 0.5
    expect_mode 640x480 "while the box is open"
    shot box
    answer_box "SkySOUND v0.61.000" Return
    expect_box_text 'File ./data/fast_intro.mp3 not found.'
    wait_exit 30
    expect_status 0
    expect_mode 1024x768 "after the kit ended the program"
    ;;

broken_pictures)
    # A file of another kind and an empty one (no mapping can be made of
    # it): one "Error" box each, in the order of the picture list, then the
    # show goes on with the others.
    wine_servers with-640
    make_pictures; make_soundtrack
    echo "not a picture" >"$work/data/03delmarin.bitmap"
    : >"$work/data/05.bitmap"
    wine_show 120
    wait_window Error 60 >/dev/null && shot box
    answer_box Error Return
    expect_box_text 'Unknown DIB file format.'
    answer_box Error Return
    expect_box_text 'Failed to open DIB file ./data/05.bitmap.\n'
    win=$(wait_window telvo 60) || fail "the show did not go on after the boxes"
    sleep 1
    find_window Error | grep -q . && fail "a third \"Error\" box"
    [ "$(grep -ac 'MSGBOX_OnInit' "$tmp/show.log")" = 2 ] || fail "not two boxes: $(grep -a 'MSGBOX_OnInit' "$tmp/show.log")"
    expect_mode 640x480 "while the show goes on"
    focus_and_press "$win" Escape
    wait_exit 30
    expect_status 27 1
    expect_mode 1024x768 "after Esc"
    ;;

close_window)
    # The close request ends the show, status 0.
    wine_servers xvfb
    make_pictures; make_soundtrack
    wine_show 120
    expect_close_ends_show
    ;;

sound_at_sink)
    # What reaches the sound server is the soundtrack's decode, from its
    # first sample to its last, then silence. The Windows build's decoder
    # is its own cross-built libmpg123 and may round a sample a step apart
    # from the Linux one, which made the decode compared with.
    [ -x "${CAPTURE_CHECK:-}" ] || fail "CAPTURE_CHECK does not name the capture_check helper"
    wine_servers xvfb
    make_pictures
    make_tune 4 44100 2
    start_parec "$tmp/played.raw"
    wine_show 120
    win=$(wait_window telvo 60) || fail "no window \"telvo\""
    sleep 7
    focus_and_press "$win" Escape
    wait_exit 30
    expect_status 27 1
    sleep 0.5
    stop_parec
    line=$("$CAPTURE_CHECK" compare "$work/data/fast_intro.mp3" "$tmp/played.raw" --whole --tolerance 1) ||
        fail "what the sound server got is not the soundtrack's decode: $line"
    note "capture: $line"
    # Silence inserted where the device ran dry, with the music going on
    # exactly where it stopped, is told, not failed: wine's audio threads
    # run at normal priority and through the wine server, and a machine busy
    # with other work starves them into such gaps (a few milliseconds each)
    # whatever the program does. Samples lost, changed, repeated or out of
    # order fail above.
    gaps=$(sed -n 's/.* gaps=\([0-9]*\) .*/\1/p' <<<"$line")
    [ "${gaps:-0}" = 0 ] || note "the device ran dry $gaps time(s)"
    ;;

zip_show)
    # The Windows zip (scripts/package.sh) as a user unpacks it: one folder
    # with telvo.exe, data\ and README.txt, unpacked onto drive C: of a
    # fresh prefix and started there. The show runs full screen on its own
    # sample set, without a box, and what reaches the sound server is the
    # zip's soundtrack.
    [ -f "${TELVO_ZIP:-}" ] || fail "no zip at ${TELVO_ZIP:-(TELVO_ZIP unset)}: scripts/package.sh makes it"
    [ -x "${CAPTURE_CHECK:-}" ] || fail "CAPTURE_CHECK does not name the capture_check helper"
    need unzip
    top=telvo-${TELVO_VERSION:?}-win32
    entries=$(unzip -Z1 "$TELVO_ZIP" | sort)
    want=$( (printf '%s\n' "$top/" "$top/telvo.exe" "$top/README.txt" "$top/data/" "$top/data/fast_intro.mp3"
        picture_names | sed "s|^|$top/data/|") | sort)
    # Some zip writers list the folders, some do not.
    [ "$(grep -v '/$' <<<"$entries")" = "$(grep -v '/$' <<<"$want")" ] ||
        fail "the zip holds: $(echo $entries)"
    wine_servers with-640
    unzip -q "$TELVO_ZIP" -d "$WINEPREFIX/drive_c" || fail "could not unzip $TELVO_ZIP"
    work=$WINEPREFIX/drive_c/$top
    # Notepad of old shows a text without carriage returns as one line.
    [ "$(grep -c $'\r$' "$work/README.txt")" = "$(wc -l <"$work/README.txt")" ] ||
        fail "README.txt has lines without a carriage return"
    grep -q "telvo $TELVO_VERSION" "$work/README.txt" || fail "README.txt does not give the version"
    start_parec "$tmp/played.raw"
    use_wine "$work/telvo.exe" 120
    start_show
    win=$(wait_window telvo 60) || fail "no window \"telvo\""
    sleep 5
    expect_fullscreen "$win"
    shot running
    grep -aq MSGBOX_OnInit "$tmp/show.log" && fail "a message box: $(grep -a MSGBOX_OnInit "$tmp/show.log")"
    focus_and_press "$win" Escape
    wait_exit 30
    expect_status 27 1
    expect_mode 1024x768 "after Esc"
    sleep 0.5
    stop_parec
    line=$("$CAPTURE_CHECK" compare "$work/data/fast_intro.mp3" "$tmp/played.raw" --tolerance 1) ||
        fail "what the sound server got is not the zip's soundtrack: $line"
    music=$(sed -n 's/.* music_s=\([0-9]*\)\..*/\1/p' <<<"$line")
    [ "${music:-0}" -ge 3 ] || fail "only ${music:-0} s of the soundtrack reached the sound server: $line"
    note "capture: $line"
    ;;

show_to_end)
    # The whole show, left alone: 21 cycles with 20 holds of 7 s, then the
    # program ends by itself with status 0, at its pace of 60 frames a
    # second: on Xvfb, which has no retrace, the program's own deadlines
    # hold the swaps back (Mesa's vblank_mode=0 lifts only the retrace wait
    # and is set to show it). 13125 frames at 60 a second and the holds take
    # 359 s at least; unpaced, llvmpipe draws this show at 80 frames a
    # second or more here, some 300 s.
    wine_servers xvfb
    make_pictures; make_soundtrack
    wine_show 1200 vblank_mode=0
    wait_window telvo 60 >/dev/null || fail "no window \"telvo\""
    wait_exit 1200
    expect_status 0
    [ "$took" -ge 350 ] || fail "the show took $took s, less than its 21 cycles at 60 frames a second and 20 holds"
    note "show ended by itself after $took s"
    expect_no_show_window
    ;;

*)
    fail "unknown scenario $scenario"
    ;;
esac

# The wine server's folder, named for the prefix's device and inode, is in
# the scratch dir (which goes on exit), and nowhere in /tmp besides. (One
# of the same name there may be older, left by a run whose prefix had the
# inode before.)
server=$(printf 'server-%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
[ -n "$(find "$tmp" -type d -name "$server" -print -quit)" ] || fail "no folder $server of the wine server in $tmp"
outside=$(find /tmp -maxdepth 2 -path "$tmp" -prune -o -type d -name "$server" -newer "$tmp/started" -print)
[ -z "$outside" ] || fail "the wine server's folder is outside the scratch dir: $outside"
pass "$scenario"
