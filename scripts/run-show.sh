#!/usr/bin/env bash
# Builds telvo, writes the sample pictures and soundtrack, and starts the show
# in that directory. Without a display it runs the show under Xvfb and leaves
# screenshots in build/show/screenshots instead.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TELVO_BUILD_DIR:-$here/build}

groups=(show)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  groups+=(headless)
fi
"$here/scripts/install-deps.sh" "${groups[@]}"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELVO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target telvo sample_data

cd "$build/show"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/telvo"
fi

echo "No display: running the show under Xvfb and taking screenshots."
"$here/scripts/screenshot.sh" "$build" "$build/show/screenshots"
echo "Screenshots are in $build/show/screenshots"
