#!/usr/bin/env bash
# Builds the show as a web page with Emscripten and leaves it in BUILD_DIR
# (build-web/ by default): index.html, index.js, index.wasm, favicon.svg,
# show.json (the show's title), poster.jpg (a still of the show,
# scripts/make-poster.sh) and the sample data in data/, ready for any
# static web server.
#
#   scripts/build-web.sh [BUILD_DIR]
#
# Installs the tool chain where it is missing. Debian has no WebAssembly
# build of libmpg123, so its source package is fetched
# (scripts/mpg123-source.sh) and built once with Emscripten as a static
# library, kept in BUILD_DIR/deps (or TELVO_WEB_DEPS) for later builds. The
# sample data is made by the host's own generators and the poster by the
# host's telvo-record, both built in BUILD_DIR/host.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-web}
mkdir -p "$build"
build=$(cd "$build" && pwd)
deps=${TELVO_WEB_DEPS:-$build/deps}
jobs=${TELVO_JOBS:-$(nproc)}
. "$here/scripts/lib.sh"

"$here/scripts/install-deps.sh" show record web ||
    die "Emscripten or the host's build tools could not be installed" "see apt-get's messages above; scripts/install-deps.sh show record web installs them"

# Debian's emcc finds its JavaScript helpers (acorn) only through NODE_PATH.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

# --- libmpg123, built once ------------------------------------------------------

. "$here/scripts/mpg123-source.sh"
mpg123_prefix=$deps/mpg123-wasm32
# A 32-bit target without assembly: the generic floating-point decoder.
[ -e "$mpg123_prefix/.built" ] ||
    mpg123_build "$deps" "$mpg123_prefix" WebAssembly web emconfigure --host=i686-pc-linux-gnu \
        --with-cpu=generic_fpu --disable-network --disable-largefile

# --- the page -------------------------------------------------------------------

emcmake cmake -S "$here" -B "$build/wasm" -DCMAKE_BUILD_TYPE=MinSizeRel -DTELVO_TESTS=OFF \
    -DTELVO_MPG123_PREFIX="$mpg123_prefix" >/dev/null
cmake --build "$build/wasm" -j"$jobs" --target telvo
page=$build/wasm/platform/web
cp "$page/index.html" "$page/index.js" "$page/index.wasm" "$build/"
# The desktop entry's icon is the page's too. show.json names the show
# (a site of one's own says its own title there).
cp "$here/packaging/telvo.svg" "$build/favicon.svg"
printf '{"title": "telvo"}\n' >"$build/show.json"

# --- the sample data and the poster, by the host's tools ------------------------------

cmake -S "$here" -B "$build/host" -DCMAKE_BUILD_TYPE=Release -DTELVO_TESTS=OFF \
    -DTELVO_SHOW_DIR="$build/host/show" >/dev/null
cmake --build "$build/host" -j"$jobs" --target sample_data telvo-record
rm -rf "$build/data"
cp -a "$build/host/show/data" "$build/data"
# The poster again only where the data or the recorder changed.
if [ ! -s "$build/poster.jpg" ] || [ "$build/host/telvo-record" -nt "$build/poster.jpg" ] ||
    [ -n "$(find "$build/data" -newer "$build/poster.jpg" -print -quit)" ]; then
    TELVO_RECORD="$build/host/telvo-record" "$here/scripts/make-poster.sh" "$build/data" "$build/poster.jpg" ||
        die "the poster could not be made" "scripts/make-poster.sh says why above"
fi
echo "Built $build/index.html"
