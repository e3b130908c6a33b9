#!/bin/bash
# Runs a command with DISPLAY set to a fresh 640x480 Xvfb of its own.
# Exits 77 (skipped) when Xvfb is missing or does not start.
#
#   with_xvfb.sh COMMAND [ARGS...]
set -u
command -v Xvfb >/dev/null || { echo "SKIPPED: Xvfb is not installed"; exit 77; }
tmp=$(mktemp -d /tmp/telvo-xvfb.XXXXXX)
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$tmp/displayno" >"$tmp/x.log" 2>&1 &
x_pid=$!
trap 'kill "$x_pid" 2>/dev/null; wait "$x_pid" 2>/dev/null; rm -rf "$tmp"' EXIT
for _ in $(seq 100); do [ -s "$tmp/displayno" ] && break; sleep 0.1; done
[ -s "$tmp/displayno" ] || { echo "SKIPPED: Xvfb did not start"; cat "$tmp/x.log"; exit 77; }
export DISPLAY=":$(head -n1 "$tmp/displayno")" LIBGL_ALWAYS_SOFTWARE=1
# Under a sanitizer build: the X, D-Bus and Mesa libraries leave allocations
# at exit that cannot be suppressed by module (Mesa's DRI driver is unloaded
# by then), so leaks are not counted here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
"$@"
