#!/bin/bash
# The install steps, proved where nothing was installed by hand: a fresh
# Debian 12 root (the base root the package test bootstraps, with git,
# ca-certificates and sudo, as a new user who cloned the tree has it). One
# part per call:
#
#   install_guard.sh show       scripts/run-show.sh run there in full: it
#                               installs what it asks for, builds, and runs
#                               the show under Xvfb to its screenshots
#   install_guard.sh commands   scripts/install-deps.sh run there with the
#                               groups the scripts ask for; then every
#                               command the scripts and the tests call must
#                               be found, and each script's own groups must
#                               bring the commands it calls
#
# The scripts' groups and commands are read from the scripts themselves
# (script_calls.py). A part that passed is not run again while the scripts
# it reads, install-deps.sh and the base root stay the same: its pass is
# kept under TELVO_ROOT_CACHE/install-guard, keyed by their hash.
# TELVO_GUARD_FORCE=1 runs it all the same.
#
# Environment: TELVO_SOURCE_DIR (the tree), TELVO_ROOT_CACHE (see
# base_root.sh). Needs root (chroot).
set -u

part=${1:?part}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../harness.sh"
source "$here/base_root.sh"
harness_begin "guard-$part"
harness_logs+=(bootstrap.log root-*.log)

[ "$(id -u)" = 0 ] || skip "chroot needs root"
need debootstrap chroot flock python3 sha256sum git tar
src=${TELVO_SOURCE_DIR:-}
[ -f "$src/scripts/install-deps.sh" ] || fail "TELVO_SOURCE_DIR does not name the source tree"

# --- what the scripts ask for and call ------------------------------------------

python3 "$here/script_calls.py" "$src" >"$tmp/calls.txt" 2>"$tmp/calls.err" ||
    fail "the scripts could not be read: $(cat "$tmp/calls.err")"
# groups ENTRY: the groups ENTRY asks for
groups() { awk -v e="$1" '$1 == "entry" && $2 == e { $1 = $2 = ""; print }' "$tmp/calls.txt" | xargs; }
all_groups=$(awk '$1 == "entry" { for (i = 3; i <= NF; i++) print $i }' "$tmp/calls.txt" | sort -u | xargs)
note "the scripts ask for: $all_groups"

make_base

# What this part's verdict rests on; the base root's making is part of it.
key=$(
    {
        echo "$part"
        case $part in
        show) cat "$src/scripts/run-show.sh" "$src/scripts/screenshot.sh" "$src/tests/harness.sh" ;;
        commands) cat "$tmp/calls.txt" ;;
        esac
        cat "$src/scripts/install-deps.sh" "$here/install_guard.sh" "$here/script_calls.py" "$here/base_root.sh"
        stat -c %Y "$base/.complete" 2>/dev/null
    } | sha256sum | cut -c1-16
)
passes=$cache/install-guard
if [ -f "$passes/$part-$key" ] && [ "${TELVO_GUARD_FORCE:-0}" != 1 ]; then
    note "passed with these scripts on $(date -r "$passes/$part-$key" '+%F %R'); not run again (TELVO_GUARD_FORCE=1 runs it):"
    sed 's/^/  /' "$passes/$part-$key"
    pass "$part (kept)"
    exit 0
fi

# --- the fresh root --------------------------------------------------------------

root=$tmp/root
t0=$SECONDS
copy_base "$root"
# The tree as a clone has it: its tracked files, and new ones not ignored.
mkdir -p "$root/src"
git -C "$src" ls-files -z --cached --others --exclude-standard |
    (cd "$src" && xargs -0 sh -c 'for f; do [ -f "$f" ] && printf "%s\0" "$f"; done' sh) |
    tar -C "$src" --null -T - -cf - | tar -C "$root/src" -xf - || fail "could not copy the tree into the root"
in_root apt-get update -qq >"$tmp/root-setup.log" 2>&1 || fail "apt-get update failed in the root"
in_root apt-get install -y -qq --no-install-recommends git ca-certificates sudo >>"$tmp/root-setup.log" 2>&1 ||
    fail "git, ca-certificates and sudo could not be installed in the root"
note "fresh root with git, ca-certificates and sudo in $((SECONDS - t0)) s"

# in_src COMMAND...: COMMAND in the root's copy of the tree, with /proc
# there where a mount namespace can be had (some tools read it), and
# OMP_NUM_THREADS, which nproc honours, bounding the builds' jobs
in_src() {
    local jobs=${TELVO_GUARD_JOBS:-8}
    if unshare --mount --propagation private true 2>/dev/null; then
        unshare --mount --propagation private -- sh -c 'mount -t proc proc "$1/proc" && shift && exec "$@"' sh \
            "$root" chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            HOME=/root LANG=C.UTF-8 OMP_NUM_THREADS="$jobs" sh -c 'cd /src && exec "$@"' sh "$@"
    else
        in_root OMP_NUM_THREADS="$jobs" sh -c 'cd /src && exec "$@"' sh "$@"
    fi
}

summary=()
said() { note "$*"; summary+=("$*"); }

case $part in
show)
    # --- the README's first command, as it stands -------------------------------------
    before=$(installed_packages | wc -l)
    t0=$SECONDS
    in_src scripts/run-show.sh >"$tmp/root-run-show.log" 2>&1 ||
        fail "scripts/run-show.sh failed in the fresh root after $((SECONDS - t0)) s: $(tail -n 5 "$tmp/root-run-show.log")"
    keep_downloads "$root"
    shots=("$root"/src/build/show/screenshots/show-*.png)
    [ ${#shots[@]} -ge 6 ] && [ -s "${shots[-1]}" ] || fail "scripts/run-show.sh left no screenshots"
    colours=$(convert "${shots[-1]}" -format %k info:) || fail "the last screenshot is no picture"
    [ "$colours" -ge 100 ] || fail "the last screenshot shows $colours colours only: not the show"
    said "scripts/run-show.sh ran in $((SECONDS - t0)) s, installing $(($(installed_packages | wc -l) - before)) packages;" \
        "${#shots[@]} screenshots, the last with $colours colours"
    [ -n "${SHOTS_DIR:-}" ] && mkdir -p "$SHOTS_DIR" && cp "${shots[-1]}" "$SHOTS_DIR/fresh-root-show.png"
    ;;

commands)
    # Each group's packages as apt-get would install them into the fresh
    # root (i386 added first, as the wine group does), for the check that
    # each script's own groups bring what it calls.
    in_root dpkg --add-architecture i386
    in_root apt-get update -qq >>"$tmp/root-setup.log" 2>&1 || fail "apt-get update failed in the root"
    in_root sh -c 'for c; do command -v "$c"; done; true' sh $(awk '$1 == "call" { print $3 }' "$tmp/calls.txt" | sort -u) \
        >"$tmp/base-commands.txt"
    for group in $all_groups; do
        # shellcheck disable=SC2046
        in_root apt-get install -s --no-install-recommends $("$src/scripts/install-deps.sh" --print "$group") \
            2>"$tmp/root-simulate.log" | awk '$1 == "Inst" { print $2 }' | sed 's/:.*//' | sort -u >"$tmp/group-$group.txt"
        [ "${PIPESTATUS[0]}" = 0 ] || fail "apt-get cannot install the group $group: $(tail -n 5 "$tmp/root-simulate.log")"
    done

    # --- scripts/install-deps.sh with every group the scripts ask for ------------------
    before=$(installed_packages | wc -l)
    t0=$SECONDS
    # shellcheck disable=SC2086
    in_src scripts/install-deps.sh $all_groups >"$tmp/root-install.log" 2>&1 ||
        fail "scripts/install-deps.sh $all_groups failed in the fresh root: $(tail -n 5 "$tmp/root-install.log")"
    keep_downloads "$root"
    said "scripts/install-deps.sh $all_groups: $(($(installed_packages | wc -l) - before)) packages in $((SECONDS - t0)) s," \
        "the root $(du -sm --exclude=./var/cache/apt/archives "$root" | cut -f1) MB"

    # --- every command found, and brought by its script's own groups -----------------
    # "command path owner" for every command called, as the root has it
    awk '$1 == "call" { print $3 }' "$tmp/calls.txt" | sort -u >"$root/tmp/commands"
    in_root bash -c '
        while read -r c; do
            p=$(command -v "$c") || { echo "$c - -"; continue; }
            o=""
            for f in "$p" "$(readlink -f "$p")" "${p#/usr}"; do
                o=$(dpkg -S "$f" 2>/dev/null | grep -v "^diversion by" | head -n1 | cut -d: -f1 | cut -d, -f1)
                [ -n "$o" ] && break
            done
            echo "$c $p ${o:--}"
        done </tmp/commands' >"$tmp/found.txt"
    checked=0
    while read -r _ entry command where; do
        read -r _ path owner <<<"$(awk -v c="$command" '$1 == c' "$tmp/found.txt")"
        checked=$((checked + 1))
        if [ "${path:--}" = - ]; then
            complain "$command (called at $where) is not found after scripts/install-deps.sh $(groups "$entry"), the groups $entry asks for"
            continue
        fi
        # In the fresh root before any group, or brought by the script's own
        grep -qxF "$path" "$tmp/base-commands.txt" && continue
        own=0
        for group in $(groups "$entry"); do
            grep -qx "$owner" "$tmp/group-$group.txt" && own=1
        done
        [ $own = 1 ] && continue
        others=$(grep -lx "$owner" "$tmp"/group-*.txt | sed 's|.*/group-||; s|\.txt$||' | xargs)
        complain "$command (called at $where, from the package $owner) is not brought by the groups $entry asks for ($(groups "$entry"))${others:+; the group(s) $others bring it}"
    done < <(awk '$1 == "call"' "$tmp/calls.txt")
    said "$checked commands of $(awk '$1 == "entry"' "$tmp/calls.txt" | wc -l) scripts checked: $(awk '$1 == "call" { print $3 }' "$tmp/calls.txt" | sort -u | wc -l) distinct"
    ;;

*)
    fail "unknown part $part"
    ;;
esac

[ "$harness_failed" = 0 ] || pass "$part"
mkdir -p "$passes"
printf '%s\n' "${summary[@]}" >"$passes/$part-$key"
pass "$part"
