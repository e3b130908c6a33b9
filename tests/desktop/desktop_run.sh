#!/bin/bash
# The show on Wayland desktops, as their users run it: under weston, mutter
# and kwin, through Xwayland (SDL's X11 driver, which SDL takes whenever
# DISPLAY is set) and natively (SDL_VIDEODRIVER=wayland). One scenario per
# call:
#
#   desktop_run.sh SCENARIO
#
# What a person would see is checked on the compositor's own screenshots:
# the first hold fills the screen as a 640 x 480 display would show it (the
# recorder's first-hold frame, rendered at the size the screen fits it to,
# bars added), no question is asked, and the desktop is as before after the
# show. Esc held as a hand holds it ends the show with 27 (or 1, a poll
# timer tick taken after the key), Alt+F4 and a
# close request with 0, and a compositor or Xwayland that dies under the
# show ends it with status 1 and one line on stderr.
#
# Environment: TELVO, TELVO_RECORD, CHECK_RECORDING, X_PROBE, BOX_SHIM, and
# optionally MAKE_PICTURES / MAKE_SOUNDTRACK. Exits 77 (skipped) when a
# compositor or tool is missing.
set -u

scenario=${1:?scenario}
source "$(dirname "$0")/../harness.sh"
harness_begin "desktop-$scenario"
harness_logs+=(record.log)

[ -x "${TELVO:-}" ] || fail "TELVO does not name the built program"
[ -e "${BOX_SHIM:-}" ] || fail "BOX_SHIM does not name the box-logging library"
need convert compare

# The least PSNR, in dB, at which the live first hold counts as the
# recorded one. A picture left unscaled in a corner scores about 10, one
# stretched to a wider screen about 12.
min_psnr=30

# reference_hold WIDTHxHEIGHT: $tmp/reference.png, the recorder's first
# hold as a screen of that size shows it: rendered at the largest 4:3 size
# that fits, centred, black around it. On a screen scaled up (HiDPI), the
# program draws at the logical size and the compositor scales that up: so
# is the reference.
reference_hold() {
    [ -x "${TELVO_RECORD:-}" ] || skip "telvo-record is not built (FFmpeg's libraries missing)"
    [ -f "${CHECK_RECORDING:-}" ] || fail "CHECK_RECORDING does not name check_recording.py"
    need ffmpeg
    local width=${1%x*} height=${1#*x} fw fh
    if [ $((width * 3)) -gt $((height * 4)) ]; then
        fh=$height fw=$((height * 4 / 3))
    else
        fw=$width fh=$((width * 3 / 4))
    fi
    (cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY LIBGL_ALWAYS_SOFTWARE=1 \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}$sanitizer_options" \
        "$TELVO_RECORD" --size "$((fw / desktop_scale))x$((fh / desktop_scale))" --frames 900 --lossless \
        "$tmp/reference.mkv") >"$tmp/record.log" 2>&1 ||
        fail "the recorder failed: $(tail -n1 "$tmp/record.log")"
    python3 "$CHECK_RECORDING" hold "$tmp/reference.mkv" "$tmp/reference-fit.png" >>"$tmp/record.log" 2>&1 ||
        fail "no first hold in the recording"
    [ "$desktop_scale" = 1 ] ||
        convert "$tmp/reference-fit.png" -filter triangle -resize "${fw}x$fh!" "$tmp/reference-fit.png"
    convert "$tmp/reference-fit.png" -background black -gravity center -extent "$1" "$tmp/reference.png"
}

psnr() { compare -metric PSNR "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
psnr_at_least() { [ "$1" = inf ] || awk -v p="$1" -v m="$2" 'BEGIN { exit !(p + 0 >= m) }'; }

# show_started: waits until the screen is no longer the desktop's
# ($tmp/before.png)
show_started() {
    local end=$((SECONDS + 60))
    while [ $SECONDS -lt $end ]; do
        alive "$show_pid" || fail "the program ended at start-up: $(tail -n3 "$tmp/show.log")"
        desktop_shot "$tmp/now.png" && ! psnr_at_least "$(psnr "$tmp/now.png" "$tmp/before.png")" 25 && return 0
        sleep 0.3
    done
    fail "the show did not appear on the screen within 60 s"
}

# expect_first_hold: the first time the screen stands still for 3 s, it
# shows the recorded first hold. A busy machine can make the flight stand
# still that long too (no tile moving in view); such a stretch ends before
# 6 s, a hold does not, so a still screen that is not the hold is let go
# only if it moves again before then.
expect_first_hold() {
    local end=$((SECONDS + 120)) i=0 still_since="" now previous="" still_ms p looked=""
    while [ $SECONDS -lt $end ]; do
        alive "$show_pid" || fail "the program ended before its first hold"
        i=$((i + 1))
        desktop_shot "$tmp/live$((i % 2)).png" || fail "no screenshot from $desktop"
        now=$(date +%s%N)
        if [ $i -gt 1 ] && [ "$(compare -metric AE "$tmp/live0.png" "$tmp/live1.png" null: 2>&1)" = 0 ]; then
            # Still since the shot before (a loaded machine takes a while
            # over each shot).
            [ -n "$still_since" ] || still_since=$previous
            still_ms=$(((now - still_since) / 1000000))
            if [ $still_ms -ge 3000 ] && [ -z "$looked" ]; then
                looked=1
                p=$(psnr "$tmp/live0.png" "$tmp/reference.png")
                cp "$tmp/live0.png" "$tmp/still-$i.png"
                [ -n "${SHOTS_DIR:-}" ] && mkdir -p "$SHOTS_DIR" && cp "$tmp/live0.png" "$SHOTS_DIR/$scenario-first-hold.png"
                note "the screen stood still for 3 s ($((SECONDS - started)) s into the show): PSNR $p dB against the recorded hold"
                psnr_at_least "$p" $min_psnr && return 0
            fi
            [ $still_ms -lt 6000 ] || fail "the first hold is not the recorded one as the screen shows it (PSNR $p dB)"
        else
            still_since=""
            looked=""
        fi
        previous=$now
    done
    fail "no hold within 120 s"
}

# desktop_settled FILE: a screenshot once the screen has stood still for a
# moment (weston fades windows out, and draws its panel a little after
# start-up; mutter's and kwin's headless desktops are plain black)
desktop_settled() {
    local end=$((SECONDS + 15)) mean
    desktop_shot "$tmp/settle0.png" || fail "no screenshot from $desktop"
    while [ $SECONDS -lt $end ]; do
        sleep 0.5
        desktop_shot "$tmp/settle1.png" || fail "no screenshot from $desktop"
        if [ "$(compare -metric AE "$tmp/settle0.png" "$tmp/settle1.png" null: 2>&1)" = 0 ]; then
            mean=$(convert "$tmp/settle1.png" -format '%[fx:mean]' info:)
            if [ "$desktop" = mutter ] || [ "$desktop" = kwin ] || awk -v m="$mean" 'BEGIN { exit !(m > 0.05) }'; then
                mv "$tmp/settle1.png" "$1"
                return 0
            fi
        fi
        mv "$tmp/settle1.png" "$tmp/settle0.png"
    done
    fail "the desktop did not settle within 15 s"
}

expect_no_boxes() {
    [ ! -s "$tmp/boxes" ] || fail "the program showed boxes: $(cat "$tmp/boxes")"
}

# expect_desktop_as_before [DRIVER]: the screen shows the desktop as before the show
# (the clock of weston's panel may have moved on), and through Xwayland the
# X screen is at its own size
expect_desktop_as_before() {
    desktop_settled "$tmp/after.png"
    local p
    p=$(psnr "$tmp/after.png" "$tmp/before.png")
    if ! psnr_at_least "$p" 30 && [ "${desktop%%-*}" = weston ] && [ "${1:-}" = x11 ]; then
        # weston 10 now and then keeps the last picture of an Xwayland
        # window on its screen after the window and its program have gone.
        # Then what is checked is that no window of the program is left.
        [ -z "$(in_desktop --x "$X_PROBE" find telvo 2>/dev/null)" ] ||
            fail "a window of the program is still there after the show"
        note "weston still shows the gone window's last picture (PSNR $p dB); no window of the program is left"
        p=""
    fi
    [ -z "$p" ] || psnr_at_least "$p" 30 || fail "the desktop is not as before the show (PSNR $p dB)"
    # (The X screen has the screen's logical size.)
    local size logical=$((${desktop_size%x*} / desktop_scale))x$((${desktop_size#*x} / desktop_scale))
    size=$(in_desktop --x xdpyinfo 2>/dev/null | awk '/dimensions:/ { print $2 }')
    [ "$size" = "$logical" ] || fail "the X screen is $size after the show, not $logical"
    note "the desktop as before (PSNR $p dB), the X screen $size"
}

# run_show DRIVER: the program on the desktop, its boxes logged, its swaps
# in $tmp/frames-DRIVER (the frame log)
run_show() {
    use_desktop "$1"
    rm -f "$tmp/boxes" "$tmp/frames-$1"
    start_show LD_PRELOAD="$BOX_SHIM" TELVO_BOX_LOG="$tmp/boxes" TELVO_FRAME_LOG="$tmp/frames-$1" \
        ASAN_OPTIONS="$sanitizer_options:verify_asan_link_order=0" "${show_env[@]}"
}
show_env=()

# ends_with KEYS STATUSES DRIVER: a show ended by the keys, held together,
# with one of the statuses. (Esc ends the loop with the wParam of the last
# message taken: the key-down itself, 27, or a poll timer tick, 1, taken
# after it.)
ends_with() {
    local keys=$1 want=$2
    run_show "$3"
    show_started
    sleep 1
    # shellcheck disable=SC2086
    desktop_press $keys
    wait_exit 20
    # shellcheck disable=SC2086
    expect_status $want
    ! grep -q "lost the display" "$tmp/show.log" || fail "the program lost its display: $(cat "$tmp/show.log")"
    expect_no_boxes
    note "$3: $keys ends the show with $status"
}

# A close request through the window system: WM_DELETE_WINDOW to the
# X window through Xwayland
ends_with_close_request() {
    run_show x11
    show_started
    local win
    win=$(in_desktop --x "$X_PROBE" find telvo | head -n1)
    [ -n "$win" ] || fail "no window \"telvo\" on the desktop's Xwayland"
    in_desktop --x "$X_PROBE" close "$win" || fail "could not send the close request"
    wait_exit 20
    expect_status 0
    note "x11: the close request ends the show with 0"
}

# A close request from kwin to the show's Wayland window (xdg_toplevel's
# close, as its title bar's button or its window menu sends it), through a
# script of kwin's own loaded over its D-Bus API
ends_with_kwin_close_request() {
    run_show wayland
    show_started
    cat >"$tmp/close.js" <<'EOF'
const clients = workspace.clientList();
for (let i = 0; i < clients.length; ++i) {
    if (clients[i].caption === "telvo") clients[i].closeWindow();
}
EOF
    in_desktop gdbus call --session --dest org.kde.KWin --object-path /Scripting \
        --method org.kde.kwin.Scripting.loadScript "$tmp/close.js" telvo-close >/dev/null &&
        in_desktop gdbus call --session --dest org.kde.KWin --object-path /Scripting \
            --method org.kde.kwin.Scripting.start >/dev/null || fail "kwin did not run the closing script"
    wait_exit 20
    expect_status 0
    expect_no_boxes
    note "wayland: kwin's close request ends the show with 0"
}

# picture DRIVER: the first hold as the screen shows it, no question asked,
# and the desktop as before once the show is closed
picture() {
    run_show "$1"
    show_started
    expect_first_hold
    expect_no_boxes
    if [ "$1" = x11 ]; then
        local win
        win=$(in_desktop --x "$X_PROBE" find telvo | head -n1)
        in_desktop --x "$X_PROBE" close "$win"
    else
        kill -TERM "$show_pid"
    fi
    wait_exit 20
    expect_status 0
    expect_desktop_as_before "$1"
}

# first_cycle_rate DRIVER: drawn frames a second in the first cycle of the
# last show run through DRIVER, from its frame log: frames 25 (the start-up
# over) to 625, or to the last one drawn
first_cycle_rate() {
    awk '$2 == 1 && n < 625 { n++; if (n == 25) a = $1; b = $1 }
         END { if (n > 25 && b > a) printf "%.1f\n", (n - 25) / ((b - a) / 1e6) }' "$tmp/frames-$1" 2>/dev/null
}

# outpaces_refresh: natively the show drew more frames a second than the
# screen refreshes (a screen slower than 60 Hz: the compositor sends a
# window at most one frame callback a refresh), as it does through
# Xwayland: its swaps keep the show's pace of 60, not the compositor's.
# Held to the frame callbacks, it drew at most the screen's rate.
outpaces_refresh() {
    local native
    native=$(first_cycle_rate wayland)
    [ -n "$native" ] || fail "no frames drawn natively in the frame log"
    awk -v n="$native" -v hz="$desktop_refresh" 'BEGIN { exit !(n > 1.3 * hz) }' ||
        fail "natively the show drew $native frames a second on a screen at $desktop_refresh Hz"
    note "natively the show drew $native frames a second on a screen at $desktop_refresh Hz"
}

# through_xwayland: the picture, Esc, Alt+F4 and a close request through
# Xwayland, and the desktop as before (a compositor whose window manager
# takes Alt+F4 itself asks the window to close)
through_xwayland() {
    picture x11
    ends_with Escape "27 1" x11
    ends_with "Alt_L F4" 0 x11
    ends_with_close_request
    expect_desktop_as_before
}

# no_stray_lines: nothing on the program's stderr (the decoration library's
# complaint about missing plugins, for one)
no_stray_lines() {
    [ ! -s "$tmp/show.log" ] || fail "the program wrote: $(head -n5 "$tmp/show.log")"
}

# geometry_taken: mutter found nothing wrong with the program's window
# geometry (a geometry committed on a surface without a buffer is one it
# warns that it will end the client for)
geometry_taken() {
    local warning
    warning=$(grep -m1 'Invalid window geometry' "$desktop_dir/mutter.log")
    [ -z "$warning" ] || fail "mutter: $warning"
    note "mutter took the window's geometry"
}

# refused_without_seat: natively on a compositor that has no seat (weston's
# headless backend), which SDL's Wayland driver crashes without: status 1
# and one line that says so and what to try, never a crash. Asked for by
# SDL_VIDEODRIVER or taken for want of an X display, and with the
# Xwayland's DISPLAY set, as in a desktop session.
refused_without_seat() {
    local case how env want prefix
    prefix="telvo: the Wayland compositor at $desktop_wayland offers no seat (keyboard or pointer), which SDL's Wayland driver needs; "
    for case in "asked for|-u DISPLAY SDL_VIDEODRIVER=wayland|with DISPLAY set to its Xwayland the show runs through that" \
        "no X display|-u DISPLAY -u SDL_VIDEODRIVER|with DISPLAY set to its Xwayland the show runs through that" \
        "asked for beside Xwayland|DISPLAY=$desktop_x SDL_VIDEODRIVER=wayland|without SDL_VIDEODRIVER=wayland the show runs through its Xwayland at DISPLAY=$desktop_x"; do
        IFS='|' read -r how env want <<<"$case"
        # shellcheck disable=SC2206
        show_command=(nsenter -F -t "$desktop_ns_pid" -m -n -r --wd="$work" -- env $env
            XDG_RUNTIME_DIR="$desktop_dir/runtime" WAYLAND_DISPLAY="$desktop_wayland" "$TELVO")
        start_show
        wait_exit 20
        expect_status 1
        [ "$(cat "$tmp/show.log")" = "$prefix$want" ] ||
            fail "the Wayland driver $how without a seat: stderr is not the one line \"$prefix$want\": $(head -n5 "$tmp/show.log")"
    done
    note "natively without a seat: status 1 and $(cat "$tmp/show.log")"
}

# killed WHAT DRIVER: the compositor (or its Xwayland) dies under the show:
# status 1 within a second, one line on stderr
killed() {
    run_show "$2"
    show_started
    sleep 1
    local victim
    case $1 in
    compositor) victim=$desktop_pid ;;
    xwayland)
        victim=$(ps -o pid= -o comm= --ppid "$desktop_pid" | awk '$2 == "Xwayland" { print $1; exit }')
        [ -n "$victim" ] || fail "no Xwayland under $desktop: $(ps -o pid= -o comm= --ppid "$desktop_pid" | tr '\n' ' ')"
        ;;
    esac
    local t0 t1
    t0=$(date +%s%N)
    kill -KILL "$victim"
    while alive "$show_pid"; do
        [ $((($(date +%s%N) - t0) / 1000000)) -lt 5000 ] || fail "the program still runs 5 s after its display went"
        sleep 0.02
    done
    t1=$(date +%s%N)
    status=0
    wait "$show_pid" || status=$?
    show_pid=""
    local ms=$(((t1 - t0) / 1000000))
    expect_status 1
    [ $ms -le 1000 ] || fail "the program took $ms ms to end after its display went"
    local lines
    lines=$(grep -c . "$tmp/show.log")
    grep -q '^telvo: lost the display: ' "$tmp/show.log" && [ "$lines" = 1 ] ||
        fail "stderr was not the one line: $(head -n5 "$tmp/show.log")"
    note "$2, $1 killed: status 1 after $ms ms: $(cat "$tmp/show.log")"
}

make_pictures
make_soundtrack

case $scenario in
weston_xwayland)
    # weston's headless backend through Xwayland: its window manager sizes
    # a full-screen window to the screen whatever mode was asked for. It
    # has no seat: natively the display is refused.
    start_desktop weston-headless 800x600
    reference_hold 800x600
    desktop_settled "$tmp/before.png"
    picture x11
    ends_with_close_request
    refused_without_seat
    ;;

weston_wide)
    # A 16:9 screen: the 4:3 picture at the screen's full height, bars left
    # and right, not stretched.
    start_desktop weston-headless 1024x576
    reference_hold 1024x576
    desktop_settled "$tmp/before.png"
    picture x11
    ;;

weston_nested_xwayland)
    # weston nested in an Xvfb, which gives it a seat, as on a HiDPI laptop
    # at 200 %: 640 x 480 logical pixels on a 1280 x 960 screen, the show's
    # window drawn at its logical size natively and through Xwayland and
    # scaled up by weston. The picture both ways (and the frame rates), and
    # keys through Xwayland.
    start_desktop weston-nested 1280x960 2
    reference_hold 1280x960
    desktop_settled "$tmp/before.png"
    picture wayland
    no_stray_lines
    native_rate=$(first_cycle_rate wayland)
    picture x11
    note "drawn frames a second in the first cycle: natively ${native_rate:-none}, through Xwayland $(first_cycle_rate x11)"
    ends_with Escape "27 1" x11
    ends_with "Alt_L F4" 0 x11
    # The desktop is not looked at here: nested in an X server, weston 10
    # keeps the last picture of an Xwayland window ended by a key on the
    # screen under its panel after the program and its window have gone
    # (not after a close request, weston_xwayland; not natively,
    # weston_nested_native; not under mutter).
    ;;

weston_nested_native)
    # weston natively (SDL's Wayland driver needs a seat): the picture,
    # the keys, and nothing on stderr.
    start_desktop weston-nested 800x600
    reference_hold 800x600
    desktop_settled "$tmp/before.png"
    picture wayland
    no_stray_lines
    ends_with Escape "27 1" wayland
    no_stray_lines
    ends_with "Alt_L F4" 0 wayland
    expect_desktop_as_before
    ;;

mutter_xwayland)
    start_desktop mutter 800x600
    reference_hold 800x600
    desktop_settled "$tmp/before.png"
    through_xwayland
    ;;

mutter_native)
    # On a screen at 20 Hz, slower than any desktop monitor, as a remote
    # session's virtual one may be: the show keeps its own pace all
    # the same, the compositor showing what it can of it.
    start_desktop mutter 800x600@20
    reference_hold 800x600
    desktop_settled "$tmp/before.png"
    picture wayland
    no_stray_lines
    outpaces_refresh
    ends_with Escape "27 1" wayland
    ends_with "Alt_L F4" 0 wayland
    expect_desktop_as_before
    geometry_taken
    ;;

weston_killed_xwayland)
    start_desktop weston-nested 800x600
    desktop_settled "$tmp/before.png"
    killed xwayland x11
    ;;

weston_killed_native)
    start_desktop weston-nested 800x600
    desktop_settled "$tmp/before.png"
    killed compositor wayland
    ;;

mutter_killed)
    start_desktop mutter 800x600
    desktop_settled "$tmp/before.png"
    killed xwayland x11
    ;;

kwin_xwayland)
    # KDE's kwin through Xwayland; keys through its Xwayland.
    start_desktop kwin 800x600
    reference_hold 800x600
    desktop_settled "$tmp/before.png"
    through_xwayland
    ;;

kwin_native)
    # kwin natively, on a 16:9 screen: bars left and right, and kwin's
    # close request. (No keys: its virtual screen has no keyboard for
    # Wayland programs.)
    start_desktop kwin 1024x576
    reference_hold 1024x576
    desktop_settled "$tmp/before.png"
    picture wayland
    no_stray_lines
    ends_with_kwin_close_request
    expect_desktop_as_before
    ;;

kwin_killed)
    start_desktop kwin 800x600
    desktop_settled "$tmp/before.png"
    killed xwayland x11
    ;;

*) fail "unknown scenario $scenario" ;;
esac
pass "$scenario"
