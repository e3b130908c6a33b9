#!/usr/bin/env bash
# scripts/fuzz.sh judges each target's run from its fuzzing processes' logs.
# Stand-in fuzzer programs (shell scripts printing what libFuzzer prints)
# make each verdict happen in a second: a target that stops at once, one that
# runs next to nothing, one that leaves a crash behind, and a sound run of a
# target with none of the kept folders (only folders that exist are passed).
#
#   fuzz_script_test.sh SOURCE_DIR
set -euo pipefail
src=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# A fake fuzzer: $1 is what it does, the rest libFuzzer's own arguments.
make_fuzzer() {
  local name=$1 behaviour=$2
  mkdir -p "$scratch/build/tests/fuzz"
  cat >"$scratch/build/tests/fuzz/${name}_fuzzer" <<FAKE
#!/usr/bin/env bash
seconds=1 prefix=./
for a in "\$@"; do
  case \$a in
    -max_total_time=*) seconds=\${a#*=} ;;
    -artifact_prefix=*) prefix=\${a#*=} ;;
    -*) ;;
    *) [ -d "\$a" ] || { echo "No such file or directory: \$a; exiting"; exit 1; } ;;
  esac
done
case $behaviour in
  missing-folder)
    echo "INFO: Seed: 1"
    echo "No such file or directory: tests/fuzz/corpus-regressions/sound; exiting"
    exit 1 ;;
  next-to-nothing)
    printf '#2\tINITED cov: 40 ft: 41 corp: 1/1b exec/s: 0 rss: 30Mb\n'
    sleep "\$seconds"
    printf '#12\tDONE   cov: 40 ft: 41 corp: 1/1b lim: 4 exec/s: 12 rss: 30Mb\n'
    echo "stat::number_of_executed_units: 12"
    exit 0 ;;
  crash)
    printf '#2\tINITED cov: 40 ft: 41 corp: 1/1b exec/s: 0 rss: 30Mb\n'
    printf '#65536\tpulse  cov: 301 ft: 400 corp: 9/1Kb lim: 4 exec/s: 65536 rss: 30Mb\n'
    echo "==1==ERROR: AddressSanitizer: heap-buffer-overflow"
    echo x >"\${prefix}crash-\$\$"
    sleep "\$seconds"
    exit 1 ;;
  healthy)
    printf '#2\tINITED cov: 40 ft: 41 corp: 1/1b exec/s: 0 rss: 30Mb\n'
    sleep "\$seconds"
    printf '#500000\tDONE   cov: 312 ft: 500 corp: 9/1Kb lim: 4 exec/s: 50000 rss: 30Mb\n'
    echo "stat::number_of_executed_units: 500000"
    exit 0 ;;
esac
FAKE
  chmod +x "$scratch/build/tests/fuzz/${name}_fuzzer"
}

# expect STATUS PATTERN TARGETS: runs the script for 1 s per target.
expect() {
  local want=$1 pattern=$2 targets=$3 out status=0
  out=$(FUZZ_NO_BUILD=1 FUZZ_BUILD="$scratch/build" FUZZ_WORKERS=2 FUZZ_TARGETS="$targets" \
    "$src/scripts/fuzz.sh" 1 2>&1) || status=$?
  if [ "$status" != "$want" ] || ! grep -qE "$pattern" <<<"$out"; then
    echo "FAIL ($targets): wanted status $want and /$pattern/, got status $status:"
    sed 's/^/  | /' <<<"$out"
    failures=$((failures + 1))
  else
    echo "ok ($targets): status $status, $(grep -E "$pattern" <<<"$out" | head -n1)"
  fi
}

make_fuzzer stops missing-folder
make_fuzzer tiny next-to-nothing
make_fuzzer crashes crash
make_fuzzer fresh healthy

expect 1 '^stops: FAILED: the fuzzer did not run' stops
expect 1 '^tiny: FAILED: only 24 executions, fewer than 100' tiny
expect 1 '^crashes: FAILED: 2 finding\(s\)' crashes
expect 0 '^fresh: 1000000 executions in 2 process run\(s\), coverage 312 edges' fresh
expect 1 '^absent: FAILED: no fuzzer program' absent
# One bad target fails the run even when the other one is fine.
expect 1 '^stops: FAILED' "fresh stops"

[ "$failures" = 0 ]
