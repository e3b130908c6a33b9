#!/usr/bin/env python3
"""Serves a folder on 127.0.0.1 until Ctrl+C: the web page's site
(scripts/run-web.sh).

    serve-web.py SITE_DIR PORT

Prints the address once the port is its own. A port that is taken ends it
with one line that says so, naming run-web.sh's PORT, and status 1.
"""
import errno
import functools
import http.server
import sys


def main():
    site, port = sys.argv[1], int(sys.argv[2])
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=site)
    handler.func.extensions_map.update({".wasm": "application/wasm", ".json": "application/json",
                                        ".svg": "image/svg+xml"})
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError as e:
        if e.errno == errno.EADDRINUSE:
            print(f"port {port} is in use; run scripts/run-web.sh PORT", file=sys.stderr)
        else:
            print(f"run-web.sh: cannot serve on port {port}: {e.strerror}", file=sys.stderr)
        return 1
    print(f"The show is at http://127.0.0.1:{port}/ (Ctrl+C stops the server)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
