#!/usr/bin/env bash
# Cross-builds telvo as a 32-bit Windows GUI program (PE32, i686) with the
# mingw-w64 tool chain, against the real Windows headers and libraries, and
# leaves it as BUILD_DIR/telvo.exe (build-windows/telvo.exe by default).
#
#   scripts/build-windows.sh [BUILD_DIR]
#
# Installs the tool chain where it is missing. Debian has no mingw build of
# libmpg123, so its source package is fetched (scripts/mpg123-source.sh) and
# cross-built once as a static library, kept in BUILD_DIR/deps (or
# TELVO_WINDOWS_DEPS) for later builds.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-windows}
mkdir -p "$build"
build=$(cd "$build" && pwd)
deps=${TELVO_WINDOWS_DEPS:-$build/deps}
jobs=$(nproc)
host=i686-w64-mingw32
. "$here/scripts/lib.sh"

"$here/scripts/install-deps.sh" windows ||
    die "the mingw-w64 tool chain could not be installed" "see apt-get's messages above; scripts/install-deps.sh windows installs it"

# --- libmpg123, cross-built once ----------------------------------------------

. "$here/scripts/mpg123-source.sh"
mpg123_prefix=$deps/mpg123-$host
[ -e "$mpg123_prefix/.built" ] ||
    mpg123_build "$deps" "$mpg123_prefix" "$host" windows "" --host=$host \
        CC=$host-gcc-posix AR=$host-ar RANLIB=$host-ranlib

# --- the program ------------------------------------------------------------

cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DTELVO_MPG123_PREFIX="$mpg123_prefix" >/dev/null ||
    die "configuring the Windows build in $build failed (CMake said why above)" \
        "a build folder configured for another platform cannot be reused: remove $build, or name another one"
cmake --build "$build" -j"$jobs" || die "building telvo.exe failed (the compiler said why above)"
echo "Built $build/telvo.exe"
