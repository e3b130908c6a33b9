// The web page's figures, in headless Chromium through the DevTools protocol:
// load to first frame, frame times and long frames, the CPU time of the
// renderer and GPU processes from the click on, and the resident memory of
// the browser's processes. Prints one JSON object.
//
//   node page_bench.js URL SECONDS RUNS
//
// Environment: CHROMIUM, WEB_NODE_MODULES (as for the tests), CHROMIUM_GL
// (swiftshader, Chromium's own software WebGL, the default; or system:
// ANGLE over the system's OpenGL ES, Mesa's llvmpipe here, the renderer the
// native program draws with).
'use strict';
const fs = require('fs');
const path = require('path');
const puppeteer = require(path.join(process.env.WEB_NODE_MODULES, 'puppeteer-core'));

const [url, seconds, runs] = [process.argv[2], Number(process.argv[3] || 60), Number(process.argv[4] || 5)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function launch() {
  const gl = process.env.CHROMIUM_GL === 'system' ? ['--use-gl=angle', '--use-angle=gl-egl', '--ignore-gpu-blocklist'] :
    ['--enable-unsafe-swiftshader', '--use-angle=swiftshader'];
  const asRoot = process.getuid && process.getuid() === 0;
  return puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
    defaultViewport: null, protocolTimeout: 600000,
    args: [...(asRoot ? ['--no-sandbox'] : []), ...gl, '--window-size=640,480',
           '--screen-info={640x480}', '--no-first-run', '--disable-background-timer-throttling']});
}

// CPU time (clock ticks, user and system) of the browser's processes of
// the given kinds.
function cpuTicks(rootPid, kinds) {
  let ticks = 0;
  const walk = (pid) => {
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const kind = (cmd.match(/--type=([a-z-]+)/) || [null, 'browser'])[1];
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (kinds.includes(kind)) ticks += Number(fields[11]) + Number(fields[12]);
    } catch (e) { /* gone */ }
    for (const k of children(pid)) walk(k);
  };
  walk(rootPid);
  return ticks;
}

function children(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
  } catch (e) {
    return [];
  }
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

async function startShow(browser, before) {
  const page = (await browser.pages())[0];
  await page.goto(url);
  await page.waitForFunction(() => window.telvo && window.telvo.state === 'ready', {timeout: 60000, polling: 10});
  if (before) before();
  await page.click('#start');
  await page.waitForFunction(() => telvo.page && telvo.page.drawnFrames > 0, {timeout: 60000, polling: 5});
  return page;
}

(async () => {
  const result = {loads: [], frames: null, resident: null, cpu: null};
  const kinds = ['renderer', 'gpu-process'];
  for (let i = 0; i < runs; i++) {
    const browser = await launch();
    let ticks0 = 0, renderer0 = 0;
    const page = await startShow(browser, () => {
      ticks0 = cpuTicks(browser.process().pid, kinds);
      renderer0 = cpuTicks(browser.process().pid, ['renderer']);
    });
    result.loads.push(await page.evaluate(() => ({
      ready: telvo.readyAt, start: telvo.startedAt, firstFrame: telvo.page.firstSwapMs,
    })));
    if (i === runs - 1) {
      await sleep(seconds * 1000);
      result.frames = await page.evaluate(() => telvo.page.frames);
      result.cpu = {ticks: cpuTicks(browser.process().pid, kinds) - ticks0,
        renderer: cpuTicks(browser.process().pid, ['renderer']) - renderer0,
        drawn: result.frames.filter((f) => f[1]).length};
      result.resident = residentByKind(browser.process().pid);
    }
    await browser.close();
  }
  console.log(JSON.stringify(result));
})();
