#!/bin/bash
# Real runs of the web page in headless Chromium over a local server, driven
# through the DevTools protocol by page_run.js. One scenario per call:
#
#   web_run.sh SCENARIO
#
# Environment: WEB_PAGE (the built page, scripts/build-web.sh), WEB_NODE_MODULES
# (puppeteer-core, scripts/install-web-test-deps.sh), CHROMIUM (the browser,
# chromium by default), TELVO_RECORD and CHECK_RECORDING (the recorder and its
# checks, for the reference frames), CAPTURE_CHECK (for the soundtrack's
# decode), MAKE_PICTURES / MAKE_SOUNDTRACK. Exits 77 (skipped) when the page,
# the browser or the driver is missing.
set -u

scenario=${1:?scenario}
source "$(dirname "$0")/../harness.sh"
harness_begin "web-$scenario"
harness_logs+=(web-server.log page.log record.log)

[ -f "${WEB_PAGE:-}/index.html" ] || skip "no web page in ${WEB_PAGE:-(WEB_PAGE unset)}: scripts/build-web.sh builds it"
CHROMIUM=${CHROMIUM:-$(command -v chromium || true)}
[ -x "$CHROMIUM" ] || skip "chromium is not installed"
[ -d "${WEB_NODE_MODULES:-}/puppeteer-core" ] ||
    skip "puppeteer-core is not installed in ${WEB_NODE_MODULES:-(WEB_NODE_MODULES unset)}: scripts/install-web-test-deps.sh"
need node
export CHROMIUM WEB_NODE_MODULES

# drive SCENARIO: the page's part of the run, its output on our own
drive() {
    node "$(dirname "$0")/page_run.js" "$1" "$web_url" "$tmp" 2>&1 | tee "$tmp/page.log"
    [ "${PIPESTATUS[0]}" = 0 ] || fail "the page's checks failed"
}

# psnr A B: the PSNR of two pictures in dB (a large number when identical)
psnr() {
    local v
    v=$(compare -metric PSNR "$1" "$2" null: 2>&1 >/dev/null) || true
    case $v in inf*) echo 1000 ;; *) echo "${v%% *}" ;; esac
}

expect_psnr() {
    local what=$1 shot=$2 reference=$3 min=$4 v
    v=$(psnr "$shot" "$reference")
    note "$what: PSNR $v dB against the recorder's frame"
    awk -v v="$v" -v m="$min" 'BEGIN { exit !(v + 0 >= m) }' || fail "$what: PSNR $v dB, below $min dB"
}

server_flags=()
case $scenario in
frames)
    # The recorder's frames are the reference: its first hold and the
    # mid-flight frame, on a 60 Hz virtual display, lossless.
    [ -x "${TELVO_RECORD:-}" ] || fail "TELVO_RECORD does not name the built recorder"
    [ -f "${CHECK_RECORDING:-}" ] || fail "CHECK_RECORDING does not name check_recording.py"
    need ffmpeg python3 compare
    make_pictures; make_soundtrack
    (cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY LIBGL_ALWAYS_SOFTWARE=1 \
        "$TELVO_RECORD" --frames 900 --lossless "$tmp/first.mkv") >"$tmp/record.log" 2>&1 ||
        fail "the recorder failed"
    python3 "$CHECK_RECORDING" hold "$tmp/first.mkv" "$tmp/recorded-hold.png" >>"$tmp/record.log" 2>&1 ||
        fail "no hold in the recording"
    # The recording's frame n is the n+1st drawn frame until the first hold.
    ffmpeg -v error -y -i "$tmp/first.mkv" -vf "select=eq(n\\,299)" -frames:v 1 "$tmp/recorded-mid.png" ||
        fail "could not take the mid-flight frame"
    ;;
sound)
    [ -x "${CAPTURE_CHECK:-}" ] || fail "CAPTURE_CHECK does not name the capture_check helper"
    make_pictures
    export TUNE_SECONDS=8
    make_tune "$TUNE_SECONDS" 44100 2
    ;;
refused_yes | refused_no)
    make_pictures; make_soundtrack
    server_flags=(--no-fullscreen)
    ;;
no_soundtrack)
    make_pictures
    ;;
pace)
    # A soundtrack that has ended by the first hold: with four buffers
    # queued, each poll would wait for the device (as it does on Windows),
    # and that wait is not the pace.
    [ -x "${CAPTURE_CHECK:-}" ] || fail "CAPTURE_CHECK does not name the capture_check helper"
    make_pictures
    make_tune 2 44100 2
    ;;
broken_pictures)
    make_pictures; make_soundtrack
    # An empty file, and a bitmap with a header of a later version (108 bytes).
    : >"$work/data/03.bitmap"
    python3 - "$work/data/05.bitmap" <<'PY' || fail "could not write the bitmap"
import struct, sys
w = h = 4
pixels = b"\x40\x80\xc0" * w * h
header = struct.pack("<IiiHHIIiiII", 108, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0) + b"\0" * 68
data = header + pixels
open(sys.argv[1], "wb").write(b"BM" + struct.pack("<IHHI", 14 + len(data), 0, 0, 14 + 108) + data)
PY
    ;;
*)
    make_pictures; make_soundtrack
    ;;
esac

start_web_server "$WEB_PAGE" "$work/data" "${server_flags[@]}"
note "page at $web_url"
drive "$scenario"

case $scenario in
frames)
    for shot in mid hold; do
        [ -s "$tmp/$shot.png" ] || fail "no screenshot $shot.png"
        # The page's screen is 640 x 480: the full-screen picture is the
        # recorder's frame as it is.
        size=$(identify -format '%wx%h' "$tmp/$shot.png")
        [ "$size" = 640x480 ] || fail "the $shot screenshot is $size, not 640x480"
    done
    expect_psnr "mid-flight frame 300" "$tmp/mid.png" "$tmp/recorded-mid.png" 40
    expect_psnr "first hold" "$tmp/hold.png" "$tmp/recorded-hold.png" 40
    if [ -n "${SHOTS_DIR:-}" ]; then cp "$tmp/mid.png" "$tmp/hold.png" "$SHOTS_DIR/"; fi
    ;;
sound)
    [ -s "$tmp/played.raw" ] || fail "the page captured no sound"
    result=$("$CAPTURE_CHECK" compare "$work/data/fast_intro.mp3" "$tmp/played.raw" --whole --tolerance 1) ||
        fail "the played samples are not the soundtrack's decode: $result"
    note "played against the decode: $result"
    case $result in *" gaps=0 "*) ;; *) fail "the sound has gaps: $result" ;; esac
    ;;
esac
pass "$scenario"
