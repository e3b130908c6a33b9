#!/bin/bash
# Real runs of telvo-record: what it writes, checked with ffmpeg and ffprobe,
# against the soundtrack's decode and against the live program under Xvfb.
# One scenario per call:
#
#   record_run.sh SCENARIO
#
# Environment: TELVO_RECORD (the recorder), TELVO (the program, for the live
# comparison), CHECK_RECORDING (check_recording.py), CAPTURE_CHECK (for the
# soundtrack's decode), MAKE_PICTURES and optionally MAKE_SOUNDTRACK.
# Exits 77 (skipped) when ffmpeg or a server it needs is missing.
set -u

scenario=${1:?scenario}
source "$(dirname "$0")/../harness.sh"
third_party_leaks=$(cd "$(dirname "$0")/../hostile" && pwd)/lsan-third-party.supp
# Mesa's EGL and its software driver, kept loaded for the leak checker: SDL
# unloads them at exit, and what they still hold would then be counted as
# leaked, from a module the checker can no longer name or suppress.
mesa_egl=$(ldconfig -p | awk '$1 == "libEGL_mesa.so.0" { print $NF; exit }')
mesa_kept=()
for lib in "$mesa_egl" "${mesa_egl%/*}/dri/swrast_dri.so"; do
    [ -n "$mesa_egl" ] && [ -f "$lib" ] && mesa_kept+=("$lib")
done
harness_begin record
harness_logs+=(record*.log check*.log)

[ -x "${TELVO_RECORD:-}" ] || fail "TELVO_RECORD does not name the built recorder"
[ -f "${CHECK_RECORDING:-}" ] || fail "CHECK_RECORDING does not name check_recording.py"
[ -f "${CARD_RENDERER:-}" ] || fail "CARD_RENDERER does not name the card_renderer preload"
need ffmpeg ffprobe python3

# record NAME ARGS...: the recorder in $work with no display at all;
# sets status, output in $tmp/NAME.log. With leaks=1, a sanitizer build
# checks for leaks at exit too (those of system libraries suppressed), and
# its exit statistics show that the exit processing ran.
record() {
    local name=$1
    shift
    status=0
    local leak_check=()
    if [ "${leaks:-0}" = 1 ]; then
        leak_check=("LD_PRELOAD=$(IFS=:; echo "${mesa_kept[*]}")"
            "LSAN_OPTIONS=suppressions=$third_party_leaks:print_suppressions=0")
    fi
    (exec_in_work --asan "${leaks:+detect_leaks=$leaks:atexit=1:verify_asan_link_order=0}" \
        -u DISPLAY -u WAYLAND_DISPLAY LIBGL_ALWAYS_SOFTWARE=1 "${leak_check[@]}" "$TELVO_RECORD" "$@") \
        >"$tmp/$name.log" 2>&1 || status=$?
}

checks() {
    python3 "$CHECK_RECORDING" "$@" >"$tmp/check.log" 2>&1
    local rc=$?
    sed 's/^/  /' "$tmp/check.log"
    [ $rc = 0 ] || fail "check_recording.py $1 found faults (status $rc)"
}

# no_file_left OUT: neither the file nor its part written so far is there,
# nor the folder of a recording in parallel
no_file_left() {
    [ ! -e "$1" ] || fail "$(basename "$1") was left behind"
    [ ! -e "$1.part" ] || fail "$(basename "$1").part was left behind"
    local parts
    parts=$(compgen -G "$1.parts-*") && fail "$(basename "$parts") was left behind"
    return 0
}

# no_worker_left OUT: no process is still recording into OUT's folder
no_worker_left() {
    local left
    left=$(pgrep -af -- "$1.parts-") && fail "workers left behind: $left"
    return 0
}

case $scenario in
whole_show)
    # The whole show, small and lossless so that a repeated picture decodes
    # to the very same frame: its drawn frames, its 20 holds of 7 s, its
    # waits for the sound device, and its sound track, the soundtrack's
    # decode sample for sample; recorded in parallel, as by default, its
    # stretches joined. Minutes long: the normal build only.
    [ -x "${CAPTURE_CHECK:-}" ] || fail "CAPTURE_CHECK does not name the capture_check helper"
    make_pictures; make_soundtrack
    started=$SECONDS
    record record --size 160x120 --lossless "$tmp/show.mkv"
    expect_status 0
    note "recorded the whole show in $((SECONDS - started)) s"
    ! grep '^\[' "$tmp/record.log" || fail "the libraries warned while recording"
    checks clean "$tmp/show.mkv"
    "$CAPTURE_CHECK" decode "$work/data/fast_intro.mp3" "$tmp/decode.raw" || fail "cannot decode the soundtrack"
    checks show "$tmp/show.mkv" "$tmp/decode.raw" 60
    ;;

same_twice)
    # Two recordings of the same data, side by side on a busy machine, the
    # one in a process alone, the other in parallel by a worker for each
    # processor, give the same frames and the same sound, the whole show
    # through, and files that say the same of them.
    make_pictures; make_soundtrack
    record record1 --jobs 1 --size 160x120 --lossless "$tmp/one.mkv" &
    first=$!
    record record2 --size 160x120 --lossless "$tmp/two.mkv"
    expect_status 0
    wait "$first" || fail "the first recording failed: $(tail -n1 "$tmp/record1.log")"
    checks joined "$tmp/one.mkv" "$tmp/two.mkv"
    ;;

live_first_hold)
    # A frame of the recording's first hold is what the live program shows
    # in its first hold under Xvfb, at the same size; and a recording made
    # while that X server is there puts nothing on its screen, with EGL or
    # in a hidden window.
    need compare import
    [ -x "${TELVO:-}" ] || fail "TELVO does not name the built program"
    start_xvfb 640x480x24
    make_pictures; make_soundtrack
    # Offscreen through EGL; and where EGL cannot be had, in a hidden window
    # of the X server that is there. And offscreen reading the pictures back
    # through buffer objects, a graphics card's way.
    for run in egl hidden buffers; do
        egl=()
        [ $run = hidden ] && egl=(SDL_VIDEO_EGL_DRIVER=/nonexistent/libEGL.so.1)
        [ $run = buffers ] && egl=(LD_PRELOAD="$CARD_RENDERER")
        exec_in_work --asan verify_asan_link_order=0 LIBGL_ALWAYS_SOFTWARE=1 "${egl[@]}" \
            "$TELVO_RECORD" --frames 900 --lossless "$tmp/first-$run.mkv" >"$tmp/record-$run.log" 2>&1 &
        show_pid=$!
        started=$SECONDS
        seen=""
        while alive "$show_pid"; do
            [ -z "$(find_window telvo)" ] || seen="a window \"telvo\""
            sleep 0.2
        done
        wait_exit 10
        expect_status 0
        [ -z "$seen" ] || fail "the recording ($run) put $seen on the screen"
        mode=$(xdpyinfo 2>/dev/null | awk '/dimensions:/ { print $2 }')
        [ "$mode" = 640x480 ] || fail "the screen is $mode after the recording ($run)"
        driver=$(sed -n 's/.*(SDL video driver: \(.*\))$/\1/p' "$tmp/record-$run.log")
        want=offscreen
        [ $run = hidden ] && want=x11
        [ "$driver" = $want ] || fail "the recording ($run) ran on SDL's \"$driver\" video driver, not $want"
    done
    cmp -s <(ffmpeg -v error -i "$tmp/first-egl.mkv" -map 0:v -f framemd5 -) \
        <(ffmpeg -v error -i "$tmp/first-buffers.mkv" -map 0:v -f framemd5 -) ||
        fail "the pictures read back through buffer objects are not those read directly"
    for run in egl hidden; do
        checks hold "$tmp/first-$run.mkv" "$tmp/recorded-hold-$run.png"
    done
    cmp -s "$tmp/recorded-hold-egl.png" "$tmp/recorded-hold-hidden.png" ||
        [ "$(compare -metric AE "$tmp/recorded-hold-egl.png" "$tmp/recorded-hold-hidden.png" null: 2>&1)" = 0 ] ||
        fail "the first hold recorded offscreen and in a hidden window differ"

    # The live program's first hold: the first time the screen stands
    # still for 3 s. A busy machine can make the flight stand still that
    # long too (no tile in view); such a stretch ends before 5 s, a hold
    # does not, so a still screen that is not the recorded hold is let go
    # only if it moves again before then.
    start_show
    wait_window telvo 60 >/dev/null || fail "no window \"telvo\""
    still_since=""
    psnr=""
    looked=""
    until_s=$((SECONDS + 120))
    i=0
    while [ $SECONDS -lt $until_s ] && alive "$show_pid"; do
        i=$((i + 1))
        import -window root "$tmp/live$((i % 2)).png" 2>/dev/null || fail "no screenshot"
        now=$(date +%s%N)
        if [ "$i" -gt 1 ] && [ "$(compare -metric AE "$tmp/live0.png" "$tmp/live1.png" null: 2>&1)" = 0 ]; then
            [ -n "$still_since" ] || still_since=$now
            still_ms=$(((now - still_since) / 1000000))
            if [ $still_ms -ge 3000 ] && [ -z "$looked" ]; then
                looked=1
                psnr=$(compare -metric PSNR "$tmp/live0.png" "$tmp/recorded-hold-egl.png" null: 2>&1 | cut -d' ' -f1)
                note "the live screen stood still for 3 s: PSNR $psnr dB against the recorded hold"
                { [ "$psnr" = inf ] || awk -v p="$psnr" 'BEGIN { exit !(p + 0 >= 40) }'; } && break
                psnr=""
            fi
            [ $still_ms -lt 5000 ] || fail "the live show's first hold is not the recorded one"
        else
            still_since=""
            looked=""
        fi
        sleep 0.3
    done
    [ -n "$psnr" ] || fail "no hold seen in the live show"
    cp "$tmp/live0.png" "$tmp/live-hold.png"
    kill -TERM "$show_pid"
    wait_exit 30
    # The comparison can tell pictures apart: the recording's first frame
    # is not the hold's picture.
    ffmpeg -v error -y -i "$tmp/first-egl.mkv" -frames:v 1 "$tmp/recorded-first.png" || fail "cannot take a frame"
    other=$(compare -metric PSNR "$tmp/live-hold.png" "$tmp/recorded-first.png" null: 2>&1 | cut -d' ' -f1)
    note "live hold against the recording's first frame: PSNR $other dB"
    awk -v p="$other" 'BEGIN { exit !(p + 0 < 25) }' || fail "the comparison cannot tell the pictures apart"
    ;;

containers)
    # Each container, with its codecs, reads back without a warning and
    # lasts what was recorded, pictures and sound alike.
    make_pictures; make_soundtrack
    for ext in mp4 mkv webm; do
        record "record-$ext" --frames 90 "$tmp/short.$ext"
        expect_status 0
        ! grep '^\[' "$tmp/record-$ext.log" || fail "the libraries warned while recording .$ext"
        checks clean "$tmp/short.$ext"
        for stream in v a; do
            d=$(ffprobe -v error -select_streams $stream -show_entries stream=duration:format=duration \
                -of default=nw=1:nk=1 "$tmp/short.$ext" | grep -v N/A | head -n1)
            [ -z "$d" ] && d=$(ffmpeg -v error -i "$tmp/short.$ext" -map 0:$stream -f null - -stats 2>&1 |
                sed -n 's/.*time=\([0-9:.]*\).*/\1/p' | tail -n1 | awk -F: '{ print $1 * 3600 + $2 * 60 + $3 }')
            awk -v d="$d" 'BEGIN { exit !(d >= 1.45 && d <= 1.56) }' ||
                fail ".$ext: the $stream stream lasts $d s, not the 1.5 s of 90 frames"
        done
        note ".$ext: $(grep -o 'codec_name=[a-z0-9]*' "$tmp/check.log" | cut -d= -f2 | xargs)"
    done
    # Without loss, each container's codec gives back the very pictures
    # the others do.
    for ext in mp4 mkv webm; do
        record "lossless-$ext" --frames 30 --lossless "$tmp/lossless.$ext"
        expect_status 0
        ffmpeg -v error -i "$tmp/lossless.$ext" -map 0:v -f framemd5 - | grep -v '^#' | cut -d, -f6 \
            >"$tmp/lossless-$ext.md5" || fail "cannot decode the lossless .$ext"
    done
    [ "$(wc -l <"$tmp/lossless-mp4.md5")" = 30 ] || fail "the lossless .mp4 holds no 30 pictures"
    for ext in mkv webm; do
        cmp -s "$tmp/lossless-mp4.md5" "$tmp/lossless-$ext.md5" ||
            fail "the lossless .$ext's pictures are not the lossless .mp4's"
    done
    ;;

failures)
    # A failure that ends the show ends the recording: status 1, the reason
    # on one line, and no file left behind; the kit's end of the program
    # (no soundtrack) as much as the show's own (no picture), with nothing
    # leaked either way.
    # What is missing | the line that says so. Without any picture the
    # recorder looks no further than ./data/ and the sample set installed
    # beside it (none beside a build tree's); with only a broken one the
    # show starts and fails.
    while IFS='|' read -r missing line; do
        make_pictures; make_soundtrack
        case $missing in
        soundtrack) rm -f "$work/data/fast_intro.mp3" ;;
        pictures) rm -f "$work"/data/*.bitmap ;;
        readable\ pictures) rm -f "$work"/data/*.bitmap; echo junk >"$work/data/05.bitmap" ;;
        esac
        leaks=1 record record --frames 60 "$tmp/out.mkv"
        ! grep -q 'LeakSanitizer' "$tmp/record.log" || fail "leaks when the show fails without the $missing"
        if [ "${SANITIZED_BUILD:-0}" = 1 ]; then
            grep -q 'AddressSanitizer exit stats' "$tmp/record.log" ||
                fail "no leak check without the $missing: the process ended without its exit processing"
        fi
        expect_status 1
        line=${line//@WORK@/$work}
        line=${line//@SAMPLE@/$(dirname "$(dirname "$TELVO_RECORD")")/share/telvo/data}
        grep -qxF "$line" "$tmp/record.log" ||
            fail "no reason given without the $missing: $(tail -n2 "$tmp/record.log")"
        no_file_left "$tmp/out.mkv"
        note "no $missing: $(tail -n1 "$tmp/record.log")"
    done <<'CASES'
soundtrack|telvo-record: the show failed: File ./data/fast_intro.mp3 not found.
readable pictures|telvo-record: the show failed: Initialization Failed.
pictures|telvo-record: no picture of the show in @WORK@/data, @SAMPLE@; --data DIR names the folder that holds them
CASES
    # Interrupted: the show is ended, and so is the recording, unfinished.
    make_pictures; make_soundtrack
    exec_in_work -u DISPLAY LIBGL_ALWAYS_SOFTWARE=1 "$TELVO_RECORD" --jobs 1 "$tmp/int.mkv" >"$tmp/record.log" 2>&1 &
    pid=$!
    track "$pid"
    for _ in $(seq 100); do [ -e "$tmp/int.mkv.part" ] && break; sleep 0.1; done
    sleep 2
    kill -INT "$pid"
    status=0
    wait "$pid" || status=$?
    expect_status 1
    grep -qx 'telvo-record: the show failed: interrupted' "$tmp/record.log" ||
        fail "no reason given for the interruption: $(tail -n2 "$tmp/record.log")"
    no_file_left "$tmp/int.mkv"

    # A file that exists already is kept when the recording fails.
    rm -f "$work"/data/*.bitmap
    echo keep >"$tmp/old.webm"
    record record --frames 60 "$tmp/old.webm"
    expect_status 1
    [ "$(cat "$tmp/old.webm")" = keep ] || fail "a failed recording destroyed the file already there"

    make_pictures
    record record --frames 60 "$tmp/no/such/dir/out.mkv"
    expect_status 1
    [ "$(wc -l <"$tmp/record.log")" = 1 ] || fail "more than one line for an unwritable file: $(cat "$tmp/record.log")"
    note "unwritable: $(cat "$tmp/record.log")"

    for args in "out.avi" "--size 641x480 out.mkv" "--fps 0 out.mkv" "" "a.mkv b.mkv"; do
        # shellcheck disable=SC2086
        record record $args
        expect_status 2
    done
    record record --help
    expect_status 0
    grep -q 'frame by frame' "$tmp/record.log" || fail "--help says nothing"
    ;;

parallel)
    # Recorded by several workers, a stretch of the show each, and joined,
    # the file holds the very frames and sound of one recorded in one
    # process, and its container says the same of them: lossless, in .mkv
    # (time stamps in milliseconds, the sound's end given by a packet that
    # lasts to it) and .mp4 (edit lists, the sound encoder's priming). One
    # run ends in the middle of the flight, where the show's waits for the
    # sound device leave a planned stretch with no frame at all; the next
    # has a stretch that starts with the first hold's picture, and ends in
    # the second hold; the last is for a 144 Hz display, whose frames are
    # no whole number of milliseconds.
    make_pictures; make_soundtrack
    for ext in mkv mp4; do
        for run in "--frames 1500" "--frames 2080" "--fps 144 --frames 2000"; do
            # shellcheck disable=SC2086
            record serial --jobs 1 --size 160x120 --lossless $run "$tmp/serial.$ext"
            expect_status 0
            # shellcheck disable=SC2086
            record joined --jobs 4 --size 160x120 --lossless $run --timings "$tmp/joined.$ext"
            expect_status 0
            ! grep '^\[' "$tmp/joined.log" || fail "the libraries warned while recording .$ext in parallel"
            starts=$(sed -n 's/^telvo-record: the stretches start at display frames //p' "$tmp/joined.log")
            [ "$(wc -w <<<"$starts")" -ge 4 ] || fail "$run: stretches start at \"$starts\""
            note ".$ext, $run: stretches from display frames $starts"
            checks clean "$tmp/joined.$ext"
            checks joined "$tmp/serial.$ext" "$tmp/joined.$ext"
            if [ "$run" = "--frames 2080" ]; then
                cp "$tmp/joined.$ext" "$tmp/holds.$ext"
                hold_starts=$starts
            fi
        done
    done
    # The first hold's picture starts a stretch of the last run: the frame
    # before it is the flight's last. (The hold: the first stretch of
    # equal frames longer than 2 s.)
    hold=$(ffmpeg -v error -i "$tmp/holds.mp4" -map 0:v -f framemd5 - | awk -F, '!/^#/ {
        if ($6 == last) { run++ } else { if (run > 120 && !found) { print first; found = 1 }; first = n; run = 1 }
        last = $6; n++ } END { if (run > 120 && !found) print first }')
    [ -n "$hold" ] && grep -qw -- "$hold" <<<"$hold_starts" ||
        fail "no stretch starts with the first hold (frame ${hold:-none})"

    # Lossy, the key frames fall elsewhere: the same frames at the same
    # times and the same sound, each frame about as good.
    record reference --jobs 1 --size 160x120 --lossless --frames 1500 "$tmp/reference.mkv"
    expect_status 0
    for ext in mkv webm; do
        record serial --jobs 1 --size 160x120 --frames 1500 "$tmp/serial.$ext"
        expect_status 0
        record joined --jobs 4 --size 160x120 --frames 1500 "$tmp/joined.$ext"
        expect_status 0
        checks clean "$tmp/joined.$ext"
        checks close "$tmp/serial.$ext" "$tmp/joined.$ext" "$tmp/reference.mkv"
    done
    ;;

stopped)
    # A recording in parallel that fails, however: status 1 and one reason,
    # every worker stopped, and neither the file nor any of the workers'
    # left behind.
    make_pictures; make_soundtrack
    # A worker killed, and the recording itself stopped as with Ctrl-C or
    # by the system.
    # what is done | the reason
    while IFS='|' read -r how reason; do
        exec_in_work -u DISPLAY LIBGL_ALWAYS_SOFTWARE=1 "$TELVO_RECORD" --jobs 4 --size 160x120 "$tmp/out.mkv" \
            >"$tmp/record.log" 2>&1 &
        pid=$!
        track "$pid"
        workers=""
        for _ in $(seq 100); do
            workers=$(pgrep -P "$pid" -f -- '--worker pictures') && break
            sleep 0.1
        done
        [ -n "$workers" ] || fail "no worker started: $(cat "$tmp/record.log")"
        sleep 1
        case $how in
        "a worker killed") kill -KILL "$(head -n1 <<<"$workers")" ;;
        SIGINT) kill -INT "$pid" ;;
        SIGTERM) kill -TERM "$pid" ;;
        # As GNU timeout delivers it, to the process and then its group: one
        # request, not two.
        "SIGTERM twice") kill -TERM "$pid" && kill -TERM "$pid" ;;
        esac
        status=0
        wait "$pid" || status=$?
        expect_status 1
        grep -qE "^telvo-record: $reason\$" "$tmp/record.log" || fail "$how: $(tail -n2 "$tmp/record.log")"
        no_worker_left "$tmp/out.mkv"
        no_file_left "$tmp/out.mkv"
        note "$how: $(tail -n1 "$tmp/record.log")"
    done <<'CASES'
a worker killed|the worker for drawn frames [0-9]+ (to [0-9]+|on) was ended by SIGKILL
SIGINT|the show failed: interrupted
SIGTERM|the show failed: interrupted
SIGTERM twice|the show failed: interrupted
CASES

    # The show's own failures, as a recording in one process says them: its
    # message box once, then the reason; and a box that does not end the
    # show said once, not by every worker.
    # what is broken | status | box lines | how the last line begins
    while IFS='|' read -r broken want boxes last; do
        make_pictures; make_soundtrack
        case $broken in
        soundtrack) rm -f "$work/data/fast_intro.mp3" ;;
        pictures) rm -f "$work"/data/*.bitmap; echo junk >"$work/data/05.bitmap" ;;
        "a picture") echo junk >"$work/data/05.bitmap" ;;
        esac
        leaks=1 record record --jobs 4 --size 160x120 --frames 1500 "$tmp/out.mkv"
        ! grep -q 'LeakSanitizer' "$tmp/record.log" || fail "leaks when the show fails in parallel: $broken"
        expect_status "$want"
        [ "$(grep -c '^telvo-record: message box ' "$tmp/record.log")" = "$boxes" ] ||
            fail "$broken: not $boxes message box lines: $(cat "$tmp/record.log")"
        # (The recorder's last line: a sanitizer build's statistics may follow.)
        last=${last//@OUT@/$tmp/out.mkv}
        [[ "$(grep '^telvo-record: ' "$tmp/record.log" | tail -n1)" == "telvo-record: $last"* ]] ||
            fail "$broken: $(tail -n2 "$tmp/record.log")"
        [ "$want" = 0 ] || no_file_left "$tmp/out.mkv"
        no_worker_left "$tmp/out.mkv"
        rm -f "$tmp/out.mkv"
        note "$broken: $(grep '^telvo-record: ' "$tmp/record.log" | tail -n1)"
    done <<'CASES'
soundtrack|1|1|the show failed: File ./data/fast_intro.mp3 not found.
pictures|1|2|the show failed: Initialization Failed.
a picture|0|1|wrote @OUT@:
CASES
    ;;

no_proc)
    # Where /proc is not mounted (a bare chroot), no worker can be started:
    # the show is recorded in one process all the same, and says so.
    [ "${SANITIZED_BUILD:-0}" = 1 ] && skip "a sanitizer build cannot run without /proc"
    command -v unshare >/dev/null || skip "unshare is not installed"
    unshare -m --propagation private true 2>/dev/null || skip "no mount namespace here (unshare -m)"
    make_pictures; make_soundtrack
    record serial --jobs 1 --size 160x120 --lossless --frames 600 "$tmp/serial.mkv"
    expect_status 0
    # /proc hidden under an empty file system in a mount namespace of the
    # recorder's own.
    status=0
    (cd "$work" && exec unshare -m --propagation private sh -c 'mount -t tmpfs none /proc && exec "$@"' sh \
        env -u DISPLAY -u WAYLAND_DISPLAY LIBGL_ALWAYS_SOFTWARE=1 "$TELVO_RECORD" \
        --jobs 4 --size 160x120 --lossless --frames 600 "$tmp/no-proc.mkv") >"$tmp/record-no-proc.log" 2>&1 || status=$?
    expect_status 0
    grep -q '^telvo-record: /proc is not mounted, so no workers can be started; recording in one process$' \
        "$tmp/record-no-proc.log" || fail "no word of the missing /proc: $(tail -n3 "$tmp/record-no-proc.log")"
    checks joined "$tmp/serial.mkv" "$tmp/no-proc.mkv"
    ;;

data)
    # The folder --data names, as a folder of pictures of any name or as a
    # show's folder with data/ in it; a relative OUT is still written where
    # the recorder was started, and nothing is left of the link that points
    # ./data/ at a folder of another name.
    make_pictures; make_soundtrack
    mv "$work/data" "$tmp/my pictures"
    mkdir -p "$tmp/show/data" "$tmp/links" "$work/data"
    cp "$tmp/my pictures"/* "$tmp/show/data/"
    # given | the folder it names
    while IFS='|' read -r given folder; do
        rm -f "$work/out.mkv"
        TMPDIR=$tmp/links record record --frames 30 --data "${given//@TMP@/$tmp}" out.mkv
        expect_status 0
        [ -s "$work/out.mkv" ] || fail "--data $given: no out.mkv where the recorder was started: $(tail -n2 "$tmp/record.log")"
        [ -z "$(ls -A "$tmp/links")" ] || fail "--data $given left $(ls -A "$tmp/links")"
        grep -qxF "telvo-record: the pictures and soundtrack of $tmp/$folder" "$tmp/record.log" ||
            fail "--data $given: not the pictures of $tmp/$folder: $(head -n1 "$tmp/record.log")"
        note "--data $given: $(tail -n1 "$tmp/record.log")"
    done <<'CASES'
@TMP@/my pictures|my pictures
../my pictures|my pictures
@TMP@/show|show/data
@TMP@/show/data|show/data
CASES
    # ./data here is not read when --data names another folder: a broken
    # picture there shows it was read.
    cp "$tmp/my pictures"/* "$work/data/"
    echo junk >"$tmp/show/data/05.bitmap"
    record record --frames 30 --data "$tmp/show" out.mkv
    expect_status 0
    grep -q 'Unknown DIB file format' "$tmp/record.log" || fail "--data did not read its own folder: $(cat "$tmp/record.log")"

    # A --data folder with no picture in it is said, with where it looked.
    mkdir -p "$tmp/empty"
    for given in "$tmp/empty" "$tmp/no such"; do
        record record --frames 30 --data "$given" out.mkv
        expect_status 1
        grep -qxF "telvo-record: no picture of the show in $given" "$tmp/record.log" ||
            fail "--data $given: $(cat "$tmp/record.log")"
    done
    record record --data "" out.mkv
    expect_status 2
    ;;

*)
    fail "unknown scenario $scenario"
    ;;
esac
pass "$scenario"
