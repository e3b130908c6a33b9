#!/bin/bash
# scripts/serve-web.py, run-web.sh's server: on a free port it prints the
# address only once the port is its own and serves the site there; on a
# port that is taken it says so in one line, naming run-web.sh's PORT, and
# ends with status 1, no address printed, no traceback.
set -u
source "$(dirname "$0")/../harness.sh"
harness_begin web-serve
harness_logs+=(serve.out serve.err)
need python3
serve=$(cd "$(dirname "$0")/../.." && pwd)/scripts/serve-web.py
mkdir -p "$tmp/site"
echo '<!doctype html><title>t</title>' >"$tmp/site/index.html"
echo '{"title": "t"}' >"$tmp/site/show.json"

# free_port: a port on 127.0.0.1 nobody listens on just now
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# A free port: the address, then the site.
port=$(free_port)
python3 "$serve" "$tmp/site" "$port" >"$tmp/serve.out" 2>"$tmp/serve.err" &
server=$!
track "$server"
for _ in $(seq 100); do
    grep -q 'http://' "$tmp/serve.out" && break
    sleep 0.1
done
[ "$(cat "$tmp/serve.out")" = "The show is at http://127.0.0.1:$port/ (Ctrl+C stops the server)" ] ||
    fail "the server said $(cat "$tmp/serve.out")"
python3 - "$port" <<'PY' || fail "the site is not served with its types"
import sys, urllib.request
base = f"http://127.0.0.1:{sys.argv[1]}/"
assert b"<title>t</title>" in urllib.request.urlopen(base).read()
assert urllib.request.urlopen(base + "show.json").headers["Content-Type"] == "application/json"
PY

# The same port again, taken by the first: one line and status 1.
python3 "$serve" "$tmp/site" "$port" >"$tmp/taken.out" 2>"$tmp/taken.err"
status=$?
[ "$status" = 1 ] || fail "a taken port ended it with status $status, not 1"
[ ! -s "$tmp/taken.out" ] || fail "it printed an address for a port it did not get: $(cat "$tmp/taken.out")"
[ "$(cat "$tmp/taken.err")" = "port $port is in use; run scripts/run-web.sh PORT" ] ||
    fail "a taken port made it say: $(cat "$tmp/taken.err")"
note "a taken port: $(cat "$tmp/taken.err")"
pass serve
