#!/usr/bin/env bash
# Builds the web page (scripts/build-web.sh) and serves it on 127.0.0.1 until
# Ctrl+C, printing the address to open in a browser.
#
#   scripts/run-web.sh [PORT]
#
# PORT is 8640 unless given. A port that is taken ends the script with one
# line that says so and status 1. Any static web server does as well: the
# site is build-web/ (index.html, index.js, index.wasm, favicon.svg,
# show.json, poster.jpg and the data/ folder beside them).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
port=${1:-8640}
case $port in
'' | *[!0-9]*) echo "run-web.sh: PORT must be a number, not $port" >&2; exit 2 ;;
esac
"$here/scripts/build-web.sh" "$here/build-web"
command -v python3 >/dev/null || "$here/scripts/install-deps.sh" test
exec python3 "$here/scripts/serve-web.py" "$here/build-web" "$port"
