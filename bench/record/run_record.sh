#!/usr/bin/env bash
# Time to record the whole show with the sample data, as a ratio to the
# show's own playing time (the length of the recording), at 640x480 and at
# 1920x1080, with the shares of rendering, reading back and encoding
# (telvo-record --jobs 1 --timings: in one process; run_parallel.sh times the
# recording in parallel). Mesa's software GL, no display.
#
#   bench/record/run_record.sh [BUILD_DIR] [FORMAT]     (FORMAT: mkv, mp4 or webm; mkv by default)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$here/build-bench}")
format=${2:-mkv}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELVO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target telvo-record sample_data >/dev/null

out=$(mktemp -d /tmp/telvo-record-bench.XXXXXX)
trap 'rm -rf "$out"' EXIT
cd "$build/show"
for size in 640x480 1920x1080; do
  echo "== $size, .$format (load average $(cut -d' ' -f1 /proc/loadavg))"
  env -u DISPLAY LIBGL_ALWAYS_SOFTWARE=1 "$build/telvo-record" --jobs 1 --size "$size" --timings \
    "$out/show.$format" 2>&1 | grep -v '%  frame' | sed 's/^telvo-record: //'
done
