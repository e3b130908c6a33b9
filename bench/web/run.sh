#!/usr/bin/env bash
# The web page against native telvo on this machine (bench/README-web.md):
# load to first frame, frame times, frames over 33 ms a minute with sound
# and without, CPU time per drawn frame, the page's sizes and the resident
# memory. Page and native run alternately.
#
#   bench/web/run.sh [SECONDS]
#
# Needs the built page (scripts/build-web.sh), the tests' driver
# (scripts/install-web-test-deps.sh) and the native build in build-test
# (telvo, make_pictures, make_soundtrack, capture_check). The native program
# runs under a 640 x 480 Xvfb with Mesa's software GL, with its sound through
# a PulseAudio server of its own or SDL's dummy output; the page in headless
# Chromium on a 640 x 480 screen, with SwiftShader's WebGL and, without
# sound, also with WebGL over Mesa's llvmpipe (CHROMIUM_GL=system), the
# native program's renderer. "Without sound" is a 2-second soundtrack, over
# before the minute measured begins in earnest.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
native=$here/build-test
export WEB_PAGE=$here/build-web WEB_NODE_MODULES=$here/build-web/test-node/node_modules
export TELVO=$native/telvo MAKE_PICTURES=$native/tools/pictures/make_pictures
export MAKE_SOUNDTRACK=$native/tools/soundtrack/make_soundtrack
export CAPTURE_CHECK=$native/tests/real_sound/capture_check
export CHROMIUM=${CHROMIUM:-$(command -v chromium)}

source "$here/tests/harness.sh"
harness_begin bench-web

# long_frames LOG: drawn-frame figures of a frame log of "ms drawn" lines:
# median and 99th percentile of the time between drawn frames, and how many
# of those took over 33 ms, per minute (the holds between pictures left out)
long_frames() {
    node -e '
      const lines = require("fs").readFileSync(process.argv[1], "utf8").trim().split("\n").map((l) => l.split(" ").map(Number));
      const drawn = lines.filter((l) => l[1] === 1).map((l) => l[0]);
      const d = [];
      for (let i = 1; i < drawn.length; i++) if (drawn[i] - drawn[i - 1] < 1000) d.push(drawn[i] - drawn[i - 1]);
      const total = d.reduce((a, b) => a + b, 0);
      d.sort((a, b) => a - b);
      const over = d.filter((x) => x > 33).length;
      console.log(`frames=${d.length + 1} median_ms=${d[d.length >> 1].toFixed(2)} p99_ms=${d[Math.floor(d.length * 0.99)].toFixed(2)} over33_per_min=${(over * 60000 / total).toFixed(1)}`);
    ' "$1"
}

web_run() {
    local label=$1
    start_web_server "$WEB_PAGE" "$work/data"
    CHROMIUM_GL=${2:-swiftshader} node "$here/bench/web/page_bench.js" "$web_url" "$seconds" 5 >"$tmp/web-$label.json"
    stop_pid "${harness_pids[-1]}"
    unset 'harness_pids[-1]'
    node -e '
      const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
      const med = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
      console.log(`page ready ms ${r.loads.map((l) => l.ready.toFixed(0)).join(" ")} (median ${med(r.loads.map((l) => l.ready)).toFixed(0)})`);
      console.log(`click to first frame ms ${r.loads.map((l) => (l.firstFrame - l.start).toFixed(0)).join(" ")} (median ${med(r.loads.map((l) => l.firstFrame - l.start)).toFixed(0)})`);
      console.log(`resident KiB ${JSON.stringify(r.resident)}`);
      console.log(`cpu renderer+gpu ms per drawn frame ${(r.cpu.ticks * 10 / r.cpu.drawn).toFixed(2)} (renderer ${(r.cpu.renderer * 10 / r.cpu.drawn).toFixed(2)}; ${r.cpu.ticks} ticks, ${r.cpu.drawn} drawn)`);
      require("fs").writeFileSync(process.argv[2], r.frames.map((f) => `${f[0]} ${f[1]}`).join("\n") + "\n");
    ' "$tmp/web-$label.json" "$tmp/web-$label.log"
    echo "web $label: $(long_frames "$tmp/web-$label.log")"
}

native_run() {
    local label=$1 audio=$2
    start_show TELVO_FRAME_LOG="$tmp/native-$label.us" SDL_AUDIODRIVER="$audio"
    sleep 2
    local pid=$show_pid rss=0
    sleep "$seconds"
    rss=$(awk '/VmRSS/ { print $2 }' "/proc/$pid/status")
    # CPU time from the start (clock ticks of 10 ms, user and system, its
    # GL's threads included) and of the X server meanwhile.
    local ticks xticks
    ticks=$(sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }')
    xticks=$(sed 's/.*) //' "/proc/$x_pid/stat" | awk '{ print $12 + $13 }')
    # A close request ends it as closing the window does.
    kill -TERM "$pid"
    wait_exit 30
    awk '{ print $1 / 1000, $2 }' "$tmp/native-$label.us" >"$tmp/native-$label.log"
    local drawn
    drawn=$(awk '$2 == 1' "$tmp/native-$label.log" | wc -l)
    echo "native $label: $(long_frames "$tmp/native-$label.log") resident_kib=$rss" \
        "cpu_ms_per_drawn_frame=$(awk -v t="$ticks" -v d="$drawn" 'BEGIN { printf "%.2f", t * 10 / d }')" \
        "(X server $(awk -v t="$xticks" -v d="$drawn" 'BEGIN { printf "%.2f", t * 10 / d }'))"
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
make_pictures
echo "wasm $(stat -c %s "$WEB_PAGE/index.wasm") js $(stat -c %s "$WEB_PAGE/index.js") html $(stat -c %s "$WEB_PAGE/index.html") data $(du -cb "$WEB_PAGE"/data/* | tail -n1 | cut -f1) bytes"
echo "gzip: wasm $(gzip -9c "$WEB_PAGE/index.wasm" | wc -c) js $(gzip -9c "$WEB_PAGE/index.js" | wc -c) bytes"

make_soundtrack
web_run sound
start_xvfb 640x480x24
start_pulse
native_run sound pulseaudio

make_tune 2 44100 2
web_run silent
native_run silent dummy
web_run silent-system-gl system
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
