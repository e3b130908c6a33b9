#!/usr/bin/env bash
# Builds the web page (scripts/build-web.sh) and serves it on 127.0.0.1 until
# Ctrl+C, printing the address to open in a browser.
#
#   scripts/run-web.sh [PORT]
#
# Any static web server does as well: the page is build-web/index.html,
# index.js, index.wasm and the data/ folder beside them.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
port=${1:-8640}
"$here/scripts/build-web.sh" "$here/build-web"
command -v python3 >/dev/null || "$here/scripts/install-deps.sh" test
echo "The show is at http://127.0.0.1:$port/ (Ctrl+C stops the server)"
cd "$here/build-web"
exec python3 -m http.server "$port" --bind 127.0.0.1
