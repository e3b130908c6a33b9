#!/bin/bash
# scripts/build-windows.sh where the package archive cannot be reached: the
# first build fetches the decoder's source package, and that fails. Run in
# a network namespace of its own, with no network at all, and a deps folder
# of its own, so that the fetch is really tried and really fails. The script
# must end with status 1 and say what failed and what to do.
#
#   build_script_run.sh
#
# Environment: BUILD_WINDOWS (the script).
set -u

source "$(dirname "$0")/../harness.sh"
harness_begin build-windows

[ -f "${BUILD_WINDOWS:-}" ] || fail "BUILD_WINDOWS does not name scripts/build-windows.sh"
need unshare i686-w64-mingw32-gcc-posix
# As root a namespace of its own; else one inside a user namespace.
if unshare --net true 2>/dev/null; then
    offline=(unshare --net)
elif unshare --map-root-user --net true 2>/dev/null; then
    offline=(unshare --map-root-user --net)
else
    skip "no network namespace can be made here"
fi

TELVO_WINDOWS_DEPS=$tmp/deps "${offline[@]}" bash "$BUILD_WINDOWS" "$tmp/build" >"$tmp/out.log" 2>"$tmp/err.log"
status=$?
harness_logs+=(out.log err.log)
expect_status 1
grep -qx 'Fetching the mpg123 source package' "$tmp/out.log" || fail "the script did not try the fetch"
# apt-get's own lines are shown indented, under the script's verdict; no
# other line stands on its own.
stray=$(grep -v -e '^build-windows.sh: ' -e '^  ' "$tmp/err.log")
[ -z "$stray" ] || fail "lines on stderr that are not the script's: $stray"
tail -n2 "$tmp/err.log" | head -n1 | grep -q "^build-windows.sh: .*mpg123 source package cannot be fetched" ||
    fail "the script's last words do not say what failed: $(tail -n2 "$tmp/err.log")"
tail -n1 "$tmp/err.log" | grep -q "^build-windows.sh: .*check the network" ||
    fail "the script's last words do not say what to do: $(tail -n1 "$tmp/err.log")"
grep -q '^  W: ' "$tmp/err.log" || fail "apt-get's warnings are not shown"
[ ! -e "$tmp/build/telvo.exe" ] || fail "a telvo.exe was built"
note "$(tail -n2 "$tmp/err.log" | head -n1)"
pass "build-windows.sh without the archive"
