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
cd "$here/build-web"
# The address is printed once the port is ours.
exec python3 - "$port" <<'PY'
import errno
import functools
import http.server
import sys

port = int(sys.argv[1])
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=".")
handler.func.extensions_map.update({".wasm": "application/wasm", ".json": "application/json",
                                    ".svg": "image/svg+xml"})
try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
except OSError as e:
    if e.errno == errno.EADDRINUSE:
        print(f"port {port} is in use; run scripts/run-web.sh PORT", file=sys.stderr)
    else:
        print(f"run-web.sh: cannot serve on port {port}: {e.strerror}", file=sys.stderr)
    sys.exit(1)
print(f"The show is at http://127.0.0.1:{port}/ (Ctrl+C stops the server)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PY
