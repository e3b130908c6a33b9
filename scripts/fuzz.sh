#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz and runs each for a bounded time.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]     (default 300)
#   scripts/fuzz.sh --merge                  (minimise into tests/fuzz/corpus)
#
# Seeds: ../shared/bmpsuite and ../shared/mp3-conformance where present, the
# sample data (make_pictures, make_soundtrack), the kept corpus
# (tests/fuzz/corpus/<target>) and the regression inputs
# (tests/fuzz/corpus-regressions/<target>), whichever of them exist. The
# growing corpus stays in build-fuzz/corpus/<target>; crashing and slow inputs
# land in build-fuzz/artifacts/<target>/ (keep the ones that matter in
# tests/fuzz/corpus-regressions/<target>/); each fuzzing process writes its
# log to build-fuzz/logs/<target>/.
#
# Each target runs as FUZZ_WORKERS independent processes sharing one corpus;
# a process that stops on a finding is started again for the time left. At
# the end each target's executions and coverage are summed up from the logs.
# The status is 1 when a target did not run, ran fewer than
# FUZZ_MIN_EXECUTIONS executions (default 10 per second per process: far
# below what either target does, far above a target that stops at once), or
# left a crash, leak, timeout or out-of-memory input behind.
#
# --merge minimises build-fuzz/corpus/<target> with the kept corpus into a
# fresh tests/fuzz/corpus/<target>, leaving out files that are byte for byte
# one of ../shared's (those are read from there, not kept).
#
# Environment:
#   FUZZ_WORKERS        fuzzing processes per target (default 4)
#   FUZZ_WORKERS_BMP, FUZZ_WORKERS_SOUND  the same for one target
#   FUZZ_TARGETS        which targets, space-separated (default "bmp sound")
#   FUZZ_PARALLEL       1 runs the targets at the same time (default 0: one by one)
#   FUZZ_MIN_EXECUTIONS the least a target must run to count as fuzzed
#   FUZZ_BUILD          the build folder (default build-fuzz)
#   FUZZ_NO_BUILD       1 uses the fuzzers already in FUZZ_BUILD as they are
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$here/build-fuzz}
shared=$(cd "$here/.." && pwd)/shared
mode=fuzz
if [ "${1:-}" = --merge ]; then
  mode=merge
  shift
fi
seconds=${1:-300}
workers=${FUZZ_WORKERS:-4}
targets=${FUZZ_TARGETS:-bmp sound}
case "$seconds$workers${FUZZ_MIN_EXECUTIONS:-}${FUZZ_WORKERS_BMP:-}${FUZZ_WORKERS_SOUND:-}" in
  *[!0-9]*) echo "fuzz.sh: seconds, FUZZ_WORKERS* and FUZZ_MIN_EXECUTIONS are whole numbers" >&2; exit 2 ;;
esac
# Processes for one target: FUZZ_WORKERS_BMP, FUZZ_WORKERS_SOUND or FUZZ_WORKERS.
workers_of() {
  local v="FUZZ_WORKERS_${1^^}"
  echo "${!v:-$workers}"
}
min_executions_of() {
  local least=$((seconds * $(workers_of "$1") * 10))
  echo "${FUZZ_MIN_EXECUTIONS:-$((least > 100 ? least : 100))}"
}

if [ "${FUZZ_NO_BUILD:-0}" != 1 ]; then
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
  cmake --build "$build" -j"${FUZZ_BUILD_JOBS:-6}" --target "${build_targets[@]}"
fi

fuzzer_of() { echo "$build/tests/fuzz/${1}_fuzzer"; }

# Files of directory $1 that are byte for byte a file under $2.
shared_copies() {
  local dir=$1 ref=$2
  [ -d "$ref" ] || return 0
  declare -A sums=()
  local sum file
  while read -r sum file; do sums[$sum]=1; done < <(find "$ref" -type f -exec sha256sum {} + 2>/dev/null)
  while read -r sum file; do
    if [ -n "${sums[$sum]:-}" ]; then echo "$file"; fi
  done < <(find "$dir" -type f -exec sha256sum {} +)
}

if [ "$mode" = merge ]; then
  for t in $targets; do
    kept=$here/tests/fuzz/corpus/$t
    fresh=$build/merge/$t
    rm -rf "$fresh"
    mkdir -p "$fresh" "$build/corpus/$t"
    inputs=("$build/corpus/$t")
    [ -d "$kept" ] && inputs+=("$kept")
    echo "minimising $t: ${inputs[*]} -> $kept"
    # No allocation cap while merging: the merge holds the whole corpus.
    ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1} \
      "$(fuzzer_of "$t")" -merge=1 -timeout=20 -rss_limit_mb=4096 "$fresh" "${inputs[@]}" \
      >"$build/merge-$t.log" 2>&1 || { tail -n 20 "$build/merge-$t.log" >&2; exit 1; }
    case $t in bmp) ref=$shared/bmpsuite ;; sound) ref=$shared/mp3-conformance ;; *) ref= ;; esac
    dropped=0
    while read -r f; do
      [ -n "$f" ] || continue
      rm -f "$f"
      dropped=$((dropped + 1))
    done < <(shared_copies "$fresh" "$ref")
    rm -rf "$kept"
    mkdir -p "$(dirname "$kept")"
    mv "$fresh" "$kept"
    echo "$t: $(find "$kept" -type f | wc -l) inputs, $(du -sk "$kept" | cut -f1) KiB kept" \
      "($dropped identical to ../shared left out); $(grep -E 'MERGE-OUTER: [0-9]+ new files' "$build/merge-$t.log" | tail -n1)"
  done
  exit 0
fi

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
make_soundtrack=$(find "$build/tools" -name make_soundtrack -type f -perm -u+x 2>/dev/null | head -n1 || true)
if [ -n "$make_soundtrack" ]; then
  mkdir -p "$seeds/soundtrack"
  "$make_soundtrack" "$seeds/soundtrack" >/dev/null && cp "$seeds"/soundtrack/*.mp3 "$seeds/sound/" 2>/dev/null || true
  rm -rf "$seeds/soundtrack"
fi

max_len_of() {
  # Long streams only slow each run down: a few dozen frames reach every
  # path of the prepare-and-play code.
  case $1 in sound) echo 32768 ;; *) echo 65536 ;; esac
}

# One fuzzing process until the deadline, started again after a finding.
run_worker() {
  local t=$1 n=$2 deadline=$3 logs=$4
  local fuzzer corpora=() left log run=0
  fuzzer=$(fuzzer_of "$t")
  for d in "$build/corpus/$t" "$seeds/$t" "$here/tests/fuzz/corpus/$t" "$here/tests/fuzz/corpus-regressions/$t"; do
    # Only folders that exist: libFuzzer stops at once on a missing one.
    if [ -d "$d" ]; then corpora+=("$d"); fi
  done
  while :; do
    left=$((deadline - $(date +%s)))
    # Every process runs at least once, for a second at the least.
    if [ "$run" -gt 0 ] && [ "$left" -lt 1 ]; then break; fi
    [ "$left" -ge 1 ] || left=1
    run=$((run + 1))
    log=$logs/worker$n-run$run.log
    (cd "$logs" && "$fuzzer" -max_total_time="$left" -max_len="$(max_len_of "$t")" -timeout=20 \
      -rss_limit_mb=4096 -artifact_prefix="$build/artifacts/$t/" -print_final_stats=1 \
      "${corpora[@]}") >"$log" 2>&1 || true
    # A process that never got to fuzzing is not started again.
    grep -qE '^#[0-9]+[[:space:]]+(INITED|pulse|NEW|REDUCE|DONE)' "$log" || break
  done
}

# Executions of one process's log: its final count, or the last progress line
# of a process that ended on a finding.
log_executions() {
  local n
  n=$(sed -n 's/^stat::number_of_executed_units:[[:space:]]*\([0-9][0-9]*\).*/\1/p' "$1" | tail -n1)
  if [ -z "$n" ]; then
    n=$(sed -n 's/^#\([0-9][0-9]*\)[[:space:]].*/\1/p' "$1" | tail -n1)
  fi
  echo "${n:-0}"
}

log_coverage() {
  local c
  c=$(sed -n 's/^#[0-9][0-9]*[[:space:]].* cov: \([0-9][0-9]*\) .*/\1/p' "$1" | tail -n1)
  echo "${c:-0}"
}

# Runs one target and writes its verdict to $build/verdict-<target>.
run_target() {
  local t=$1
  local logs=$build/logs/$t/$(date -u +%Y%m%d-%H%M%S) verdict=$build/verdict-$t
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t" "$logs"
  rm -f "$verdict"
  local fuzzer
  fuzzer=$(fuzzer_of "$t")
  if [ ! -x "$fuzzer" ]; then
    echo "$t: FAILED: no fuzzer program $fuzzer" | tee "$verdict"
    return
  fi
  local before
  before=$(find "$build/artifacts/$t" -type f | sort)
  local count min_executions
  count=$(workers_of "$t")
  min_executions=$(min_executions_of "$t")
  echo "fuzzing $t for ${seconds}s with $count processes (logs in $logs)"
  local deadline=$(($(date +%s) + seconds)) pids=() n
  for n in $(seq 1 "$count"); do
    run_worker "$t" "$n" "$deadline" "$logs" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p"; done

  local executions=0 coverage=0 runs=0 log e c
  for log in "$logs"/worker*.log; do
    [ -f "$log" ] || continue
    runs=$((runs + 1))
    e=$(log_executions "$log")
    c=$(log_coverage "$log")
    executions=$((executions + e))
    [ "$c" -gt "$coverage" ] && coverage=$c
  done
  local found findings
  found=$(comm -13 <(echo "$before") <(find "$build/artifacts/$t" -type f | sort) | sed '/^$/d')
  findings=$(grep -E '/(crash|leak|timeout|oom)-[^/]*$' <<<"$found" || true)
  echo "$t: $executions executions in $runs process run(s), coverage $coverage edges," \
    "$(find "$build/corpus/$t" -type f | wc -l) inputs in the corpus, $(sed '/^$/d' <<<"$found" | wc -l) new artifact(s)"
  if [ -n "$found" ]; then sed 's/^/  /' <<<"$found"; fi
  if [ "$executions" -eq 0 ]; then
    local first
    first=$(ls "$logs"/worker*.log 2>/dev/null | head -n1)
    echo "$t: FAILED: the fuzzer did not run${first:+; its log ends:}" | tee "$verdict"
    if [ -n "$first" ]; then tail -n 5 "$first" | sed 's/^/  /'; fi
  elif [ "$executions" -lt "$min_executions" ]; then
    echo "$t: FAILED: only $executions executions, fewer than $min_executions" | tee "$verdict"
  elif [ -n "$findings" ]; then
    echo "$t: FAILED: $(wc -l <<<"$findings") finding(s) in $build/artifacts/$t" | tee "$verdict"
  else
    echo "$t: ok" >"$verdict"
  fi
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

status=0
for t in $targets; do
  if ! grep -q ': ok$' "$build/verdict-$t" 2>/dev/null; then status=1; fi
done
[ "$status" = 0 ] && echo "fuzzing ok: $targets"
exit "$status"
