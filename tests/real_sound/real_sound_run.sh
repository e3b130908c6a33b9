#!/bin/bash
# Runs the built program for real with SDL's disk audio driver writing what
# the sound device plays to a file, and checks that sound against the
# stream's own decode. One scenario per call:
#
#   real_sound_run.sh capture RATE CHANNELS
#       Xvfb 640x480: a 3 s tune at RATE Hz with CHANNELS channels, Esc once
#       it has played; the device played its decode from the first sample to
#       the last, then silence (silence where it ran dry is told, not failed)
#   real_sound_run.sh escape_plays_out
#       Esc while a 12 s tune plays: the device goes on playing the queued
#       sound, and the display mode comes back (Xorg's dummy driver) and the
#       window goes only after the last of it was played
#   real_sound_run.sh pulse_whole
#       the same through a PulseAudio server of the run's own (SDL's
#       pulseaudio driver), recorded from its sink's monitor: the whole tune
#       from its first sample, without a gap
#   real_sound_run.sh pulse_escape_last_second
#       Esc in the last second of a 6 s tune, all of it handed to the
#       device by then: through PulseAudio, every sample up to the last
#       arrives
#   real_sound_run.sh pulse_schedule
#       no X server: the kit alone through PulseAudio on the program's poll
#       schedule, the first poll 290 ms after SSND_PlayMPG, SSND_FreeMPG as
#       soon as the whole tune has been handed over: all of it arrives,
#       without a gap
#   real_sound_run.sh alsa_no_card
#       SDL's ALSA driver on a machine with no sound card: the kit's box,
#       and no word of ALSA's own on stderr
#   real_sound_run.sh missing_soundtrack
#       no soundtrack: the sound kit's box over the full-screen show, exit
#       status 0 after OK, the display mode restored
#   real_sound_run.sh checker
#       no X server, no program: the comparison's verdicts on captures made
#       up from the decode, each with a known fault or none
#
# Environment: TELVO, X_PROBE, MAKE_PICTURES, CAPTURE_CHECK and KIT_PLAYER
# (this folder's helpers), BOX_LOG (the box-logging preload); see also ../harness.sh.
# Exits 77 (skipped) when no X server, lame, xdotool or (for the box) the
# preload can be had.
# KEEP_TMP=1 keeps the scratch directory.
set -u

scenario=${1:?scenario}
shift
source "$(dirname "$0")/../harness.sh"
harness_begin realsound
harness_logs+=(boxes)
watch_pid=""

for tool in TELVO X_PROBE MAKE_PICTURES CAPTURE_CHECK KIT_PLAYER; do
    [ -x "${!tool:-}" ] || fail "$tool does not name a built program"
done
[ "$scenario" = checker ] || need xdotool

# Xorg with the dummy driver where it can be had, which really changes the
# mode; otherwise Xvfb, where the mode is the screen's and only the window
# can be watched. Sets xorg to 1 or 0.
start_server_for_mode() {
    xorg=0
    if have_xorg_dummy; then
        # start_xorg skips the whole run when its server does not come up.
        start_xorg with-640
        xorg=1
        note "Xorg with the dummy driver, desktop $(current_mode)"
    else
        start_xvfb 640x480x24
        note "Xvfb: no Xorg dummy server here, so no mode change to watch"
    fi
}

bytes_per_second() { echo $(($1 * $2 * 2)); }

start_show_on_disk() {
    start_show SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/played.raw"
}

# start_show_on_pulse: the show with its sound through a PulseAudio server
# of this run's own, recorded from the sink's monitor into played.raw.
# llvmpipe starts a rasteriser thread per core; two leave the server and
# the program's sound thread room on a machine busy with other tests.
start_show_on_pulse() {
    start_pulse
    start_parec "$tmp/played.raw"
    start_show SDL_AUDIODRIVER=pulseaudio LP_NUM_THREADS=2
}

# wait_stream SECONDS: until the program's sound stream is on the server
wait_stream() {
    local end=$((SECONDS + $1))
    until pactl list short sink-inputs 2>/dev/null | grep -q .; do
        alive "$show_pid" || fail "the program ended before its sound stream came"
        [ $SECONDS -lt $end ] || fail "no sound stream on the server within $1 s"
        sleep 0.05
    done
}

file_size() { stat -c %s "$1" 2>/dev/null || echo 0; }

# wait_played BYTES SECONDS: until the device has written BYTES
wait_played() {
    local end=$((SECONDS + $2))
    while [ "$(file_size "$tmp/played.raw")" -lt "$1" ]; do
        alive "$show_pid" || fail "the program ended while its sound played"
        [ $SECONDS -lt $end ] || fail "the device wrote only $(file_size "$tmp/played.raw") of $1 bytes in $2 s"
        sleep 0.1
    done
}

# compare [--whole]: sets the figures of capture_check as variables
compare() {
    local line
    line=$("$CAPTURE_CHECK" compare "$work/data/fast_intro.mp3" "$tmp/played.raw" "$@")
    local rc=$?
    note "capture: $line"
    [ $rc = 0 ] || fail "what the device played is not the soundtrack's decode"
    local field
    for field in $line; do
        case $field in
        lead=* | music_end=* | captured=* | decode=* | gaps=* | gap_s=* | first_gap_s=*) eval "${field%%=*}=${field#*=}" ;;
        esac
    done
    # A poll that comes late lets the device run dry: silence inserted with
    # the music going on exactly where it stopped. That is the machine's
    # load, not lost sound; the whole-show runs under load judge it.
    [ "$gaps" = 0 ] || note "the device ran dry $gaps time(s), $gap_s s of silence inserted, the first at $first_gap_s s of music"
}

# Through the sound server the sound must come without a gap; only a
# sanitizer build, slow as it is, may have the device run dry.
expect_no_gaps() {
    [ "$gaps" = 0 ] && return 0
    [ "${SANITIZED_BUILD:-0}" = 1 ] && { note "sanitizer build: the gaps are told, not failed"; return 0; }
    fail "the sound broke off $gaps time(s) on its way to the server"
}

# start_pulse_show SECONDS: the show on Xvfb with a tune of SECONDS through
# the sound server, recorded; returns once its sound stream is on the server
start_pulse_show() {
    start_xvfb 640x480x24
    make_pictures
    make_tune "$1" 44100 2
    start_show_on_pulse
    wait_window telvo 30 >/dev/null || fail "no window \"telvo\""
    wait_stream 20
}

# escape_and_compare: Esc; the recording must be the whole tune, no gap
escape_and_compare() {
    press Escape
    wait_exit 20
    expect_status 27 1
    sleep 0.3
    stop_parec
    compare --whole
    expect_no_gaps
}

# answer_kit_box TEXT: OK on the sound kit's box, which must have been the
# one box shown, saying TEXT; the program then ends with status 0
answer_kit_box() {
    answer_box "SkySOUND v0.61.000" Return
    wait_exit 20
    expect_status 0
    local boxes
    boxes=$(cat "$tmp/boxes" 2>/dev/null)
    [ "$boxes" = "SkySOUND v0.61.000|$1" ] || fail "boxes shown: ${boxes:-none}"
    note "box: $boxes"
}

case $scenario in
capture)
    rate=${1:?rate}
    channels=${2:?channels}
    start_xvfb 640x480x24
    make_pictures
    make_tune 3 "$rate" "$channels"
    start_show_on_disk
    wait_window telvo 30 >/dev/null || fail "no window \"telvo\""
    # The tune, and a second more: the device is opened a moment before the
    # first buffer comes.
    wait_played $(($(bytes_per_second "$rate" "$channels") * 4)) 20
    press Escape
    wait_exit 20
    expect_status 27 1
    compare --whole
    ;;

escape_plays_out)
    start_server_for_mode
    make_pictures
    make_tune 12 44100 2
    "$CAPTURE_CHECK" watch "$tmp/played.raw" >"$tmp/timeline" 2>"$tmp/watch.log" &
    watch_pid=$!
    track "$watch_pid"
    start_show_on_disk
    win=$(wait_window telvo 30) || fail "no window \"telvo\""
    # Five seconds in, four device buffers are queued: the polls hand over
    # more than the device plays between them.
    wait_played $(($(bytes_per_second 44100 2) * 5)) 20
    [ $xorg = 1 ] && expect_mode 640x480 "while the show runs"
    esc_at=$(date +%s%6N)
    press Escape
    wait_exit 20
    expect_status 27 1
    sleep 0.3
    stop_pid "$watch_pid"
    [ $xorg = 1 ] && expect_mode 1024x768 "after Esc"
    compare
    [ "$music_end" -lt "$decode" ] || fail "the tune had ended before Esc; nothing was left to play out"

    # From the watcher's timeline: how far the device had got at Esc, when
    # it wrote the end of the music, when it last wrote at all (its device
    # closed), when the mode came back and when the window went.
    read -r esc_size music_at closed_at restored_at unmapped_at < <(awk -v esc="$esc_at" -v end="$music_end" \
        -v win="$win" '
        $2 == "size" { if ($1 <= esc) esc_size = $3; if (!music && $3 >= end) music = $1; last = $1 }
        $2 == "mode" && $1 > esc && $3 == "1024x768" && !restored { restored = $1 }
        $2 == "unmap" && $1 > esc && $3 == win && !unmapped { unmapped = $1 }
        END { printf "%.0f %.0f %.0f %.0f %.0f\n", esc_size, music, last, restored, unmapped }' "$tmp/timeline")
    after_esc=$((music_end - esc_size))
    note "music played after Esc: $after_esc bytes ($(awk -v b="$after_esc" -v r="$(bytes_per_second 44100 2)" 'BEGIN { printf "%.2f", b / r }') s)"
    # Each poll hands over at least the buffer size less 5000 bytes.
    [ "$after_esc" -ge 55000 ] || fail "only $after_esc bytes of music were played after Esc"
    [ "$music_at" -gt 0 ] || fail "the watcher never saw the end of the music written"
    [ "$unmapped_at" -gt 0 ] || fail "the watcher never saw the window go"
    # Times after Esc, in milliseconds.
    since() { echo $((($1 - esc_at) / 1000)); }
    note "after Esc: music ended at $(since "$music_at") ms, device closed at $(since "$closed_at") ms," \
        "$([ $xorg = 1 ] && echo "mode restored at $(since "$restored_at") ms, ")window gone at $(since "$unmapped_at") ms"
    [ "$unmapped_at" -gt "$music_at" ] || fail "the window went before the queued music had played"
    [ "$unmapped_at" -ge "$closed_at" ] || fail "the window went before the sound device was closed"
    if [ $xorg = 1 ]; then
        [ "$restored_at" -gt 0 ] || fail "the watcher never saw the desktop mode come back"
        [ "$restored_at" -gt "$music_at" ] || fail "the mode came back before the queued music had played"
        [ "$restored_at" -ge "$closed_at" ] || fail "the mode came back before the sound device was closed"
    fi
    ;;

pulse_whole)
    start_pulse_show 3
    # The tune, and a second more.
    sleep 4
    escape_and_compare
    ;;

pulse_escape_last_second)
    start_pulse_show 6
    # From 5 s on the whole tune has been handed to the device (four
    # buffers of 340 ms are queued ahead of what it plays).
    sleep 5.5
    esc_size=$(file_size "$tmp/played.raw")
    escape_and_compare
    after_esc=$((music_end - esc_size))
    [ "$after_esc" -gt 0 ] || fail "the tune had ended before Esc; nothing was left to play out"
    note "music played after Esc: $(awk -v b="$after_esc" 'BEGIN { printf "%.3f", b / 176400 }') s, the last sample included"
    ;;

pulse_schedule)
    make_tune 3 44100 2
    start_pulse
    start_parec "$tmp/played.raw"
    "$CAPTURE_CHECK" decode "$work/data/fast_intro.mp3" "$tmp/decode.raw" || fail "cannot decode the tune"
    # PlayMPG hands over a buffer and each poll one more, of at least
    # 55000 bytes each.
    polls=$((($(file_size "$tmp/decode.raw") + 54999) / 55000 - 1))
    # The first poll 290 ms after SSND_PlayMPG: the program's timer, armed
    # before the pictures load, ticks at most 260 ms after it, and the frame
    # being drawn then delays the tick a little more. A device that took its
    # own buffering from the first buffer would leave less than that.
    line=$(SDL_AUDIODRIVER=pulseaudio "$KIT_PLAYER" "$work/data/fast_intro.mp3" 290 "$polls" 2>"$tmp/show.log") ||
        fail "the kit player failed"
    grep -q '^box:' "$tmp/show.log" && fail "the kit showed a box: $(grep '^box:' "$tmp/show.log")"
    note "SSND_FreeMPG right after the last of $polls polls: ${line#free_ms=} ms"
    sleep 0.3
    stop_parec
    compare --whole
    expect_no_gaps
    ;;

alsa_no_card)
    [ -n "${BOX_LOG:-}" ] || skip "no box-logging preload was built"
    start_xvfb 640x480x24
    make_pictures
    make_tune 3 44100 2
    # No sound server for ALSA's PulseAudio plugin to reach, and on a
    # machine that has a card, an ALSA set-up that names only a card that
    # is not there.
    echo "autospawn = no" >"$tmp/client.conf"
    no_card=()
    if grep -q '^ *[0-9]' /proc/asound/cards 2>/dev/null; then
        printf 'pcm.!default { type hw card 31 }\nctl.!default { type hw card 31 }\n' >"$tmp/alsa.conf"
        no_card=(ALSA_CONFIG_PATH="$tmp/alsa.conf")
        note "this machine has a sound card; ALSA is set up without it"
    fi
    start_show SDL_AUDIODRIVER=alsa PULSE_SERVER="unix:$tmp/no-server" PULSE_CLIENTCONFIG="$tmp/client.conf" \
        "${no_card[@]}" LD_PRELOAD="$BOX_LOG" TELVO_BOX_LOG="$tmp/boxes" \
        ASAN_OPTIONS="verify_asan_link_order=0:${ASAN_OPTIONS:-}"
    answer_kit_box "Error getting audio device capabilities"
    if grep -q "ALSA lib" "$tmp/show.log"; then
        fail "ALSA printed on stderr: $(grep -c "ALSA lib" "$tmp/show.log") line(s)"
    fi
    note "nothing of ALSA's own on stderr"
    # One line of ours instead, that says what to do.
    hint=$(grep -c '^telvo: no audio output found (.*); SDL_AUDIODRIVER=dummy runs the show silent$' "$tmp/show.log")
    [ "$hint" = 1 ] || fail "no single line on stderr about the missing sound output: $(cat "$tmp/show.log")"
    note "$(grep '^telvo: no audio' "$tmp/show.log")"
    ;;

missing_soundtrack)
    [ -n "${BOX_LOG:-}" ] || skip "no box-logging preload was built"
    [ -f "$BOX_LOG" ] || fail "BOX_LOG does not name the box-logging preload"
    start_server_for_mode
    make_pictures
    # A sanitizer runtime, where the build has one, must not refuse the
    # preload for coming first.
    start_show LD_PRELOAD="$BOX_LOG" TELVO_BOX_LOG="$tmp/boxes" \
        ASAN_OPTIONS="verify_asan_link_order=0:${ASAN_OPTIONS:-}"
    wait_window "SkySOUND v0.61.000" 30 >/dev/null || fail "no sound kit box"
    sleep 0.5
    "$X_PROBE" find telvo >/dev/null || fail "the show's window is not up behind the box"
    [ $xorg = 1 ] && expect_mode 640x480 "while the box is open"
    answer_kit_box "File ./data/fast_intro.mp3 not found."
    if [ $xorg = 1 ]; then
        expect_mode 1024x768 "after OK"
        expect_restored_by program
    fi
    ;;

checker)
    make_tune 3 44100 2
    "$CAPTURE_CHECK" decode "$work/data/fast_intro.mp3" "$tmp/decode.raw" || fail "cannot decode the tune"
    silence() { head -c "$1" /dev/zero; }
    part() { tail -c +$(($1 + 1)) "$tmp/decode.raw" | head -c "${2:-999999999}"; }
    # nudged BYTE DELTA: the whole decode, the sample at BYTE moved by DELTA
    nudged() {
        local v
        v=$(part "$1" 2 | od -An -t d2 | tr -d ' ')
        v=$(((v + $2) & 0xffff))
        part 0 "$1"
        printf "\\x$(printf %02x $((v & 255)))\\x$(printf %02x $((v >> 8)))"
        part $(($1 + 2))
    }
    # name | expected verdict | options | how the capture is made
    while IFS='|' read -r name want opts recipe; do
        [ -n "$name" ] || continue
        eval "$recipe" >"$tmp/played.raw"
        # shellcheck disable=SC2086
        got=$("$CAPTURE_CHECK" compare "$work/data/fast_intro.mp3" "$tmp/played.raw" $opts >"$tmp/verdict" && echo pass || echo fail)
        [ "$got" = "$want" ] || fail "$name: the comparison says $got, not $want: $(cat "$tmp/verdict")"
        note "$name: $want"
    done <<'CASES'
whole after a lead of silence|pass|--whole|silence 8192; part 0; silence 20000
run dry once, then the next samples|pass|--whole|silence 8192; part 0 55296; silence 4096; part 55296
stopped short, then silence|pass||silence 4096; part 0 200000; silence 30000
stopped short, where the whole was due|fail|--whole|silence 4096; part 0 200000; silence 30000
silence in place of samples|fail||silence 8192; part 0 55296; silence 4096; part 59392
samples played twice|fail||silence 8192; part 0 100000; part 96000
sound after the end|fail||silence 8192; part 0; silence 1000; part 1000 4000
lead of half a frame|fail||silence 8190; part 0
changed in one sample|fail||silence 8192; part 0 300000; printf '\x55\x55'; part 300002
one sample a step off, within a tolerance of one|pass|--whole --tolerance 1|silence 8192; nudged 300000 1; silence 100
one sample a step down, within a tolerance of one|pass|--whole --tolerance 1|silence 8192; nudged 300000 -1
one sample a step off, exact|fail|--whole|silence 8192; nudged 300000 1
one sample two steps off, tolerance one|fail|--tolerance 1|silence 8192; nudged 300000 2
only silence|fail||silence 100000
CASES
    ;;

*)
    fail "unknown scenario $scenario"
    ;;
esac
pass "$scenario $*"
