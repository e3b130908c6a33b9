# Sourced by the scripts that build libmpg123 for a target Debian has no
# build of it for (build-windows.sh, build-web.sh): its source package is
# fetched with apt-get source, through a private APT configuration (the
# machine's own sources, state and cache are left alone), unpacked with
# its patches applied, and built as a static library alone (no programs,
# no output modules).
#
#   mpg123_build DEPS_DIR PREFIX TARGET INSTALL_GROUP WRAPPER [CONFIGURE_ARG...]
#       fetches the source into DEPS_DIR and builds the library into PREFIX,
#       the configure script run through WRAPPER ("" for none) and given
#       the arguments that choose the target. TARGET names it in messages,
#       INSTALL_GROUP is the scripts/install-deps.sh group of its tool
#       chain. PREFIX/.built marks a finished build. Uses $jobs make jobs.
#

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# The same upstream version as the Linux build's decoder where that is
# installed, so that every program decodes alike.
mpg123_version=$(dpkg-query -W -f='${Version}' libmpg123-dev 2>/dev/null || true)

# Writes deb-src entries for the suites the machine installs from.
mpg123_write_source_entries() {
    local out=$1 f
    : >"$out/deb-src.sources"
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        sed -e 's/^Types:.*/Types: deb-src/' "$f" >>"$out/deb-src.sources"
        echo >>"$out/deb-src.sources"
    done
    : >"$out/deb-src.list"
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -e "$f" ] || continue
        sed -n -e 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$out/deb-src.list"
    done
}

# What to do when the source package cannot be had from the archive.
mpg123_no_source_help() {
    echo "Debian has no build of libmpg123 for $1, so the first build fetches its source package from the archive the machine's APT sources name (apt-get source): check the network and /etc/apt/sources.list*, then run the script again. Once built, the library is kept in $2 for later builds."
}

mpg123_fetch_source() {
    local deps=$1 help=$2
    local apt=$deps/apt
    rm -rf "$apt" "$deps/src"
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$deps/src"
    mpg123_write_source_entries "$apt/sources.list.d"
    grep -qs . "$apt/sources.list.d/deb-src.sources" "$apt/sources.list.d/deb-src.list" ||
        die "the machine's APT sources name no archive to fetch the mpg123 source package from" "$help"
    local opts=(
        -o Dir::Etc::SourceList=/dev/null
        -o Dir::Etc::SourceParts="$apt/sources.list.d"
        -o Dir::State="$apt"
        -o Dir::State::Lists="$apt/lists"
        -o Dir::Cache="$apt/cache"
        -o Debug::NoLocking=1
        -o APT::Sandbox::User="$(id -un)"
    )
    echo "Fetching the mpg123 source package"
    # apt-get update reports an archive it cannot reach with a warning
    # only, and succeeds: the index it did not get tells.
    local log=$deps/apt-update.log
    apt-get "${opts[@]}" -qq update >"$log" 2>&1 || true
    if ! apt-get "${opts[@]}" -qq source --print-uris mpg123 >/dev/null 2>&1; then
        sed 's/^/  /' "$log" >&2
        die "the archive's source index could not be read, so the mpg123 source package cannot be fetched (apt-get update said the above)" "$help"
    fi
    # The installed version when the archive still has it, else the newest.
    # APT checks every file it fetches against the signed index. Mirrors
    # that do not carry the upstream tarball's detached signature make the
    # fetch report a failure although the parts needed are all there, so
    # the unpacking below decides.
    local want=mpg123
    if [ -n "$mpg123_version" ] &&
        apt-get "${opts[@]}" -qq source --print-uris "mpg123=$mpg123_version" >/dev/null 2>&1; then
        want="mpg123=$mpg123_version"
    fi
    (cd "$deps/src" && apt-get "${opts[@]}" -qq source --download-only "$want" >"$deps/apt-source.log" 2>&1) || true
    mpg123_unpack_source "$deps" "$help"
}

# Unpacks the fetched source package by its .dsc: the upstream tarball, the
# packaging, and its patches applied in order (as dpkg-source would, which
# refuses to work without the signature file).
mpg123_unpack_source() {
    local deps=$1 help=$2 dir=$1/src dsc orig debian name
    local found=("$dir"/mpg123_*.dsc)
    dsc=${found[0]}
    if [ ! -e "$dsc" ]; then
        sed 's/^/  /' "$deps/apt-source.log" >&2
        die "the mpg123 source package could not be fetched (apt-get source said the above)" "$help"
    fi
    orig=$(sed -n 's/^ [0-9a-f]\{64\} [0-9]* \(mpg123_.*\.orig\.tar\.[a-z0-9]*\)$/\1/p' "$dsc" | head -n1)
    debian=$(sed -n 's/^ [0-9a-f]\{64\} [0-9]* \(mpg123_.*\.debian\.tar\.[a-z0-9]*\)$/\1/p' "$dsc" | head -n1)
    for name in "$orig" "$debian"; do
        [ -n "$name" ] && [ -e "$dir/$name" ] ||
            die "${name:-a part named in ${dsc##*/}} is missing from the fetched mpg123 source package" "$help"
        grep -q "^ $(sha256sum "$dir/$name" | cut -d' ' -f1) [0-9]* $name\$" "$dsc" ||
            die "$name of the fetched mpg123 source package does not match its checksum in ${dsc##*/}" \
                "the download was damaged or tampered with; run the script again to fetch it afresh"
    done
    local src=$dir/mpg123
    mkdir -p "$src"
    tar -xf "$dir/$orig" -C "$src" --strip-components=1 && tar -xf "$dir/$debian" -C "$src" ||
        die "the fetched mpg123 source package could not be unpacked" "run the script again to fetch it afresh"
    if [ -e "$src/debian/patches/series" ]; then
        local patch
        while read -r patch _; do
            case $patch in '' | '#'*) continue ;; esac
            patch -d "$src" -p1 -s <"$src/debian/patches/$patch" ||
                die "Debian's patch $patch does not apply to the mpg123 source" "remove $deps and run the script again; if it fails again, the source package does not fit this script"
        done <"$src/debian/patches/series"
    fi
}

mpg123_build() {
    local deps=$1 prefix=$2 target=$3 group=$4 wrapper=$5
    shift 5
    mpg123_fetch_source "$deps" "$(mpg123_no_source_help "$target" "$deps")"
    local src=$deps/src/mpg123 build=$deps/mpg123-build
    echo "Building libmpg123 $(sed -n 's/^Version: //p' "$deps"/src/mpg123_*.dsc) for $target"
    rm -rf "$prefix" "$build"
    mkdir -p "$build"
    (cd "$build" &&
        $wrapper "$src/configure" --prefix="$prefix" \
            --enable-static --disable-shared --disable-modules --with-audio=dummy \
            --disable-components --enable-libmpg123 "$@" >configure.log 2>&1 ||
            { tail -n 30 configure.log >&2; die "configuring libmpg123 for $target failed (the log's end is above)" \
                "the whole log is $build/configure.log; scripts/install-deps.sh $group installs the tool chain"; }
        make -j"${jobs:-1}" >make.log 2>&1 ||
            { tail -n 30 make.log >&2; die "building libmpg123 for $target failed (the log's end is above)" \
                "the whole log is $build/make.log"; }
        make install >>make.log 2>&1 ||
            die "installing libmpg123 into $prefix failed" "the log is $build/make.log") || exit 1
    rm -rf "$deps/src" "$build" "$deps/apt" "$deps"/apt-*.log
    touch "$prefix/.built"
}
