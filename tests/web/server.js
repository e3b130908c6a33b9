// A static web server on loopback for the page's tests: serves the built page
// from one folder and its data from another (so a test can give the page a
// data set of its own), optionally with a permissions policy that refuses
// full screen, as a page embedded without the right to it is refused.
//
//   node server.js PAGE_DIR DATA_DIR [--no-fullscreen]
//
// Prints the address it listens on, then serves until it is stopped.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const [pageDir, dataDir, ...flags] = process.argv.slice(2);
const noFullscreen = flags.includes('--no-fullscreen');
const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.json': 'application/json',
  '.svg': 'image/svg+xml', '.jpg': 'image/jpeg',
};

// Only plain names inside the two folders are served.
function resolve(urlPath) {
  const parts = decodeURIComponent(urlPath.split('?')[0]).split('/').filter(Boolean);
  if (parts.some((p) => p === '..' || p.startsWith('.'))) return null;
  if (parts.length === 0) return path.join(pageDir, 'index.html');
  if (parts[0] === 'data') return parts.length === 2 ? path.join(dataDir, parts[1]) : null;
  return parts.length === 1 ? path.join(pageDir, parts[0]) : null;
}

const server = http.createServer((req, res) => {
  const file = resolve(req.url);
  const headers = {'Cache-Control': 'no-store'};
  if (noFullscreen) headers['Permissions-Policy'] = 'fullscreen=()';
  fs.stat(file || '', (err, st) => {
    if (!file || err || !st.isFile()) {
      res.writeHead(404, headers);
      res.end('not found');
      return;
    }
    headers['Content-Type'] = types[path.extname(file)] || 'application/octet-stream';
    headers['Content-Length'] = st.size;
    res.writeHead(200, headers);
    fs.createReadStream(file).pipe(res);
  });
});
server.listen(0, '127.0.0.1', () => {
  console.log(`http://127.0.0.1:${server.address().port}/`);
});
