#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the normal
# build with the Windows program under wine, then the whole suite again under
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

"$here/scripts/install-deps.sh" show headless record make test windows wine package desktops

# The Windows program, built once: the first pass runs it under wine (label
# "wine"); the sanitizer tree does not run it again.
"$here/scripts/build-windows.sh" "$here/build-windows"

# The packages a user installs, made once: the first pass installs the
# Debian package in a fresh Debian root (label "package") and runs the
# Windows zip under wine; the sanitizer tree has neither run.
"$here/scripts/package.sh" "$here/build-package"

# The web page and what drives it in Chromium and Firefox: the first pass
# runs its tests (label "web"); the sanitizer pass does not, as its build is
# not the page's (the page's GL built natively, web_gl_tests, runs in both).
"$here/scripts/build-web.sh" "$here/build-web"
"$here/scripts/install-web-test-deps.sh" "$here/build-web/test-node"

# with_progress: ctest's lines as they come, and after a minute without one,
# a line that says which tests are still running and for how long
with_progress() {
  local line pending="" name rc
  local -A started=()
  while :; do
    if IFS= read -r -t 60 line; then
      line=$pending$line pending=""
      printf '%s\n' "$line"
      if [[ $line =~ ^\ +Start\ +[0-9]+:\ ([^ ]+) ]]; then
        started[${BASH_REMATCH[1]}]=$SECONDS
      elif [[ $line =~ Test\ +\#[0-9]+:\ ([^ ]+)\  ]]; then
        unset "started[${BASH_REMATCH[1]}]"
      fi
    else
      rc=$? pending+=$line
      [ $rc -gt 128 ] || break
      [ ${#started[@]} -gt 0 ] || continue
      line=""
      for name in "${!started[@]}"; do
        line+=" $name ($(((SECONDS - started[$name]) / 60)) min)"
      done
      echo "  still running:$line"
    fi
  done
  [ -z "$pending" ] || printf '%s\n' "$pending"
}

# run_suite TITLE BUILD_DIR CTEST_ARGS -- CMAKE_ARGS...: the build, then its
# tests; after them, the tests skipped, each with its reason
run_suite() {
  local title=$1 build=$2 ctest_args=$3 status=0
  shift 3
  cmake -S "$here" -B "$build" "$@" >/dev/null
  cmake --build "$build" -j"$jobs"
  rm -f "$build/ctest-results.xml"
  # shellcheck disable=SC2086
  (cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 1200 --output-junit "$build/ctest-results.xml" \
    $ctest_args) | with_progress || status=$?
  python3 "$here/tests/report_skips.py" "$build/ctest-results.xml" "$title" || true
  return $status
}

# CI has the reference corpora beside the clone: there a missing one fails
# the tests that read it, where a plain clone skips them.
corpora=()
[ "${CI:-}" = true ] && corpora=(-DTELVO_REFERENCE_DIR="$here/../shared")

run_suite "the first pass" "$here/build-test" "" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${corpora[@]}"
if [ "${TELVO_SKIP_SANITIZERS:-0}" != 1 ]; then
  # The whole-show runs (label "long") already ran above; under the
  # sanitizers only those labelled "sanitizer" run the whole show again. The
  # web page's runs (label "web") are not the sanitizer build's. The Wayland
  # desktop runs (label "desktop") look at what the screen shows, the same
  # in this build, which draws too slowly for them to catch the show's
  # holds.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_suite "the sanitizer pass" "$here/build-asan" "-LE ^(long|web|desktop)$" -DCMAKE_BUILD_TYPE=Debug -DTELVO_SANITIZE=ON "${corpora[@]}"
fi
