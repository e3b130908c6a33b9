#!/bin/bash
# The Debian package as a user of a fresh Debian 12 gets it: installed with
# apt-get into a root made by debootstrap (minbase), the show run there on
# an X server, and the package removed again.
#
#   deb_root.sh
#
# Environment: TELVO_PACKAGE_DIR (where scripts/package.sh left the
# package), TELVO_VERSION, TELVO (the build tree's program, whose first hold
# the packaged one must show alike), X_PROBE, MAKE_PICTURES,
# MAKE_SOUNDTRACK; TELVO_ROOT_CACHE (default /var/cache/telvo-tests): where
# the bootstrapped base root and the packages it downloaded are kept
# between runs, so that only the first run on a machine bootstraps. Each
# run works in a copy of the base root.
#
# Needs root (debootstrap, chroot). The archive is the one the machine's
# own APT sources name.
set -u

source "$(dirname "$0")/../harness.sh"
source "$(dirname "$0")/base_root.sh"
harness_begin deb
harness_logs+=(bootstrap.log apt-install.log apt-remove.log)

[ "$(id -u)" = 0 ] || skip "debootstrap and chroot need root"
need debootstrap chroot flock import compare convert
[ -x "${TELVO:-}" ] || fail "TELVO does not name the built program"
[ -x "${X_PROBE:-}" ] || fail "X_PROBE does not name the x_probe helper"
[ -n "${TELVO_VERSION:-}" ] || fail "TELVO_VERSION is not set"
arch=$(dpkg --print-architecture)
deb=${TELVO_PACKAGE_DIR:-}/telvo_${TELVO_VERSION}_$arch.deb
[ -f "$deb" ] || fail "no package $deb: scripts/package.sh makes it"

make_base

# --- a fresh root: a copy of the base ----------------------------------------

root=$tmp/root
t0=$SECONDS
copy_base "$root"
note "fresh root copied in $((SECONDS - t0)) s"

# --- install -----------------------------------------------------------------

cp "$deb" "$root/tmp/"
before=$(installed_packages)
t0=$SECONDS
in_root apt-get update -qq >"$tmp/apt-install.log" 2>&1 || fail "apt-get update failed in the root"
in_root apt-get install -y "/tmp/${deb##*/}" >>"$tmp/apt-install.log" 2>&1 || fail "apt-get install of the package failed"
note "installed in $((SECONDS - t0)) s: $(grep -E '^(Need to get|After this operation)' "$tmp/apt-install.log" | tr '\n' ' ')"
keep_downloads "$root"
after=$(installed_packages)
pulled=$(comm -13 <(echo "$before") <(echo "$after") | grep -vx telvo)
note "apt-get pulled $(wc -l <<<"$pulled") packages besides telvo"
# Runtime libraries and their data only: no compiler, no build tool, no
# headers.
tools=$(grep -E '^(gcc|g\+\+|cpp|clang|llvm|binutils|make|cmake|build-essential|dpkg-dev|libc6-dev|linux-libc-dev)([-0-9.]|$)|-dev$' <<<"$pulled")
[ -z "$tools" ] || fail "installing the package pulled build tools: $(echo $tools)"
others=$(grep -v '^lib' <<<"$pulled" | tr '\n' ' ')
note "not named lib*: ${others:-none}"

[ "$(in_root dpkg-query -W -f '${Version}' telvo)" = "$TELVO_VERSION" ] || fail "telvo $TELVO_VERSION is not installed"
in_root sh -c 'command -v telvo && command -v telvo-record' >/dev/null || fail "telvo or telvo-record is not on the PATH"
version=$(in_root telvo-record --version) || fail "telvo-record --version failed in the root: $version"
[ "$version" = "telvo-record $TELVO_VERSION" ] || fail "telvo-record --version says \"$version\""
# telvo-record records offscreen, with no display at all: through EGL,
# which SDL loads at run time, so the package names it by hand.
in_root env -C /usr/share/telvo telvo-record --frames 30 /tmp/preview.mkv >"$tmp/record.log" 2>&1 ||
    fail "telvo-record could not record in the root: $(tail -n 3 "$tmp/record.log")"
[ -s "$root/tmp/preview.mkv" ] || fail "telvo-record left no file"
grep -q 'SDL video driver: offscreen' "$tmp/record.log" || fail "telvo-record did not record offscreen: $(cat "$tmp/record.log")"
note "telvo-record recorded 30 frames offscreen in the root ($(stat -c %s "$root/tmp/preview.mkv") bytes)"

# telvo-make as a user runs it: a show of a photo (the sample set's first
# picture stands in for one), then published with the page and the
# Windows program the package carries. With the /proc a system has (in a
# mount namespace of its own, gone with the command), the poster's
# telvo-record starts its workers through /proc/self/exe; where no mount
# namespace can be had, the root has no /proc, and it records the poster's
# stretch in one process.
make_show='cd /tmp && telvo-make /usr/share/telvo/data/01.bitmap --title "Root show" --web /tmp/site --windows /tmp/show.zip -o /tmp/mine'
made=(mine/data/o06.bitmap mine/data/fast_intro.mp3 site/index.html site/index.wasm site/show.json site/data/o06.bitmap
    site/poster.jpg show.zip)
if unshare -m --propagation private true 2>/dev/null; then
    unshare -m --propagation private sh -c 'mount -t proc proc "$1/proc" && exec chroot "$@"' sh "$root" \
        /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 sh -c "$make_show" >"$tmp/make.log" 2>&1 ||
        fail "telvo-make could not make a show in the root: $(tail -n 3 "$tmp/make.log")"
else
    note "no mount namespace here: telvo-make runs in the root without /proc"
    in_root sh -c "$make_show" >"$tmp/make.log" 2>&1 || fail "telvo-make could not make a show in the root: $(tail -n 3 "$tmp/make.log")"
fi
for f in "${made[@]}"; do
    [ -s "$root/tmp/$f" ] || fail "telvo-make left no $f in the root"
done
grep -q '<title>Root show</title>' "$root/tmp/site/index.html" || fail "the site's page does not carry the show's title"
note "telvo-make made a show, a site and a zip in the root"

# --- the show ----------------------------------------------------------------

# The installed telvo started as the desktop's menu starts it: its desktop
# entry's Exec, in its Path (not in the home, whose "data" folder, if any,
# is nothing of the show's). On an X server outside the root: X clients
# reach it through its abstract socket.
entry=$root/usr/share/applications/telvo.desktop
[ -f "$entry" ] || fail "no desktop entry installed"
read -r -a exec_words <<<"$(sed -n 's/^Exec=//p' "$entry")"
path=$(sed -n 's/^Path=//p' "$entry")
[ "${exec_words[*]}" = telvo ] || fail "the desktop entry starts \"${exec_words[*]}\", not telvo"
[ -d "$root$path/data" ] || fail "the desktop entry's Path ($path) holds no data folder"
start_xvfb 640x480x24
show_command=(chroot "$root" /usr/bin/env -i -C "$path" PATH=/usr/bin:/bin HOME=/root DISPLAY="$DISPLAY"
    SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 "${exec_words[@]}")
start_show
first_hold_shot "$tmp/hold-package.png"
find_window Error | grep -q . && fail "the packaged show could not read a picture"
expect_close_ends_show
note "the packaged show ran in the root and reached its first hold"

# The build tree's program on the same server, with the build's sample set.
show_command=()
make_pictures; make_soundtrack
start_show
first_hold_shot "$tmp/hold-build.png"
expect_close_ends_show
diff=$(compare -metric AE "$tmp/hold-package.png" "$tmp/hold-build.png" null: 2>&1)
[ "$diff" = 0 ] || {
    [ -n "${SHOTS_DIR:-}" ] && mkdir -p "$SHOTS_DIR" && cp "$tmp"/hold-*.png "$SHOTS_DIR/"
    fail "the packaged show's first hold differs from the build tree's in $diff pixels"
}
colours=$(convert "$tmp/hold-build.png" -format %k info:)
[ "$colours" -ge 100 ] || fail "the first hold shows $colours colours only: not the show's pictures"
note "the first hold is the build tree's, pixel for pixel ($colours colours)"
[ -n "${SHOTS_DIR:-}" ] && mkdir -p "$SHOTS_DIR" && cp "$tmp/hold-package.png" "$SHOTS_DIR/deb-first-hold.png"

# --- removal -----------------------------------------------------------------

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }')
in_root apt-get purge -y telvo >"$tmp/apt-remove.log" 2>&1 || fail "apt-get purge telvo failed"
in_root dpkg-query -W telvo >/dev/null 2>&1 && fail "telvo is still installed after its purge"
for f in $files; do
    [ ! -e "$root$f" ] || fail "$f is left after the purge"
done
[ ! -e "$root/usr/share/telvo" ] && [ ! -e "$root/usr/libexec/telvo" ] || fail "the package's directories are left"
# Not kept for being recommended: what the package pulled includes
# ca-certificates (with openssl, libssl3), which the base system's own apt
# recommends, so that a plain autoremove keeps it once it is there; it is
# no part of ours.
in_root apt-get autoremove --purge -y -o APT::AutoRemove::RecommendsImportant=false >>"$tmp/apt-remove.log" 2>&1 ||
    fail "apt-get autoremove failed"
left=$(comm -3 <(echo "$before") <(installed_packages))
# APT never takes away a package of the "important" priority (a pulled
# sensible-utils), whoever brought it.
kept=""
for p in $left; do
    case $(in_root dpkg-query -W -f '${Priority}' "$p" 2>/dev/null) in
    required | important) kept+=" $p" ;;
    *) fail "after the purge and autoremove the root differs from the fresh one: $(echo $left)" ;;
    esac
done
[ -z "$kept" ] || note "kept by APT for their priority:$kept"
note "purged; autoremove took the $(wc -l <<<"$pulled") pulled packages away again"
pass "deb"
