#!/usr/bin/env bash
# Start-up to first frame with the sample data, under a fresh 640 x 480 Xvfb
# (so the full-screen mode is offered) with
# Mesa's software GL and SDL's dummy audio output. Five runs, each its own
# process; prints every run and the median.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build-bench}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELVO_BENCH=ON -DTELVO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target startup_bench sample_data >/dev/null
# The runs happen in the build's show folder.
build=$(cd "$build" && pwd)

source "$here/tests/harness.sh"
harness_begin startup
start_xvfb 640x480x24

cd "$build/show"
for i in 1 2 3 4 5; do
  LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy "$build/bench/startup/startup_bench"
done | tee /tmp/telvo-startup.txt
sort -t' ' -k2 -n /tmp/telvo-startup.txt | sed -n 3p | awk '{print "median first_frame_ms", $2, "pictures_ms", $4}'
