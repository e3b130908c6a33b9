#!/bin/bash
# Real runs of the web page over a local server, driven by page_run.js: in
# headless Chromium, with its own software WebGL or with WebGL over the
# system's OpenGL ES (CHROMIUM_GL=system), or in Firefox (BROWSER=firefox)
# in a window on an Xvfb of the run's own, with a PulseAudio server of the
# run's own for its sound. One scenario per call:
#
#   web_run.sh SCENARIO
#
# Environment: WEB_PAGE (the built page, scripts/build-web.sh), WEB_NODE_MODULES
# (puppeteer-core, scripts/install-web-test-deps.sh), BROWSER and CHROMIUM_GL
# (above), CHROMIUM and FIREFOX (the browsers, chromium and firefox-esr by
# default), TELVO_RECORD and CHECK_RECORDING (the recorder and its
# checks, for the reference frames), CAPTURE_CHECK (for the soundtrack's
# decode), MAKE_PICTURES / MAKE_SOUNDTRACK. Exits 77 (skipped) when the page,
# the browser or the driver is missing.
set -u

scenario=${1:?scenario}
BROWSER=${BROWSER:-chromium}
CHROMIUM_GL=${CHROMIUM_GL:-swiftshader}
source "$(dirname "$0")/../harness.sh"
harness_begin "web-$BROWSER-$scenario"
harness_logs+=(web-server.log page.log record.log)

[ -f "${WEB_PAGE:-}/index.html" ] || skip "no web page in ${WEB_PAGE:-(WEB_PAGE unset)}: scripts/build-web.sh builds it"
windowed=0
case $BROWSER in
chromium)
    CHROMIUM=${CHROMIUM:-$(command -v chromium || true)}
    [ -x "$CHROMIUM" ] || skip "chromium is not installed"
    case $CHROMIUM_GL in swiftshader | system) ;; *) fail "CHROMIUM_GL is swiftshader or system, not $CHROMIUM_GL" ;; esac
    ;;
firefox)
    FIREFOX=${FIREFOX:-$(command -v firefox-esr || command -v firefox || true)}
    [ -x "$FIREFOX" ] || skip "firefox-esr is not installed"
    need xdotool
    windowed=1
    # No crash reporter asking to send a report, no check for a default
    # browser.
    export MOZ_CRASHREPORTER_DISABLE=1
    ;;
*) fail "BROWSER is chromium or firefox, not $BROWSER" ;;
esac
[ -d "${WEB_NODE_MODULES:-}/puppeteer-core" ] ||
    skip "puppeteer-core is not installed in ${WEB_NODE_MODULES:-(WEB_NODE_MODULES unset)}: scripts/install-web-test-deps.sh"
need node
export BROWSER CHROMIUM_GL CHROMIUM FIREFOX WEB_NODE_MODULES
if [ "$windowed" = 1 ]; then
    # The browser's screen: the show's 640 x 480, or a wider one where the
    # show plays in the page.
    case $scenario in refused_yes) start_xvfb 1280x720x24 ;; *) start_xvfb 640x480x24 ;; esac
    start_pulse
fi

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
slow_network)
    make_pictures; make_soundtrack
    # A site of its own: the built page with a show.json that names the
    # show, in UTF-8.
    mkdir -p "$tmp/site"
    for f in "$WEB_PAGE"/*; do [ -f "$f" ] && ln -s "$f" "$tmp/site/"; done
    rm -f "$tmp/site/show.json"
    export SHOW_TITLE='Lisboa, verão de 2026 — «fotos»'
    printf '{"title": "%s"}\n' "$SHOW_TITLE" >"$tmp/site/show.json"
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

site=$WEB_PAGE
[ "$scenario" = slow_network ] && site=$tmp/site
start_web_server "$site" "$work/data" "${server_flags[@]}"
note "page at $web_url"
if [ "$scenario" = lighthouse ]; then
    # Chromium's accessibility audit of the page as it loads and offers the
    # show: a score of 90 at least.
    [ -d "$WEB_NODE_MODULES/lighthouse" ] || skip "lighthouse is not installed: scripts/install-web-test-deps.sh"
    node "$(dirname "$0")/lighthouse_run.js" "$web_url" "$tmp" 90 2>&1 | tee "$tmp/page.log"
    [ "${PIPESTATUS[0]}" = 0 ] || fail "the page's accessibility is below 90"
else
    drive "$scenario"
fi

case $scenario in
frames)
    # Where the page's WebGL is drawn by the recorder's own rasterizer (Mesa's
    # llvmpipe: Firefox, and Chromium over the system's OpenGL ES, here), its
    # frames are the recorder's: 50 dB at least, under WebGL 2 and 1 alike
    # (under WebGL 1 the one picture whose sides are not powers of two goes
    # up with a border, see platform/web/gl/). Chromium's own software WebGL
    # (SwiftShader) rasterizes and filters otherwise: in the first hold, the
    # first picture whole over the screen with the next one's tiles almost
    # closed on it, a column of 58 pixels along a tile's edge goes to the
    # other tile, and the filtered picture is off by 1 or 2 almost
    # everywhere: 42.8 dB, the very same under Emscripten's GL emulation as
    # under this GL.
    hold_min=50
    [ "$BROWSER" = chromium ] && [ "$CHROMIUM_GL" = swiftshader ] && hold_min=40
    for version in $(echo "${WEBGL_VERSIONS:-2,1}" | tr , ' '); do
        for shot in mid hold; do
            [ -s "$tmp/$shot-webgl$version.png" ] || fail "no screenshot $shot-webgl$version.png"
            # The page's screen is 640 x 480: the full-screen picture is the
            # recorder's frame as it is.
            size=$(identify -format '%wx%h' "$tmp/$shot-webgl$version.png")
            [ "$size" = 640x480 ] || fail "the $shot screenshot is $size, not 640x480"
        done
        expect_psnr "WebGL $version: mid-flight frame 300" "$tmp/mid-webgl$version.png" "$tmp/recorded-mid.png" 50
        expect_psnr "WebGL $version: first hold" "$tmp/hold-webgl$version.png" "$tmp/recorded-hold.png" "$hold_min"
        if [ -n "${SHOTS_DIR:-}" ]; then
            cp "$tmp/mid-webgl$version.png" "$SHOTS_DIR/$BROWSER-mid-webgl$version.png"
            cp "$tmp/hold-webgl$version.png" "$SHOTS_DIR/$BROWSER-hold-webgl$version.png"
        fi
    done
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
