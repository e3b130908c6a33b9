#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz and runs each for a bounded time.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]     (default 300)
#
# Seeds: ../shared/bmpsuite and ../shared/mp3-conformance where present, and
# the sample data (make_pictures, and make_soundtrack once it exists). The
# growing corpus stays in build-fuzz/corpus/<target>; crashing and slow
# inputs land in build-fuzz/artifacts/<target>/ (keep the ones that matter in
# tests/fuzz/corpus-regressions/<target>/); each run's log is
# build-fuzz/logs/<target>/fuzz-<time>.log. Environment:
#   FUZZ_WORKERS  parallel fuzzing processes per target (default 4)
#   FUZZ_TARGETS  which targets, space-separated (default "bmp sound")
#   FUZZ_PARALLEL 1 runs the targets at the same time (default 0: one by one)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-fuzz
shared=$(cd "$here/.." && pwd)/shared
seconds=${1:-300}
workers=${FUZZ_WORKERS:-4}
targets=${FUZZ_TARGETS:-bmp sound}

# Everything in the tree is built instrumented, so the fuzzer sees coverage
# inside the reader and the kit, not only in the entry functions.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
build_targets=()
for t in $targets; do build_targets+=("${t}_fuzzer"); done
# (The target list is read whole: grep -q would close the pipe early, and
# under pipefail that reads as the tool being absent.)
known_targets=$(cmake --build "$build" --target help)
for tool in make_pictures make_soundtrack; do
  if grep -q "^\.\.\. $tool\$" <<<"$known_targets"; then build_targets+=("$tool"); fi
done
cmake --build "$build" -j"$(nproc)" --target "${build_targets[@]}"

# Seeds, gathered fresh each run (they are copies, never the originals).
seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds/bmp" "$seeds/sound"
if [ -d "$shared/bmpsuite" ]; then
  find "$shared/bmpsuite" -name '*.bmp' -exec cp -t "$seeds/bmp" {} +
else
  echo "no $shared/bmpsuite: BMP seeds from the sample pictures only"
fi
if [ -d "$shared/mp3-conformance" ]; then
  cp "$shared"/mp3-conformance/*.bit "$seeds/sound/"
else
  echo "no $shared/mp3-conformance: sound seeds from the sample soundtrack only"
fi
if [ -x "$build/tools/pictures/make_pictures" ]; then
  "$build/tools/pictures/make_pictures" "$seeds/bmp" >/dev/null
fi
make_soundtrack=$(find "$build/tools" -name make_soundtrack -type f -perm -u+x 2>/dev/null | head -n1)
if [ -n "$make_soundtrack" ]; then
  mkdir -p "$seeds/soundtrack"
  "$make_soundtrack" "$seeds/soundtrack" >/dev/null && cp "$seeds"/soundtrack/*.mp3 "$seeds/sound/" 2>/dev/null || true
  rm -rf "$seeds/soundtrack"
fi

run_target() {
  local t=$1
  local corpus=$build/corpus/$t artifacts=$build/artifacts/$t logs=$build/logs/$t
  local log=$logs/fuzz-$(date -u +%Y%m%d-%H%M%S).log
  mkdir -p "$corpus" "$artifacts" "$logs"
  local max_len=65536
  # Long streams only slow each run down: a few dozen frames reach every
  # path of the prepare-and-play code.
  [ "$t" = sound ] && max_len=32768
  echo "fuzzing $t for ${seconds}s with $workers workers (log $log)"
  (cd "$logs" && "$build/tests/fuzz/${t}_fuzzer" \
    -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=4096 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 \
    "$corpus" "$seeds/$t" "$here/tests/fuzz/corpus-regressions/$t" >"$log" 2>&1) || true
  grep -E '^#[0-9]+: cov|DONE|stat::' "$log" | tail -n 3 || true
  local found
  found=$(find "$artifacts" -type f | wc -l)
  echo "$t: $found artifact(s) in $artifacts"
}

pids=()
for t in $targets; do
  if [ "${FUZZ_PARALLEL:-0}" = 1 ]; then
    run_target "$t" &
    pids+=($!)
  else
    run_target "$t"
  fi
done
for p in "${pids[@]}"; do wait "$p"; done
