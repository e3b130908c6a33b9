#!/usr/bin/env bash
# The README's two commands where nothing was installed by hand: a fresh
# minimal Debian 12 (debootstrap's minbase, with git, ca-certificates and
# sudo added, as a new user who cloned the tree has it), a clone of this
# tree's HEAD in root's home there, then scripts/run-show.sh and
# scripts/test.sh run in it as the README says. Prints what each took: the
# time, the packages it installed, their download and their installed size,
# and the test command's verdict with the tests it skipped.
#
#   scripts/test-in-fresh-root.sh [--jobs N] [--corpora DIR] [--only run-show] [--keep]
#
#   --jobs N        the commands see N processors (nproc), and so build and
#                   test with N jobs; all of the machine's by default
#   --corpora DIR   DIR's bmpsuite/ and mp3-conformance/ beside the clone
#                   (../shared), and .ci/run in place of scripts/test.sh, as
#                   CI runs it
#   --only run-show the first command only
#   --keep          keep the root afterwards (its path is printed)
#
# Logs go to TELVO_FRESH_ROOT_LOGS (default /var/tmp/telvo-fresh-root), one
# per command. Needs root (debootstrap, chroot, namespaces). The root runs
# in a mount and PID namespace of its own, with /proc, /sys, /dev/pts and
# /dev/shm of its own and its top a mount point, so that the desktop runs'
# own namespaces work in it; it shares the machine's network. Of the
# machine it shares only its certificate authorities of its own (those in
# /usr/local/share/ca-certificates, for a network whose proxy signs with
# one), and the package test's base root and downloaded packages
# (TELVO_ROOT_CACHE), for the tests that make roots of their own.
# The first run on a machine bootstraps that base root (about a minute).
# The whole of it takes about 30 minutes on a quiet machine and 8 GB of disk in /tmp.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

jobs="" corpora="" only="" keep=0
while [ $# -gt 0 ]; do
    case $1 in
    --jobs) jobs=${2:?--jobs N}; shift 2 ;;
    --corpora) corpora=$(cd "${2:?--corpora DIR}" && pwd); shift 2 ;;
    --only) only=${2:?--only run-show}; shift 2 ;;
    --keep) keep=1; shift ;;
    --inside) shift; break ;;
    *) echo "test-in-fresh-root.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

# --- inside the namespaces: the root's own file systems, then the commands ----

if [ "${1:-}" != "" ] && [ "${TELVO_FRESH_ROOT_INSIDE:-}" = 1 ]; then
    root=$1 cache=$2
    shift 2
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mkdir -p "$root/dev/shm" "$root/dev/pts"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
    mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
    mkdir -p "$root/var/cache/telvo-tests/bookworm-minbase" "$root/var/cache/telvo-tests/bookworm-archives"
    mount --bind "$cache/bookworm-minbase" "$root/var/cache/telvo-tests/bookworm-minbase"
    mount -o remount,bind,ro "$root/var/cache/telvo-tests/bookworm-minbase"
    mount --bind "$cache/bookworm-archives" "$root/var/cache/telvo-tests/bookworm-archives"
    exec chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LANG=C.UTF-8 USER=root LOGNAME=root SHELL=/bin/bash ${OMP_NUM_THREADS:+OMP_NUM_THREADS=$OMP_NUM_THREADS} \
        bash -c 'cd /root/telvo && exec "$@"' sh "$@"
fi

# --- outside: the root, then each command in it ------------------------------

[ "$(id -u)" = 0 ] || { echo "test-in-fresh-root.sh: needs root (debootstrap, chroot, namespaces)" >&2; exit 1; }
for tool in debootstrap chroot unshare git flock; do
    command -v "$tool" >/dev/null || { echo "test-in-fresh-root.sh: $tool is needed (scripts/install-deps.sh test desktops)" >&2; exit 1; }
done
unshare --mount --pid --fork true 2>/dev/null ||
    { echo "test-in-fresh-root.sh: no mount and PID namespace can be made here: unshare --mount --pid fails" >&2; exit 1; }

source "$here/tests/harness.sh"
source "$here/tests/package/base_root.sh"
harness_begin fresh-root
logs=${TELVO_FRESH_ROOT_LOGS:-/var/tmp/telvo-fresh-root}
mkdir -p "$logs"
skip() { echo "test-in-fresh-root.sh: $*" >&2; exit 1; }
[ $keep = 1 ] && KEEP_TMP=1

make_base
root=$tmp/root
t0=$SECONDS
cp -a "$base" "$root" || fail "could not copy the base root"
rm -f "$root/.complete"
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root apt-get update -qq >"$logs/setup.log" 2>&1 || fail "apt-get update failed in the root"
in_root apt-get install -y -qq --no-install-recommends git ca-certificates sudo >>"$logs/setup.log" 2>&1 ||
    fail "git, ca-certificates and sudo could not be installed in the root"
# The machine's own certificate authorities, as its network may need them
# (a proxy that signs with one of its own): the root reaches the network as
# the machine does.
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
    in_root update-ca-certificates >>"$logs/setup.log" 2>&1 || fail "update-ca-certificates failed in the root"
fi
rm -f "$root"/var/cache/apt/archives/*.deb
git clone -q "$here" "$root/root/telvo" || fail "could not clone $here into the root"
commit=$(git -C "$root/root/telvo" log -1 --format='%h %s' | cut -c1-72)
if [ -n "$corpora" ]; then
    mkdir -p "$root/root/shared"
    for corpus in bmpsuite mp3-conformance; do
        [ -d "$corpora/$corpus" ] || fail "no $corpus in $corpora"
        cp -a "$corpora/$corpus" "$root/root/shared/"
    done
fi
echo "A fresh Debian 12 root with git, ca-certificates and sudo, made in $((SECONDS - t0)) s: $root"
echo "The clone: $commit"
echo "Logs: $logs"

installed_size() { in_root dpkg-query -W -f '${Installed-Size}\n' | awk '{ s += $1 } END { printf "%d", s / 1024 }'; }
downloaded() { find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -printf '%s\n' | awk '{ s += $1 } END { printf "%d", s / 1048576 }'; }

# step NAME COMMAND...: COMMAND in the clone, in the root's namespaces
failed=0
step() {
    local name=$1 before_pkgs before_size before_dl t status=0
    shift
    before_pkgs=$(installed_packages | wc -l) before_size=$(installed_size) before_dl=$(downloaded)
    t=$SECONDS
    echo "--- $name: $*"
    env TELVO_FRESH_ROOT_INSIDE=1 ${jobs:+OMP_NUM_THREADS=$jobs} unshare --mount --pid --fork \
        --propagation private -- "$here/scripts/test-in-fresh-root.sh" --inside "$root" "$cache" "$@" \
        >"$logs/$name.log" 2>&1 || status=$?
    echo "$name: status $status after $(((SECONDS - t) / 60)) min $(((SECONDS - t) % 60)) s;" \
        "$(($(installed_packages | wc -l) - before_pkgs)) packages installed, $(($(downloaded) - before_dl)) MB" \
        "downloaded, $(($(installed_size) - before_size)) MB installed; the root now $(du -sm "$root" | cut -f1) MB"
    grep -E '^(Skipped in|  [^ ]+: )|tests passed|tests failed out of|The following tests FAILED|^[[:space:]]+[0-9]+ - ' \
        "$logs/$name.log" || true
    [ $status = 0 ] || { failed=1; echo "$name failed: the last lines of $logs/$name.log:"; tail -n 15 "$logs/$name.log"; }
    return 0
}

step run-show scripts/run-show.sh
if [ "$only" != run-show ] && [ $failed = 0 ]; then
    if [ -n "$corpora" ]; then
        step test .ci/run
    else
        step test scripts/test.sh
    fi
fi
[ $failed = 0 ] || exit 1
echo "Both commands passed in the fresh root."
