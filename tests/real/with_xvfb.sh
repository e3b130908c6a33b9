#!/bin/bash
# Runs a command with DISPLAY set to a fresh 640x480 Xvfb of its own.
# Exits 77 (skipped) when Xvfb is missing or does not start.
#
#   with_xvfb.sh COMMAND [ARGS...]
set -u
source "$(dirname "$0")/../harness.sh"
harness_begin xvfb
start_xvfb 640x480x24
export LIBGL_ALWAYS_SOFTWARE=1
# Under a sanitizer build: the X, D-Bus and Mesa libraries leave allocations
# at exit that cannot be suppressed by module (Mesa's DRI driver is unloaded
# by then), so leaks are not counted here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
rc=0
"$@" || rc=$?
exit $rc
