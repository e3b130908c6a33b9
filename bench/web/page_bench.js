// The web page's figures, in headless Chromium through the DevTools protocol:
// load to first frame, frame times and long frames, and the resident memory
// of the browser's processes. Prints one JSON object.
//
//   node page_bench.js URL SECONDS RUNS
//
// Environment: CHROMIUM, WEB_NODE_MODULES (as for the tests).
'use strict';
const fs = require('fs');
const path = require('path');
const puppeteer = require(path.join(process.env.WEB_NODE_MODULES, 'puppeteer-core'));

const [url, seconds, runs] = [process.argv[2], Number(process.argv[3] || 60), Number(process.argv[4] || 5)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function launch() {
  return puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
    defaultViewport: null, protocolTimeout: 600000,
    args: ['--no-sandbox', '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--window-size=640,480',
           '--screen-info={640x480}', '--no-first-run', '--disable-background-timer-throttling']});
}

// Resident set sizes (KiB) of the browser's processes by kind.
function residentByKind(rootPid) {
  const kids = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!kids.has(ppid)) kids.set(ppid, []);
      kids.get(ppid).push(Number(d));
    } catch (e) { /* gone */ }
  }
  const out = {};
  const walk = (pid) => {
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const kind = (cmd.match(/--type=([a-z-]+)/) || [null, 'browser'])[1];
      const rss = Number((fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/) || [0, 0])[1]);
      out[kind] = (out[kind] || 0) + rss;
      out[kind + ' largest'] = Math.max(out[kind + ' largest'] || 0, rss);
      out[kind + ' count'] = (out[kind + ' count'] || 0) + 1;
    } catch (e) { /* gone */ }
    for (const k of kids.get(pid) || []) walk(k);
  };
  walk(rootPid);
  return out;
}

async function startShow(browser) {
  const page = (await browser.pages())[0];
  await page.goto(url);
  await page.waitForFunction(() => window.telvo && window.telvo.state === 'ready', {timeout: 60000, polling: 10});
  await page.click('#start');
  await page.waitForFunction(() => telvo.page && telvo.page.drawnFrames > 0, {timeout: 60000, polling: 5});
  return page;
}

(async () => {
  const result = {loads: [], frames: null, resident: null};
  for (let i = 0; i < runs; i++) {
    const browser = await launch();
    const page = await startShow(browser);
    result.loads.push(await page.evaluate(() => ({
      ready: telvo.readyAt, start: telvo.startedAt, firstFrame: telvo.page.firstSwapMs,
    })));
    if (i === runs - 1) {
      await sleep(seconds * 1000);
      result.frames = await page.evaluate(() => telvo.page.frames);
      result.resident = residentByKind(browser.process().pid);
    }
    await browser.close();
  }
  console.log(JSON.stringify(result));
})();
