#!/usr/bin/env bash
# Makes the packages a user installs, in OUT_DIR (build-package by default):
#
#   telvo_<version>_<arch>.deb    the programs, the sample set, a desktop
#                                 entry and manual pages, for Debian 12
#   telvo-<version>-win32.zip     telvo.exe, data\ and README.txt
#
#   scripts/package.sh [OUT_DIR]
#
# Builds a release tree of its own (OUT_DIR/linux), the Windows program
# (scripts/build-windows.sh, into build-windows or TELVO_WINDOWS_BUILD) and
# the web page (scripts/build-web.sh, into build-web or TELVO_WEB_BUILD):
# the .deb carries both for telvo-make to publish with.
# TELVO_PACKAGES=deb or =zip makes only the one.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/build-package}
mkdir -p "$out"
out=$(cd "$out" && pwd)
linux=$out/linux
windows=${TELVO_WINDOWS_BUILD:-$here/build-windows}
web=${TELVO_WEB_BUILD:-$here/build-web}
want=${TELVO_PACKAGES:-deb zip}
jobs=$(nproc)

. "$here/scripts/lib.sh"

# dpkg-shlibdeps (dpkg-dev) works out the package's dependencies.
"$here/scripts/install-deps.sh" show record make package

# What telvo-make publishes with, built first: the Windows program (the zip
# carries it too) and the web page.
"$here/scripts/build-windows.sh" "$windows"
publishing=()
if [[ " $want " == *" deb "* ]]; then
    "$here/scripts/build-web.sh" "$web"
    publishing=(-DTELVO_INSTALL_PUBLISHING=ON -DTELVO_WEB_PAGE_DIR="$web" -DTELVO_WINDOWS_PROGRAM_DIR="$windows")
fi

# The release tree: the programs, the sample set and the install rules. It
# is installed under /usr by the package, and says so in its manual pages.
cmake -S "$here" -B "$linux" -DCMAKE_BUILD_TYPE=Release -DTELVO_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
    "${publishing[@]}" >/dev/null ||
    die "configuring the release tree $linux failed"
cmake --build "$linux" -j"$jobs" || die "building the release tree $linux failed"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux/CMakeCache.txt")
[ -n "$version" ] || die "no project version in $linux/CMakeCache.txt"

if [[ " $want " == *" deb "* ]]; then
    rm -f "$linux"/telvo_*.deb
    (cd "$linux" && cpack -G DEB >"$linux/cpack-deb.log" 2>&1) ||
        { tail -n 30 "$linux/cpack-deb.log" >&2; die "cpack could not make the Debian package (log: $linux/cpack-deb.log)"; }
    deb=$(find "$linux" -maxdepth 1 -name "telvo_${version}_*.deb" | head -n1)
    [ -n "$deb" ] || die "cpack made no telvo_${version}_*.deb in $linux"
    mv "$deb" "$out/"
    echo "Made $out/${deb##*/}"
fi

if [[ " $want " == *" zip "* ]]; then
    # The zip carries the sample set the release tree wrote.
    cmake -S "$here" -B "$windows" -DTELVO_SAMPLE_DATA="$linux/show/data" >/dev/null ||
        die "configuring the Windows tree $windows for the zip failed"
    rm -f "$windows"/telvo-*-win32.zip
    (cd "$windows" && cpack -G ZIP >"$windows/cpack-zip.log" 2>&1) ||
        { tail -n 30 "$windows/cpack-zip.log" >&2; die "cpack could not make the Windows zip (log: $windows/cpack-zip.log)"; }
    zip=$windows/telvo-$version-win32.zip
    [ -e "$zip" ] || die "cpack made no ${zip##*/} in $windows"
    mv "$zip" "$out/"
    echo "Made $out/${zip##*/}"
fi
