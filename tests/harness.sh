# shellcheck shell=bash
# The one harness of the real runs, sourced by every script that runs the
# built program for real (tests, benchmarks, screenshots):
#
#   source "$(dirname "$0")/../harness.sh"
#   harness_begin NAME        scratch dir $tmp (with $work/data), the exit trap
#
# Everything a script starts in the background (servers, the program,
# watchers) is stopped by its pid when the script exits, however it exits;
# a script adds clean-up steps of its own with at_exit. Each server listens
# on a display or socket of its own, so that runs can go in parallel.
#
# Environment read here: TELVO (the program), X_PROBE (the x_probe helper,
# for finding windows), MAKE_PICTURES / MAKE_SOUNDTRACK (the sample-data
# tools), SHOTS_DIR (where shot saves screenshots), KEEP_TMP=1 (keep the
# scratch dir). Works under "set -e" as well as without it.

harness_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# --- scratch dir, clean-up, verdicts ---------------------------------------

tmp=""
work=""
harness_name=""
harness_pids=()
harness_exit_steps=()
harness_failed=0
# Files (globs, relative to $tmp) whose tails a failure shows.
harness_logs=(show.log x.log pulse.log)
show_pid=""
x_pid=""
pulse_pid=""
status=""

harness_begin() {
    harness_name=${1:?harness_begin NAME}
    tmp=$(mktemp -d "/tmp/telvo-$harness_name.XXXXXX")
    work=$tmp/work
    mkdir -p "$work/data"
    trap harness_cleanup EXIT
    # A signal ends the script through its exit trap, which stops what it
    # started.
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

# at_exit COMMAND [ARGS...]: run on exit, before the tracked processes are
# stopped, with its arguments as given (kept as the word count, then the words)
at_exit() { harness_exit_steps+=("$#" "$@"); }

# track PID: stop this process on exit
track() { harness_pids+=("$1"); }

# alive PID: running, and not a zombie waiting to be reaped
alive() {
    local state
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1) || return 1
    [ -n "$state" ] && [ "$state" != Z ]
}

# stop_pid PID: asks it to end, then makes it end, and reaps it
stop_pid() {
    local pid=$1 i
    if alive "$pid"; then
        kill -TERM "$pid" 2>/dev/null || true
        for i in $(seq 50); do
            alive "$pid" || break
            sleep 0.1
        done
        if alive "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
    fi
    wait "$pid" 2>/dev/null || true
    return 0
}

harness_cleanup() {
    set +e
    local i n
    for ((i = 0; i < ${#harness_exit_steps[@]}; i += n + 1)); do
        n=${harness_exit_steps[i]}
        "${harness_exit_steps[@]:i+1:n}"
    done
    if [ -n "$show_pid" ]; then
        kill -KILL "$show_pid" 2>/dev/null
        wait "$show_pid" 2>/dev/null
    fi
    # Last started, first stopped: watchers before the servers they watch.
    for ((i = ${#harness_pids[@]} - 1; i >= 0; i--)); do stop_pid "${harness_pids[i]}"; done
    if [ -n "$tmp" ]; then
        if [ "${KEEP_TMP:-0}" = 1 ]; then echo "kept $tmp"; else rm -rf "$tmp"; fi
    fi
}

skip() { echo "SKIPPED: $*"; exit 77; }
note() { echo "- $*"; }

show_logs() {
    local pattern f
    for pattern in "${harness_logs[@]}"; do
        for f in "$tmp"/$pattern; do
            [ -s "$f" ] && { echo "--- $(basename "$f")"; tail -n 40 "$f"; }
        done
    done
    return 0
}

# fail: the run is over
fail() {
    echo "FAILED: $*"
    show_logs
    exit 1
}

# complain: a failed check; the run goes on to its other checks and ends
# failed at pass
complain() {
    echo "FAILED: $*"
    harness_failed=1
}

pass() {
    if [ "$harness_failed" != 0 ]; then
        show_logs
        exit 1
    fi
    echo "PASSED: $*"
}

need() {
    local tool
    for tool in "$@"; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done
}

# --- X servers -------------------------------------------------------------

wait_display_number() {
    local _
    for _ in $(seq 100); do
        if [ -s "$tmp/displayno" ]; then
            DISPLAY=":$(head -n1 "$tmp/displayno")"
            export DISPLAY
            return 0
        fi
        alive "$x_pid" || return 1
        sleep 0.1
    done
    return 1
}

# start_xvfb [SCREEN]: Xvfb offers one mode, its screen size (by default
# 640x480, so the switch is accepted without changing anything).
start_xvfb() {
    command -v Xvfb >/dev/null || skip "Xvfb is not installed"
    Xvfb -displayfd 3 -screen 0 "${1:-640x480x24}" -nolisten tcp 3>"$tmp/displayno" >"$tmp/x.log" 2>&1 &
    x_pid=$!
    track "$x_pid"
    wait_display_number || skip "Xvfb did not start"
}

# start_xorg with-640|without-640|rates-640: Xorg with the dummy driver, a
# 1024x768 desktop offering 640x480 as well or not; rates-640 offers 640x480
# at 120, 75 and 60 Hz (in that order, as a monitor lists them).
start_xorg() {
    command -v Xorg >/dev/null || skip "Xorg is not installed"
    ls /usr/lib/xorg/modules/drivers/dummy_drv.so >/dev/null 2>&1 || skip "the Xorg dummy driver is not installed"
    [ "$(id -u)" = 0 ] || skip "Xorg with the dummy driver must be started as root"
    command -v xrandr >/dev/null || skip "xrandr is not installed"
    local modes hsync vrefresh='50.0 - 75.0' modelines=''
    case $1 in
    with-640) modes='"1024x768" "640x480"'; hsync='5.0 - 1000.0' ;;
    without-640) modes='"1024x768"'; hsync='45.0 - 50.0' ;;
    rates-640)
        modes='"1024x768" "640x480_120" "640x480_75" "640x480"'; hsync='5.0 - 1000.0'; vrefresh='50.0 - 125.0'
        modelines='  Modeline "640x480_75" 31.50 640 656 720 840 480 481 484 500 -hsync -vsync\
  Modeline "640x480_120" 50.40 640 656 752 800 480 490 492 525 -hsync -vsync'
        ;;
    *) fail "start_xorg: with-640, without-640 or rates-640, not $1" ;;
    esac
    sed -e "s/@MODES@/$modes/" -e "s/@HSYNC@/$hsync/" -e "s/@VREFRESH@/$vrefresh/" \
        -e "s/@MODELINES@/$modelines/" "$harness_dir/real/xorg-dummy.conf.in" >"$tmp/xorg.conf"
    Xorg -displayfd 3 -config "$tmp/xorg.conf" -noreset -nolisten tcp -novtswitch -sharevts \
        -logfile "$tmp/x.log" 3>"$tmp/displayno" >/dev/null 2>&1 &
    x_pid=$!
    track "$x_pid"
    wait_display_number || skip "Xorg with the dummy driver did not start"
    # The server may take a moment to answer RandR after it has given its
    # number: asked again before its modes count as not offered.
    local have listing tries=0
    until listing=$(xrandr --current 2>/dev/null); do
        tries=$((tries + 1))
        [ "$tries" -lt 20 ] || fail "xrandr could not query the dummy server at $DISPLAY"
        sleep 0.1
    done
    have=$(grep -c '^ *640x480 ' <<<"$listing") || true
    case $1 in
    with-640) [ "$have" -ge 1 ] || skip "the dummy server offers no 640x480 mode" ;;
    rates-640)
        [ "$(grep -cE '^ *640x480(_[0-9]+)? ' <<<"$listing")" -ge 3 ] ||
            skip "the dummy server does not offer 640x480 at three rates" ;;
    without-640) [ "$have" = 0 ] || skip "the dummy server still offers a 640x480 mode" ;;
    esac
}

# have_xorg_dummy: whether start_xorg can be expected to work here
have_xorg_dummy() {
    command -v Xorg >/dev/null && [ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] && [ "$(id -u)" = 0 ]
}

current_mode() {
    xrandr --current | awk '/ connected/ { for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+\+/) { split($i, a, "+"); print a[1]; exit } }'
}

# --- the sound server --------------------------------------------------------

# start_pulse: a PulseAudio server of this run's own, on a socket in the
# scratch dir, with one null sink at 44.1 kHz s16le stereo (the default
# sink). Exports PULSE_SERVER for the program, parec and pactl; the sink's
# monitor is $pulse_monitor. Nothing of the user's own sound set-up (home,
# runtime dir, D-Bus session, autospawned servers) is read or touched.
start_pulse() {
    need pulseaudio pactl parec
    local dir=$tmp/pulse _
    mkdir -p "$dir/home" "$dir/runtime" "$dir/state"
    chmod 700 "$dir/runtime"
    # norewinds: a sink that rewinds mixes a new stream into what it has
    # already rendered ahead, but its monitor has sent that part on, so a
    # recording of it would lack the stream's first milliseconds (measured:
    # 10 to 185 ms, by the recorder's latency and the client library).
    cat >"$dir/server.pa" <<EOF
load-module module-null-sink sink_name=telvo_sink rate=44100 format=s16le channels=2 channel_map=front-left,front-right norewinds=1
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
set-default-sink telvo_sink
EOF
    # A client that finds no server must not start one of its own.
    echo "autospawn = no" >"$dir/client.conf"
    # Not --system: that one wants its own user and a fixed socket. Run as
    # root, pulseaudio only warns. No D-Bus (it would autolaunch a session
    # bus through $DISPLAY). Real-time threads and a raised priority, as a
    # desktop's server gets them: at normal priority a machine busy with the
    # other tests starves it into gaps. No CPU limit (a busy machine must
    # not get the server killed).
    (exec env -u DISPLAY HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home/.config" \
        PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus" \
        pulseaudio --daemonize=no -n -F "$dir/server.pa" --exit-idle-time=-1 --disallow-exit \
        --use-pid-file=no --realtime=yes --high-priority=yes --no-cpu-limit --log-target=stderr) \
        >"$tmp/pulse.log" 2>&1 &
    pulse_pid=$!
    track "$pulse_pid"
    export PULSE_SERVER="unix:$dir/native" PULSE_CLIENTCONFIG="$dir/client.conf"
    pulse_monitor=telvo_sink.monitor
    for _ in $(seq 100); do
        pactl info >/dev/null 2>&1 && return 0
        alive "$pulse_pid" || fail "pulseaudio ended at start-up"
        sleep 0.1
    done
    fail "pulseaudio did not answer on its socket within 10 s"
}

# start_parec FILE: records the sink's monitor, raw s16le stereo 44.1 kHz,
# until stopped (stop_parec). Recording begins once pactl sees the stream.
parec_pid=""
start_parec() {
    parec -d "$pulse_monitor" --raw --format=s16le --rate=44100 --channels=2 --latency-msec=10 "$1" \
        2>"$tmp/parec.log" &
    parec_pid=$!
    track "$parec_pid"
    local _
    for _ in $(seq 50); do
        pactl list short source-outputs 2>/dev/null | grep -q . && return 0
        alive "$parec_pid" || fail "parec ended at start-up: $(cat "$tmp/parec.log")"
        sleep 0.1
    done
    fail "parec's recording stream did not show up"
}

stop_parec() {
    [ -n "$parec_pid" ] && stop_pid "$parec_pid"
    parec_pid=""
}

# --- data ------------------------------------------------------------------

# picture_names: the file names of the 22 pictures, one a line, as the
# sample-data tool writes them (the show's own list)
picture_names() {
    [ -x "${MAKE_PICTURES:-}" ] || skip "no make_pictures tool"
    "$MAKE_PICTURES" --list
}

# make_pictures [DIR]: the 22 pictures, by the sample-data tool
make_pictures() {
    local dir=${1:-$work/data}
    [ -x "${MAKE_PICTURES:-}" ] || skip "no make_pictures tool"
    "$MAKE_PICTURES" "$dir" >/dev/null || fail "make_pictures failed"
}

# make_soundtrack [DIR]: the soundtrack, by the sample-data tool or else a
# 30 s tone encoded by lame
make_soundtrack() {
    local dir=${1:-$work/data}
    if [ -x "${MAKE_SOUNDTRACK:-}" ]; then
        "$MAKE_SOUNDTRACK" "$dir" >/dev/null || fail "make_soundtrack failed"
        return 0
    fi
    command -v lame >/dev/null || skip "no soundtrack generator (make_soundtrack or lame)"
    python3 - "$tmp/tone.wav" <<'PY' || fail "could not write a tone"
import math, struct, sys, wave
w = wave.open(sys.argv[1], "w")
w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
w.writeframes(b"".join(struct.pack("<hh", s, s) for s in
    (int(6000 * math.sin(i * 2 * math.pi * 440 / 44100)) for i in range(44100 * 30))))
PY
    lame --quiet "$tmp/tone.wav" "$dir/fast_intro.mp3" || fail "lame failed"
}

# make_tune SECONDS RATE CHANNELS: a soundtrack made for the sound checks
# (CAPTURE_CHECK's tone, encoded by lame); its wave stays in $tmp/tune.wav
make_tune() {
    command -v lame >/dev/null || skip "lame is not installed"
    [ -x "${CAPTURE_CHECK:-}" ] || fail "CAPTURE_CHECK does not name the capture_check helper"
    "$CAPTURE_CHECK" tone "$tmp/tune.wav" "$@" || fail "could not write the tune"
    lame --quiet "$tmp/tune.wav" "$work/data/fast_intro.mp3" || fail "lame failed"
}

# --- the program -----------------------------------------------------------

# In a sanitizer build, leave the fatal signals to their default action (the
# scenarios check the status they give), and do not count the leaks of the
# X, D-Bus and Mesa libraries at exit: Mesa's DRI driver is unloaded by then,
# so they cannot be told apart by module and suppressed.
sanitizer_options="detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0"

# The command that runs the program; a run under another loader (wine, for
# instance) sets its own.
show_command=()

# exec_in_work [--asan OPTIONS] [-u VAR]... [VAR=VALUE]... COMMAND [ARGS...]:
# becomes COMMAND (through env, which takes the unsets and assignments), run
# in $work with the sanitizer options, and OPTIONS after them. It ends the
# shell it runs in: call it with & (the pid is then COMMAND's) or inside ( ).
exec_in_work() {
    local asan=$sanitizer_options
    if [ "${1:-}" = --asan ]; then
        [ -z "$2" ] || asan+=":$2"
        shift 2
    fi
    cd "$work" || exit 1
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}$asan"
    exec env "$@"
}

# start_show [VAR=VALUE...]: the program in $work, with no sound device and
# Mesa's software GL unless the assignments say otherwise; output in
# $tmp/show.log
start_show() {
    local command=("${show_command[@]}")
    [ ${#command[@]} -gt 0 ] || command=("$TELVO")
    exec_in_work SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 "$@" "${command[@]}" >"$tmp/show.log" 2>&1 &
    show_pid=$!
    started=$SECONDS
}

# find_window TITLE: ids of the windows titled TITLE (x_probe's mapped
# top-level windows; without x_probe, the window tree's)
find_window() {
    if [ -x "${X_PROBE:-}" ]; then
        "$X_PROBE" find "$1"
    else
        xwininfo -root -tree 2>/dev/null | awk -v t="\"$1\":" 'index($0, t) { print $1 }'
    fi
}

# wait_window TITLE SECONDS: prints the window's id
wait_window() { poll_output "$2" "$show_pid" find_window "$1"; }

# poll_output SECONDS PID COMMAND...: the first line COMMAND prints, tried
# again every 0.1 s while PID lives
poll_output() {
    local end=$((SECONDS + $1)) pid=$2 line
    shift 2
    while [ $SECONDS -lt $end ]; do
        line=$("$@" 2>/dev/null | head -n1) || true
        [ -n "$line" ] && { echo "$line"; return 0; }
        alive "$pid" || return 1
        sleep 0.1
    done
    return 1
}

# wait_exit SECONDS: sets status, and took (seconds since start_show)
wait_exit() {
    local end=$((SECONDS + $1))
    while alive "$show_pid"; do
        [ $SECONDS -lt $end ] || fail "the program did not end within $1 s"
        sleep 0.2
    done
    status=0
    wait "$show_pid" || status=$?
    show_pid=""
    took=$((SECONDS - started))
}

# --- user input ------------------------------------------------------------

# answer_box TITLE KEY: focuses the message box titled TITLE and presses KEY,
# again if the box is still there (a key pressed before the box listens for
# keys is lost)
answer_box() {
    local box try _
    box=$(wait_window "$1" 30) || fail "no message box \"$1\" appeared"
    for try in 1 2 3 4 5; do
        timeout 5 xdotool windowfocus --sync "$box" 2>/dev/null
        sleep 0.3
        xdotool key "$2"
        for _ in $(seq 15); do
            find_window "$1" | grep -qx "$box" || return 0
            sleep 0.2
        done
    done
    fail "the message box \"$1\" did not take the answer $2"
}

# start_answering: in the background, answers every message box the
# program shows (titled as the program's and the sound kit's boxes are)
# with Return, as a user would, until stop_answering. SDL's boxes carry no
# window class, which xdotool's search skips; the window tree lists them.
answer_pid=""
start_answering() {
    need xwininfo xdotool
    (
        while :; do
            for id in $(xwininfo -root -tree 2>/dev/null |
                awk '/"(Error|SkySOUND v0\.61\.000|ERROR|SHUTDOWN ERROR)": / { print $1 }'); do
                xdotool windowfocus --sync "$id" 2>/dev/null
                sleep 0.2
                xdotool key Return 2>/dev/null
                sleep 0.3
            done
            sleep 0.5
        done
    ) >/dev/null 2>&1 &
    answer_pid=$!
    track "$answer_pid"
}

stop_answering() {
    [ -n "$answer_pid" ] && stop_pid "$answer_pid"
    answer_pid=""
}

# press KEY: held down for a moment, as a hand does. A press and release that
# both arrive before the loop's next idle pass leave no trace in the key
# table, so xdotool's instant "key" is not enough for Esc.
press() {
    xdotool keydown "$1"
    sleep 0.3
    xdotool keyup "$1"
}

# shot NAME: a screenshot into SHOTS_DIR, where that is set
shot() {
    [ -n "${SHOTS_DIR:-}" ] && command -v import >/dev/null || return 0
    mkdir -p "$SHOTS_DIR"
    import -window root "$SHOTS_DIR/${scenario:-$harness_name}-$1.png"
}

# --- checks ----------------------------------------------------------------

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

# expect_fullscreen WINDOW: the display is in 640x480 and the window covers
# all of it
expect_fullscreen() {
    local x y w h
    expect_mode 640x480 "while the show runs"
    read -r x y w h <<<"$("$X_PROBE" geometry "$1")"
    [ "$x $y $w $h" = "0 0 640 480" ] || fail "full-screen window at $x,$y size ${w}x$h"
}

# expect_close_ends_show: the close request to the show's window ends the
# program with status 0 and takes the window away
expect_close_ends_show() {
    local win
    win=$(wait_window telvo 60) || fail "no window \"telvo\""
    sleep 2
    "$X_PROBE" close "$win" || fail "could not send the close request"
    wait_exit 30
    expect_status 0
    expect_no_show_window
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
    find_window telvo | grep -q . && fail "a window \"telvo\" is on the screen"
    return 0
}

# first_hold_shot FILE [WINDOW]: a screenshot of the show's first hold (of
# the screen, or of WINDOW). Taken once the window has stood still for 3 s,
# and kept if the stillness then lasts 6 s in all: the hold lasts 7, while a
# busy machine can hold the flight up for a moment, never that long.
now_ms() { echo $(($(date +%s%N) / 1000000)); }
first_hold_shot() {
    local win sum last="" moving=0 since=0 shot=0 end=$((SECONDS + 150)) target=${2:-root}
    win=$(wait_window telvo 60) || fail "no window \"telvo\": $(cat "$tmp/show.log")"
    while [ $SECONDS -lt $end ]; do
        alive "$show_pid" || fail "the show ended before its first hold: $(cat "$tmp/show.log")"
        read -r sum _ <<<"$("$X_PROBE" pixels "$win" 000000)" || fail "cannot read the window"
        if [ -n "$last" ] && [ "$sum" != "$last" ]; then
            [ $shot = 1 ] && [ $(($(now_ms) - since)) -ge 6000 ] && return 0
            moving=1 since=$(now_ms) shot=0
        elif [ $moving = 1 ] && [ $shot = 0 ] && [ $(($(now_ms) - since)) -ge 3000 ]; then
            import -window "$target" "$1" || fail "no screenshot"
            shot=1
        elif [ $shot = 1 ] && [ $(($(now_ms) - since)) -ge 6000 ]; then
            return 0
        fi
        last=$sum
        sleep 0.2
    done
    fail "no hold within 150 s"
}

# --- other loaders ---------------------------------------------------------

# start_wine_prefix: a wine prefix of this run's own ($tmp/wine), served by
# a wine server of its own (tracked by its pid) and made by wineboot, with
# wine's crash dialog turned off, so that a crash ends the program instead
# of waiting for a click. Start the X server first: the prefix's desktop
# process takes $DISPLAY. Exports WINEPREFIX, WINEDEBUG (quiet unless the
# caller set it) and the overrides that keep wineboot from offering to
# install Mono and Gecko. On exit every process of the prefix is ended
# (wineserver -k acts on this prefix's server only), then the server.
wine_server_pid=""
start_wine_prefix() {
    need wine wineboot wineserver
    export WINEPREFIX=$tmp/wine
    export WINEDEBUG=${WINEDEBUG:--all}
    export WINEDLLOVERRIDES="mscoree,mshtml="
    # Debian's wine keeps its server's socket in a folder it makes under
    # $TMPDIR (wine-XXXXXX/server-DEV-INODE) and leaves behind: made inside
    # the scratch dir, it goes with it. Every wine process of the run must
    # see the same TMPDIR to find its server.
    export TMPDIR=$tmp/t
    mkdir -p "$WINEPREFIX" "$TMPDIR"
    at_exit stop_wine_prefix
    start_wine_server
    timeout -k 5 120 wineboot -i >"$tmp/wineboot.log" 2>&1 || fail "wineboot could not make the prefix"
    timeout -k 5 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
        >>"$tmp/wineboot.log" 2>&1 || fail "could not turn wine's crash dialog off"
    # The service manager that came up while the prefix was still empty
    # stays beside the one the install starts, and then a service start
    # (the RPC service, which the first window's desktop asks for) waits
    # for seconds and fails. Start the made prefix afresh instead, as a
    # session that finds it made would.
    stop_wine_prefix
    start_wine_server
    timeout -k 5 60 wineboot >>"$tmp/wineboot.log" 2>&1 || fail "wineboot could not start the prefix"
}

# A wine server of the prefix's own, persistent: it stays between wineboot
# and the program instead of ending when its last process does.
start_wine_server() {
    wineserver --foreground --persistent >>"$tmp/wineserver.log" 2>&1 &
    wine_server_pid=$!
    track "$wine_server_pid"
}

stop_wine_prefix() {
    if [ -n "$wine_server_pid" ] && alive "$wine_server_pid"; then
        timeout 10 wineserver -k >/dev/null 2>&1
        stop_pid "$wine_server_pid"
    fi
    return 0
}

# use_wine EXE SECONDS: start_show runs the Windows program EXE under wine
# in the prefix, ended by force after SECONDS (a box that nobody answers
# waits forever). llvmpipe gets two threads, so that it does not starve the
# sound on a busy machine; wine traces the message boxes' texts into the
# program's log (expect_box_text).
use_wine() {
    [ -n "$wine_server_pid" ] || fail "use_wine needs start_wine_prefix first"
    show_command=(env LP_NUM_THREADS=2 WINEDEBUG=-all,+msgbox timeout -k 5 "$2" wine "$1")
}

# expect_box_text TEXT: the program showed a message box with TEXT (as
# wine's message-box trace, WINEDEBUG=+msgbox, writes it: \n for a line
# break)
expect_box_text() {
    grep -aqF "MSGBOX_OnInit L\"$1\"" "$tmp/show.log" || fail "no message box said \"$1\""
    note "box text \"$1\""
}

# --- the web page ----------------------------------------------------------

# start_web_server PAGE_DIR DATA_DIR [--no-fullscreen]: the built page and
# a data folder served on loopback (tests/web/server.js); sets web_url
web_url=""
start_web_server() {
    need node
    node "$harness_dir/web/server.js" "$@" >"$tmp/web-server.log" 2>&1 &
    track $!
    local _
    for _ in $(seq 100); do
        web_url=$(head -n1 "$tmp/web-server.log" 2>/dev/null)
        case $web_url in http://*) return 0 ;; esac
        sleep 0.1
    done
    fail "the web server did not start"
}

# --- Wayland desktops --------------------------------------------------------

# A Wayland desktop of the run's own: weston (its headless backend, which
# has no seat and so takes no keys, or nested in an Xvfb of its own, whose
# keys reach it) or mutter (headless, with a D-Bus session bus, PipeWire and
# WirePlumber of its own), each with its Xwayland. The desktop lives in a
# mount and network namespace of its own: a private /tmp/.X11-unix and its
# own abstract sockets, so that its X servers take display numbers of their
# own beside every other run's. Whatever talks to it runs inside, through
# in_desktop; the program through use_desktop.
#
#   start_desktop weston-headless|weston-nested|mutter|kwin [WIDTHxHEIGHT[@HZ] [SCALE]]
#                                 @HZ: the screen's refresh rate (mutter;
#                                 60 Hz without it); SCALE: the output's
#                                 scale (weston; a HiDPI screen at 200 % is
#                                 2), the screen keeping WIDTHxHEIGHT pixels
#   in_desktop [--x] COMMAND...   inside, with the desktop's environment;
#                                 --x: DISPLAY is the Xwayland of the desktop
#   use_desktop x11|wayland       start_show runs the program on the desktop,
#                                 through Xwayland or natively
#   desktop_shot FILE             the screen as PNG, no alpha
#   desktop_key down|up KEY       an X keysym name (Escape, Alt_L, F4, ...)

desktop=""
desktop_ns_pid=""
desktop_dir=""
desktop_size=""
desktop_refresh=""
desktop_scale=1
desktop_x=""          # the Xwayland display, inside the namespace
desktop_xauth=""      # its authority file (mutter's Xwayland wants one)
desktop_nested_x=""   # weston-nested: the Xvfb it is nested in
desktop_pid=""        # the compositor
remote_pid=""         # mutter: the screen-cast and remote-desktop helper
desktop_wayland=telvo-wayland

start_desktop() {
    desktop=${1:?start_desktop weston-headless, weston-nested, mutter or kwin}
    desktop_size=${2:-1024x768}
    desktop_refresh=""
    case $desktop_size in *@*) desktop_refresh=${desktop_size#*@} desktop_size=${desktop_size%@*} ;; esac
    desktop_scale=${3:-1}
    [ -z "$desktop_refresh" ] || [ "$desktop" = mutter ] || fail "start_desktop: only mutter takes a refresh rate"
    [ "$desktop_scale" = 1 ] || [ "${desktop%-*}" = weston ] || fail "start_desktop: only weston takes a scale"
    desktop_dir=$tmp/desktop
    mkdir -p "$desktop_dir/runtime" "$desktop_dir/home" "$desktop_dir/shots"
    chmod 700 "$desktop_dir/runtime"
    harness_logs+=(desktop/*.log)
    need unshare nsenter Xwayland
    # A /tmp of its own (X servers lock their display numbers there; mutter
    # gives up after 50 taken), with the scratch dir bound back into it from
    # the shell's working directory, which the new /tmp hides.
    (cd "$tmp" && exec unshare --mount --net --propagation private -- sh -c \
        'mount -t tmpfs -o mode=1777 tmpfs /tmp && mkdir -p "$1" /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix &&
         mount --no-canonicalize --bind /proc/self/cwd "$1" && touch "$2" && exec sleep infinity' \
        sh "$tmp" "$desktop_dir/ns-ready") >"$desktop_dir/ns.log" 2>&1 &
    desktop_ns_pid=$!
    track "$desktop_ns_pid"
    local _
    for _ in $(seq 50); do
        [ -e "$desktop_dir/ns-ready" ] && break
        alive "$desktop_ns_pid" ||
            skip "no mount and network namespace here ($(tr '\n' ' ' <"$desktop_dir/ns.log" | sed 's/ *$//')):" \
                "the desktop runs need a machine, or a container, that allows unshare -m (a plain chroot does not)"
        sleep 0.1
    done
    [ -e "$desktop_dir/ns-ready" ] || fail "the desktop's namespace did not come up"
    case $desktop in
    weston-headless | weston-nested) start_weston ;;
    mutter) start_mutter ;;
    kwin) start_kwin ;;
    *) fail "start_desktop: weston-headless, weston-nested, mutter or kwin, not $desktop" ;;
    esac
}

in_desktop() {
    local display=""
    if [ "${1:-}" = --x ]; then
        display=$desktop_x
        shift
    fi
    # Started in the background (a subshell of its own), the command takes
    # the subshell's place, so that its pid is the one $! gave. Inside the
    # namespace's root too (-r): in a chroot, entering its mount namespace
    # alone would put the command at the machine's own root.
    local run=()
    [ "$BASHPID" = $$ ] || run=(exec)
    "${run[@]}" nsenter -F -t "$desktop_ns_pid" -m -n -r --wd="${desktop_wd:-$desktop_dir}" -- env \
        XDG_RUNTIME_DIR="$desktop_dir/runtime" HOME="$desktop_dir/home" XDG_CONFIG_HOME="$desktop_dir/home/.config" \
        WAYLAND_DISPLAY="$desktop_wayland" DISPLAY="$display" ${desktop_xauth:+XAUTHORITY="$desktop_xauth"} \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$desktop_dir/runtime/bus" "$@"
}

# desktop_log_wait FILE PATTERN SECONDS: the first line of FILE matching
# PATTERN (sed -n's s///p form), once there
desktop_log_wait() { poll_output "$3" "$desktop_pid" sed -n "$2" "$1"; }

wait_wayland_socket() {
    local _
    for _ in $(seq 150); do
        [ -S "$desktop_dir/runtime/$desktop_wayland" ] && return 0
        alive "$desktop_pid" || fail "$desktop ended at start-up"
        sleep 0.1
    done
    fail "$desktop made no Wayland socket within 15 s"
}

start_weston() {
    need weston weston-screenshooter
    local width=${desktop_size%x*} height=${desktop_size#*x} backend
    if [ "$desktop" = weston-nested ]; then
        need Xvfb xdotool
        in_desktop Xvfb -displayfd 3 -screen 0 "${desktop_size}x24" -nolisten tcp \
            3>"$desktop_dir/nested-displayno" >"$desktop_dir/xvfb.log" 2>&1 &
        track $!
        local _
        for _ in $(seq 100); do [ -s "$desktop_dir/nested-displayno" ] && break; sleep 0.1; done
        [ -s "$desktop_dir/nested-displayno" ] || fail "the Xvfb for weston did not start"
        desktop_nested_x=":$(head -n1 "$desktop_dir/nested-displayno")"
        # Nested, weston has a seat: the Xvfb's keyboard.
        backend=(--backend=x11-backend.so --use-pixman)
    else
        backend=(--backend=headless-backend.so --use-gl)
    fi
    # --debug offers the screenshooter; -i 0: never idle (no blanking).
    # weston ships no configuration here, and reads none of the user's.
    in_desktop env DISPLAY="$desktop_nested_x" weston "${backend[@]}" --xwayland --debug -i 0 \
        --width="$((width / desktop_scale))" --height="$((height / desktop_scale))" --scale="$desktop_scale" --socket="$desktop_wayland" --no-config ${WESTON_LOG_SCOPES:+--logger-scopes=$WESTON_LOG_SCOPES} \
        >"$desktop_dir/weston.log" 2>&1 &
    desktop_pid=$!
    track "$desktop_pid"
    wait_wayland_socket
    local n
    n=$(desktop_log_wait "$desktop_dir/weston.log" 's/.*xserver listening on display :\([0-9]*\).*/\1/p' 15) ||
        fail "weston started no Xwayland"
    desktop_x=":$n"
}

start_mutter() {
    need mutter dbus-daemon pipewire wireplumber gst-launch-1.0 /usr/bin/python3
    /usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null || skip "python3-gi is not installed"
    start_session_bus
    local _
    in_desktop pipewire >"$desktop_dir/pipewire.log" 2>&1 &
    track $!
    for _ in $(seq 50); do [ -S "$desktop_dir/runtime/pipewire-0" ] && break; sleep 0.1; done
    in_desktop wireplumber >"$desktop_dir/wireplumber.log" 2>&1 &
    track $!
    in_desktop mutter --headless --wayland --wayland-display="$desktop_wayland" \
        --virtual-monitor "$desktop_size${desktop_refresh:+@$desktop_refresh}" >"$desktop_dir/mutter.log" 2>&1 &
    desktop_pid=$!
    track "$desktop_pid"
    wait_wayland_socket
    local n
    n=$(desktop_log_wait "$desktop_dir/mutter.log" 's/.*Using public X11 display :\([0-9]*\).*/\1/p' 15) ||
        fail "mutter started no Xwayland"
    desktop_x=":$n"
    for _ in $(seq 50); do
        desktop_xauth=$(ls "$desktop_dir"/runtime/.mutter-Xwaylandauth.* 2>/dev/null | head -n1)
        [ -n "$desktop_xauth" ] && break
        sleep 0.1
    done
    [ -n "$desktop_xauth" ] || fail "mutter's Xwayland has no authority file"
    start_mutter_remote
}

# start_session_bus: a D-Bus session bus of the desktop's own
start_session_bus() {
    in_desktop dbus-daemon --session --address="unix:path=$desktop_dir/runtime/bus" --nofork --nopidfile \
        >"$desktop_dir/dbus.log" 2>&1 &
    track $!
    local _
    for _ in $(seq 50); do [ -S "$desktop_dir/runtime/bus" ] && break; sleep 0.1; done
    [ -S "$desktop_dir/runtime/bus" ] || fail "the D-Bus session bus did not start"
}

# kwin (KDE's compositor) on a virtual screen, with Xwayland. Its binary
# carries a file capability (to raise its own limits) that a container may
# refuse to execute; a copy without it runs the same. Screenshots come
# through its ScreenShot2 D-Bus API, which without a desktop file granting
# it must be opened with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS. Its Xwayland
# is the only X server in the namespace, and takes no authority file.
start_kwin() {
    need kwin_wayland dbus-daemon gdbus /usr/bin/python3
    /usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null || skip "python3-gi is not installed"
    start_session_bus
    cp "$(command -v kwin_wayland)" "$desktop_dir/kwin_wayland"
    local width=${desktop_size%x*} height=${desktop_size#*x}
    in_desktop env KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 "$desktop_dir/kwin_wayland" --virtual --xwayland \
        --no-lockscreen --socket="$desktop_wayland" --width "$width" --height "$height" >"$desktop_dir/kwin.log" 2>&1 &
    desktop_pid=$!
    track "$desktop_pid"
    wait_wayland_socket
    local _ n=""
    for _ in $(seq 150); do
        n=$(in_desktop ls /tmp/.X11-unix 2>/dev/null | sed -n 's/^X\([0-9]*\)$/\1/p' | head -n1)
        [ -n "$n" ] && in_desktop env DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && break
        n=""
        alive "$desktop_pid" || fail "kwin ended at start-up"
        sleep 0.1
    done
    [ -n "$n" ] || fail "kwin started no Xwayland within 15 s"
    desktop_x=":$n"
}

# The helper keeps mutter's screen-cast and remote-desktop sessions open for
# the whole run; commands go through a fifo, one answer line each.
remote_answers=0
start_mutter_remote() {
    mkfifo "$desktop_dir/remote.in"
    in_desktop /usr/bin/python3 "$harness_dir/desktop/mutter_remote.py" \
        <"$desktop_dir/remote.in" >"$desktop_dir/remote.out" 2>"$desktop_dir/remote.log" &
    remote_pid=$!
    track "$remote_pid"
    exec {remote_fd}>"$desktop_dir/remote.in"
    remote_wait || fail "mutter's remote desktop did not start: $(cat "$desktop_dir/remote.out" "$desktop_dir/remote.log")"
    # The first key of a new virtual keyboard is lost.
    desktop_key down Shift_L
    desktop_key up Shift_L
}

# remote_wait: the helper's next answer, true if it was ready or ok
remote_wait() {
    remote_answers=$((remote_answers + 1))
    local _ answer
    for _ in $(seq 300); do
        answer=$(sed -n "${remote_answers}p" "$desktop_dir/remote.out" 2>/dev/null)
        [ -n "$answer" ] && break
        alive "$remote_pid" || break
        sleep 0.1
    done
    [ "$answer" = ready ] || [ "$answer" = ok ]
}

remote() {
    echo "$*" >&"$remote_fd"
    remote_wait
}

desktop_shot() {
    local out=$1
    case $desktop in
    weston-*)
        rm -f "$desktop_dir"/shots/*.png
        desktop_wd=$desktop_dir/shots in_desktop weston-screenshooter >/dev/null 2>&1 || return 1
        set -- "$desktop_dir"/shots/*.png
        [ -f "$1" ] || return 1
        # The screenshooter keeps the framebuffer's alpha, which a client's
        # opaque surface leaves as it drew it.
        convert "$1" -alpha off "$out" && rm -f "$1"
        ;;
    mutter) remote shot "$out" && [ -s "$out" ] ;;
    kwin) rm -f "$out" && in_desktop /usr/bin/python3 "$harness_dir/desktop/kwin_shot.py" "$out" 2>>"$desktop_dir/shots.log" && [ -s "$out" ] ;;
    esac
}

desktop_key() {
    local state=$1 key=$2
    case $desktop in
    weston-nested) in_desktop env DISPLAY="$desktop_nested_x" xdotool "key$state" "$key" ;;
    # kwin's virtual screen has no keyboard of its own; X programs get keys
    # through its Xwayland's XTest
    kwin) in_desktop --x xdotool "key$state" "$key" ;;
    mutter)
        local sym
        case $key in
        Escape) sym=0xff1b ;; Alt_L) sym=0xffe9 ;; F4) sym=0xffc1 ;; Shift_L) sym=0xffe1 ;;
        *) fail "desktop_key: no keysym for $key" ;;
        esac
        remote "key$state" "$sym" || fail "mutter did not take the key $key"
        ;;
    *) fail "$desktop has no keyboard" ;;
    esac
}

# desktop_press KEY...: held down together for a moment, as a hand does
desktop_press() {
    local key i
    for key in "$@"; do desktop_key down "$key"; done
    sleep 0.3
    for ((i = $#; i >= 1; i--)); do desktop_key up "${!i}"; done
}

use_desktop() {
    case $1 in
    x11) show_command=(nsenter -F -t "$desktop_ns_pid" -m -n -r --wd="$work" -- env -u WAYLAND_DISPLAY
             XDG_RUNTIME_DIR="$desktop_dir/runtime" DISPLAY="$desktop_x" ${desktop_xauth:+XAUTHORITY="$desktop_xauth"}
             "$TELVO") ;;
    wayland) show_command=(nsenter -F -t "$desktop_ns_pid" -m -n -r --wd="$work" -- env -u DISPLAY
                 XDG_RUNTIME_DIR="$desktop_dir/runtime" WAYLAND_DISPLAY="$desktop_wayland" SDL_VIDEODRIVER=wayland
                 "$TELVO") ;;
    *) fail "use_desktop: x11 or wayland, not $1" ;;
    esac
}
