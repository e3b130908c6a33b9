#!/usr/bin/env bash
# Cross-builds telvo as a 32-bit Windows GUI program (PE32, i686) with the
# mingw-w64 tool chain, against the real Windows headers and libraries, and
# leaves it as BUILD_DIR/telvo.exe (build-windows/telvo.exe by default).
#
#   scripts/build-windows.sh [BUILD_DIR]
#
# Installs the tool chain where it is missing. Debian has no mingw build of
# libmpg123, so its source package is fetched with apt-get source (through a
# private APT configuration: the machine's own sources, state and cache are
# left alone) and cross-built once as a static library, kept in
# BUILD_DIR/deps (or TELVO_WINDOWS_DEPS) for later builds.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-windows}
mkdir -p "$build"
build=$(cd "$build" && pwd)
deps=${TELVO_WINDOWS_DEPS:-$build/deps}
jobs=$(nproc)
host=i686-w64-mingw32

# die WHAT-FAILED WHAT-TO-DO
die() {
    echo "build-windows.sh: $1" >&2
    [ -z "${2:-}" ] || echo "build-windows.sh: $2" >&2
    exit 1
}

"$here/scripts/install-deps.sh" windows ||
    die "the mingw-w64 tool chain could not be installed" "see apt-get's messages above; scripts/install-deps.sh windows installs it"

# --- libmpg123, cross-built once ----------------------------------------------

# The same upstream version as the Linux build's decoder where that is
# installed, so that both programs decode alike.
mpg123_version=$(dpkg-query -W -f='${Version}' libmpg123-dev 2>/dev/null || true)
mpg123_prefix=$deps/mpg123-$host
mpg123_stamp=$mpg123_prefix/.built

# Writes deb-src entries for the suites the machine installs from.
write_source_entries() {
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
no_source_help="libmpg123 has no mingw build in Debian, so the first build fetches its source package from the archive the machine's APT sources name (apt-get source): check the network and /etc/apt/sources.list*, then run the script again. Once built, the library is kept in $deps for later builds."

fetch_mpg123_source() {
    local apt=$deps/apt
    rm -rf "$apt" "$deps/src"
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$deps/src"
    write_source_entries "$apt/sources.list.d"
    grep -qs . "$apt/sources.list.d/deb-src.sources" "$apt/sources.list.d/deb-src.list" ||
        die "the machine's APT sources name no archive to fetch the mpg123 source package from" "$no_source_help"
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
        die "the archive's source index could not be read, so the mpg123 source package cannot be fetched (apt-get update said the above)" "$no_source_help"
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
    unpack_source "$deps/src"
}

# Unpacks the fetched source package by its .dsc: the upstream tarball, the
# packaging, and its patches applied in order (as dpkg-source would, which
# refuses to work without the signature file).
unpack_source() {
    local dir=$1 dsc orig debian name
    local found=("$dir"/mpg123_*.dsc)
    dsc=${found[0]}
    if [ ! -e "$dsc" ]; then
        sed 's/^/  /' "$deps/apt-source.log" >&2
        die "the mpg123 source package could not be fetched (apt-get source said the above)" "$no_source_help"
    fi
    orig=$(sed -n 's/^ [0-9a-f]\{64\} [0-9]* \(mpg123_.*\.orig\.tar\.[a-z0-9]*\)$/\1/p' "$dsc" | head -n1)
    debian=$(sed -n 's/^ [0-9a-f]\{64\} [0-9]* \(mpg123_.*\.debian\.tar\.[a-z0-9]*\)$/\1/p' "$dsc" | head -n1)
    for name in "$orig" "$debian"; do
        [ -n "$name" ] && [ -e "$dir/$name" ] ||
            die "${name:-a part named in ${dsc##*/}} is missing from the fetched mpg123 source package" "$no_source_help"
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

build_mpg123() {
    fetch_mpg123_source
    local src=$deps/src/mpg123
    echo "Cross-building libmpg123 $(sed -n 's/^Version: //p' "$deps"/src/mpg123_*.dsc)"
    rm -rf "$mpg123_prefix" "$deps/mpg123-build"
    mkdir -p "$deps/mpg123-build"
    (cd "$deps/mpg123-build" &&
        "$src/configure" --host=$host --prefix="$mpg123_prefix" \
            CC=$host-gcc-posix AR=$host-ar RANLIB=$host-ranlib \
            --enable-static --disable-shared --disable-modules --with-audio=dummy \
            --disable-components --enable-libmpg123 >configure.log 2>&1 ||
            { tail -n 30 configure.log >&2; die "configuring libmpg123 for $host failed (the log's end is above)" \
                "the whole log is $deps/mpg123-build/configure.log; scripts/install-deps.sh windows installs the tool chain"; }
        make -j"$jobs" >make.log 2>&1 ||
            { tail -n 30 make.log >&2; die "building libmpg123 for $host failed (the log's end is above)" \
                "the whole log is $deps/mpg123-build/make.log"; }
        make install >>make.log 2>&1 ||
            die "installing libmpg123 into $mpg123_prefix failed" "the log is $deps/mpg123-build/make.log") || exit 1
    rm -rf "$deps/src" "$deps/mpg123-build" "$deps/apt" "$deps"/apt-*.log
    touch "$mpg123_stamp"
}

[ -e "$mpg123_stamp" ] || build_mpg123

# --- the program ------------------------------------------------------------

cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTELVO_MPG123_PREFIX="$mpg123_prefix" >/dev/null ||
    die "configuring the Windows build in $build failed (CMake said why above)" \
        "a build folder configured for another platform cannot be reused: remove $build, or name another one"
cmake --build "$build" -j"$jobs" || die "building telvo.exe failed (the compiler said why above)"
echo "Built $build/telvo.exe"
