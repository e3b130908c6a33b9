#!/usr/bin/env bash
# Installs what the web page's tests need: Chromium and npm (Debian's), and
# puppeteer-core, which drives it through the DevTools protocol, from npm
# at the version pinned in tests/web/package-lock.json, into DIR
# (build-web/test-node by default).
#
#   scripts/install-web-test-deps.sh [DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$here/build-web/test-node}

"$here/scripts/install-deps.sh" web-test
command -v npm >/dev/null || { echo "install-web-test-deps.sh: npm is not installed" >&2; exit 1; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
if ! cmp -s "$here/tests/web/package-lock.json" "$dir/package-lock.json" || [ ! -d "$dir/node_modules/puppeteer-core" ]; then
    cp "$here/tests/web/package.json" "$here/tests/web/package-lock.json" "$dir/"
    # No install scripts: puppeteer-core downloads nothing; the browsers
    # are Debian's.
    (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi
echo "puppeteer-core and lighthouse installed in $dir/node_modules"
