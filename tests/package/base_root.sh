# shellcheck shell=bash
# The minimal Debian 12 root that the runs in a fresh system copy, sourced
# after tests/harness.sh (its note, skip and fail, and $tmp):
#
#   make_base            the base root, bootstrapped once per machine
#   copy_base ROOT       a fresh root: a copy of the base, with the packages
#                        earlier runs downloaded in its APT cache
#   keep_downloads ROOT  keeps what apt-get downloaded in ROOT for later runs
#   in_root COMMAND...   COMMAND in $root, with a plain environment
#
# TELVO_ROOT_CACHE (default /var/cache/telvo-tests) is where the base root
# and the downloaded packages are kept between runs. Needs root
# (debootstrap, chroot). The archive is the one the machine's own APT
# sources name.

cache=${TELVO_ROOT_CACHE:-/var/cache/telvo-tests}
base=$cache/bookworm-minbase
archives=$cache/bookworm-archives
suite=bookworm

# The Debian suites the machine installs from (bookworm and its updates and
# security suites), as "URI SUITE" lines, read from APT's own view of its
# sources.
debian_sources() {
    apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Origin: Debian' 2>/dev/null |
        awk -v s="$suite" '$3 == "main" && ($2 == s || index($2, s "-") == 1) { print $1, $2 }' | sort -u
}

# in_root COMMAND...: COMMAND in the root, with a plain environment of its own
in_root() {
    chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}

installed_packages() { in_root dpkg-query -W -f '${Package}\n' | sort; }

# make_base: the base root, bootstrapped once per machine. Made beside its
# final place and renamed, under a lock, so that a run that is stopped or a
# second run at the same time never sees half a root.
make_base() {
    mkdir -p "$cache" "$archives"
    exec 9>"$cache/lock"
    flock 9
    if [ ! -e "$base/.complete" ]; then
        local sources mirror new=$base.new
        sources=$(debian_sources)
        mirror=$(awk -v s="$suite" '$2 == s { print $1; exit }' <<<"$sources")
        [ -n "$mirror" ] || skip "the machine's APT sources name no Debian $suite archive"
        note "bootstrapping a Debian $suite base root into $base (once per machine)"
        rm -rf "$new"
        local t0=$SECONDS
        debootstrap --variant=minbase "$suite" "$new" "$mirror" >"$tmp/bootstrap.log" 2>&1 ||
            fail "debootstrap could not make a $suite root from the machine's archive"
        # The suites the machine has, as a fresh install names them.
        awk '{ print "deb " $1 " " $2 " main" }' <<<"$sources" >"$new/etc/apt/sources.list"
        cp /etc/resolv.conf "$new/etc/resolv.conf"
        # Unpacking without a sync after every file: the root is thrown away
        # after the run.
        echo force-unsafe-io >"$new/etc/dpkg/dpkg.cfg.d/unsafe-io"
        root=$new
        in_root apt-get update -qq >>"$tmp/bootstrap.log" 2>&1 || fail "apt-get update failed in the new root"
        in_root apt-get clean
        touch "$new/.complete"
        rm -rf "$base"
        mv "$new" "$base"
        note "bootstrapped in $((SECONDS - t0)) s, $(du -sm "$base" | cut -f1) MB"
    fi
    exec 9>&-
}

# copy_base ROOT: the base root copied to ROOT. The downloaded packages are
# linked rather than copied where they are on the same file system.
copy_base() {
    local root=$1
    cp -a "$base" "$root" || fail "could not copy the base root"
    rm -f "$root/.complete"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    # Packages downloaded by earlier runs, so that they are not fetched again.
    find "$archives" -maxdepth 1 -name '*.deb' -exec cp -l -t "$root/var/cache/apt/archives/" {} + 2>/dev/null ||
        find "$archives" -maxdepth 1 -name '*.deb' -exec cp -n -t "$root/var/cache/apt/archives/" {} +
}

# keep_downloads ROOT: the packages apt-get downloaded in ROOT, kept
keep_downloads() {
    cp -n -l "$1"/var/cache/apt/archives/*.deb "$archives/" 2>/dev/null ||
        cp -n "$1"/var/cache/apt/archives/*.deb "$archives/" 2>/dev/null
    return 0
}
