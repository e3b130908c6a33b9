// Drives the web page in Chromium (through the DevTools protocol) or
// Firefox (through WebDriver BiDi), with puppeteer-core, as a user would:
// real clicks and keys, screenshots of
// what the page shows, and the values the page exposes (window.telvo: its
// state, exit status, frame log and captured sound). One scenario a call;
// web_run.sh sets up the server and the data and checks the files left in
// OUT_DIR.
//
//   node page_run.js SCENARIO URL OUT_DIR
//
// Environment: BROWSER (chromium, the default, or firefox), CHROMIUM and
// FIREFOX (the browsers), CHROMIUM_GL (swiftshader, the default: Chromium's
// own software WebGL; or system: WebGL through ANGLE over the system's
// OpenGL ES, as Chromium draws on a Linux desktop, here Mesa's software
// renderer, the recorder's), WEBGL_VERSIONS (the versions the frames are compared under,
// "2,1" by default), WEB_NODE_MODULES (where puppeteer-core is installed).
// Firefox runs in a window on DISPLAY (headless Firefox has no WebGL),
// its sound to PULSE_SERVER; it takes full screen only for a click it had
// from the X server, so its clicks and keys are the X server's (xdotool). Prints "- " notes and "FAILED: " lines; exit
// status 0 when every check held, 1 otherwise.
'use strict';
const path = require('path');
const fs = require('fs');
const puppeteer = require(path.join(process.env.WEB_NODE_MODULES, 'puppeteer-core'));

const [scenario, url, outDir] = process.argv.slice(2);
let failed = false;
const note = (s) => console.log(`- ${s}`);
const complain = (s) => { console.log(`FAILED: ${s}`); failed = true; };
const check = (ok, s) => { if (!ok) complain(s); return ok; };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The first hold comes after 626 drawn frames; a frame well inside the
// first flight is the known mid-flight frame.
const FIRST_HOLD_FRAME = 626;
const MID_FLIGHT_FRAME = 300;

const {execFileSync} = require('child_process');
const browserKind = process.env.BROWSER || 'chromium';
const systemGL = browserKind === 'chromium' && process.env.CHROMIUM_GL === 'system';
const nativeInput = browserKind === 'firefox';

// Firefox kept to the test's own server: every address but loopback goes
// to a proxy port that refuses it, and what would reach out on its own
// (telemetry, remote settings, updates, safe browsing, captive portal and
// connectivity checks, DNS over HTTPS) is off. Full screen comes and goes
// without its transition or its notice, which would be in the pictures.
const firefoxPrefs = {
  'network.proxy.type': 1,
  'network.proxy.http': '127.0.0.1', 'network.proxy.http_port': 9,
  'network.proxy.ssl': '127.0.0.1', 'network.proxy.ssl_port': 9,
  'network.proxy.no_proxies_on': '127.0.0.1', 'network.proxy.allow_hijacking_localhost': false,
  'network.trr.mode': 5, 'network.dns.disablePrefetch': true, 'network.prefetch-next': false,
  'network.captive-portal-service.enabled': false, 'network.connectivity-service.enabled': false,
  'toolkit.telemetry.enabled': false, 'toolkit.telemetry.unified': false, 'toolkit.telemetry.archive.enabled': false,
  'datareporting.healthreport.uploadEnabled': false, 'datareporting.policy.dataSubmissionEnabled': false,
  'app.normandy.enabled': false, 'app.update.auto': false, 'app.update.enabled': false,
  'services.settings.server': 'http://127.0.0.1:9/', 'extensions.update.enabled': false,
  'browser.safebrowsing.malware.enabled': false, 'browser.safebrowsing.phishing.enabled': false,
  'browser.safebrowsing.downloads.enabled': false, 'browser.safebrowsing.blockedURIs.enabled': false,
  'media.gmp-manager.updateEnabled': false, 'dom.push.connection.enabled': false,
  'browser.newtabpage.enabled': false, 'browser.startup.page': 0,
  'full-screen-api.warning.timeout': 0, 'full-screen-api.transition-duration.enter': '0 0',
  'full-screen-api.transition-duration.leave': '0 0',
};

// opts: window (its size, "W,H"; Chromium also makes it the screen's),
// noWebGL (a browser with WebGL turned off), noFullscreen (full screen
// refused: Chromium has it from the server's permissions policy, which
// Firefox does not read; Firefox has it turned off).
async function launch(opts = {}) {
  const [width, height] = (opts.window || '640,480').split(',');
  if (browserKind === 'firefox') {
    return puppeteer.launch({browser: 'firefox', executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
      headless: false, defaultViewport: null, args: [`--width=${width}`, `--height=${height}`],
      extraPrefsFirefox: {...firefoxPrefs, ...(opts.noWebGL ? {'webgl.disabled': true} : {}),
        ...(opts.noFullscreen ? {'full-screen-api.enabled': false} : {})},
      protocolTimeout: 600000});
  }
  // Chromium will not start as root without --no-sandbox; nobody else
  // needs it.
  const asRoot = process.getuid && process.getuid() === 0;
  const args = [
    ...(asRoot ? ['--no-sandbox'] : []),
    ...(systemGL ? ['--use-gl=angle', '--use-angle=gl-egl', '--ignore-gpu-blocklist'] :
      ['--enable-unsafe-swiftshader', '--use-angle=swiftshader']),
    `--window-size=${width},${height}`, `--screen-info={${width}x${height}}`,
    '--no-first-run', '--no-default-browser-check', '--disable-background-timer-throttling',
    ...(opts.noWebGL ? ['--disable-3d-apis'] : []),
  ];
  return puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true, defaultViewport: null, args, protocolTimeout: 600000});
}

// Input as the X server gives it, for Firefox: xdotool's pointer and keys.
function xdotool(...args) { execFileSync('xdotool', args.map(String)); }
const xKeys = {Escape: 'Escape', Enter: 'Return', Tab: 'Tab', Space: 'space'};

async function clickOn(page, selector) {
  if (!nativeInput) return page.click(selector);
  const at = await page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return {x: Math.round(window.mozInnerScreenX + r.left + r.width / 2),
      y: Math.round(window.mozInnerScreenY + r.top + r.height / 2)};
  });
  xdotool('mousemove', at.x, at.y, 'click', 1);
}

// A key pressed and held for holdMs.
async function pressKey(page, key, holdMs = 0) {
  if (nativeInput) {
    xdotool('keydown', xKeys[key]);
    await sleep(holdMs);
    xdotool('keyup', xKeys[key]);
    return;
  }
  if (!holdMs) return page.keyboard.press(key);
  await page.keyboard.down(key);
  await sleep(holdMs);
  await page.keyboard.up(key);
}

// What the console and the network said that a person would call a fault:
// warnings, errors and answers of 400 and up (a request that failed on the
// way is on the console too). Checked at the end of every scenario, less
// what the scenario expects (a file it left out).
const problems = [];

async function openPage(browser, before, fresh = false) {
  const page = (!fresh && (await browser.pages())[0]) || await browser.newPage();
  page.on('pageerror', (e) => complain(`the page threw: ${e.message}`));
  page.on('console', (m) => {
    if (process.env.WEB_CONSOLE) console.log(`console ${m.type()}:`, m.text());
    if (['warn', 'warning', 'error', 'assert'].includes(m.type())) problems.push(`console ${m.type()}: ${m.text()}`);
  });
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`HTTP ${r.status()} for ${r.url()}`); });
  if (before) await page.evaluateOnNewDocument(before);
  await page.goto(url);
  await page.waitForFunction(() => window.telvo && window.telvo.state !== 'loading', {timeout: 30000});
  return page;
}

const stateOf = (page) => page.evaluate(() => ({
  state: telvo.state, exitStatus: telvo.exitStatus, failure: telvo.failure, endReason: telvo.endReason,
  drawn: telvo.page ? telvo.page.drawnFrames : 0, swaps: telvo.page ? telvo.page.frames.length : 0,
  fullscreen: !!document.fullscreenElement,
  box: document.getElementById('box').hidden ? null : {
    caption: document.getElementById('box-caption').textContent,
    text: document.getElementById('box-text').textContent,
    icon: document.getElementById('box-icon').textContent,
    buttons: Array.from(document.querySelectorAll('#box-buttons button')).map((b) => b.textContent),
    focused: document.activeElement ? document.activeElement.textContent : '',
  },
  end: document.getElementById('end').hidden ? null : document.getElementById('end-text').textContent,
  endNote: document.getElementById('end-note').hidden ? '' : document.getElementById('end-note').textContent,
  endStatus: document.getElementById('end').getAttribute('data-exit-status'),
  boxNote: document.getElementById('box-note').hidden ? '' : document.getElementById('box-note').textContent,
}));

async function waitFor(page, what, test, ms) {
  const until = Date.now() + ms;
  let s;
  while (Date.now() < until) {
    s = await stateOf(page);
    if (test(s)) return s;
    await sleep(100);
  }
  complain(`${what}: not within ${ms / 1000} s (${JSON.stringify(s)})`);
  return null;
}

// Esc as a person presses it: held for a tenth of a second (a key's down
// and up in one go can both reach the program before it looks at its keys
// between two frames, and a key released before then is no key at all).
async function pressEsc(page) { await pressKey(page, 'Escape', 120); }

// Starts the show as a user does: a click on the start button.
async function start(page) {
  check((await stateOf(page)).state === 'ready', 'the page offers to start the show');
  await clickOn(page, '#start');
}

async function expectBox(page, caption, text, buttons, ms = 20000) {
  const s = await waitFor(page, `the box "${caption}"`, (x) => x.box, ms);
  if (!s) return null;
  check(s.box.caption === caption, `box caption "${s.box.caption}", not "${caption}"`);
  check(s.box.text === text, `box text ${JSON.stringify(s.box.text)}, not ${JSON.stringify(text)}`);
  check(JSON.stringify(s.box.buttons) === JSON.stringify(buttons), `box buttons ${s.box.buttons}, not ${buttons}`);
  check(s.box.focused === buttons[0], `the focus is on "${s.box.focused}", not the default button`);
  return s.box;
}

// Esc ends the loop with the wParam of the last message taken: the key-down
// itself (27) or a poll timer tick (1) taken after it.
const ESC = [27, 1];

// The end screen: its words for how the show ended ('ended', 'stopped', or
// the text of the box that ended it), the exit status beside them for
// scripts, and the offer to play again.
const ENDED = 'The show has ended.';
const STOPPED = 'The show was stopped.';

async function expectEnd(page, status, words, ms = 20000) {
  const s = await waitFor(page, 'the end of the show', (x) => x.state === 'ended', ms);
  if (!s) return null;
  const wanted = [].concat(status);
  check(wanted.includes(s.exitStatus), `exit status ${s.exitStatus} (${s.failure || ''}), not ${wanted.join(' or ')}`);
  check(s.end === words, `the page says ${JSON.stringify(s.end)}, not ${JSON.stringify(words)}`);
  const reason = words === ENDED ? 'ended' : words === STOPPED ? 'stopped' : 'box';
  check(s.endReason === reason, `the end's reason is ${s.endReason}, not ${reason}`);
  check(s.endStatus === String(s.exitStatus), `data-exit-status is ${s.endStatus}, not ${s.exitStatus}`);
  check(await page.$eval('#again', (b) => b.offsetParent !== null), 'the page offers to play again');
  return s;
}

// The frame log's holds: stretches of swaps with nothing drawn, in seconds.
async function holds(page) {
  return page.evaluate(() => {
    const f = telvo.page.frames, out = [];
    let from = -1;
    for (let i = 0; i <= f.length; i++) {
      const undrawn = i < f.length && !f[i][1];
      if (undrawn && from < 0) from = i;
      if (!undrawn && from >= 0) {
        const ms = (i < f.length ? f[i][0] : f[f.length - 1][0]) - f[from - 1 >= 0 ? from - 1 : 0][0];
        if (ms > 1000) out.push(ms / 1000);
        from = -1;
      }
    }
    return out;
  });
}

// Presented frames in each whole second of the swaps from..to of the frame
// log; a second in which a busy machine stalled the browser has fewer, and
// none may have more than the pace allows.
async function framesPerSecond(page, from, to) {
  return page.evaluate((a, b) => {
    const f = telvo.page.frames, counts = [];
    for (let i = a, second = f[a][0] + 1000; second <= f[b][0]; second += 1000) {
      let n = 0;
      for (; i <= b && f[i][0] < second; i++) n++;
      counts.push(n);
    }
    return counts;
  }, from, to);
}

// The faults a scenario makes itself: a file it leaves out is a failed
// request, which the browser also writes on its console.
const expectedProblems = {
  no_soundtrack: [/fast_intro\.mp3/, /status of 404/],
};

const scenarios = {
  // Full screen on start; a mid-flight frame reached through the frame
  // counter and the first hold's frame, as screenshots (mid-webglN.png,
  // hold-webglN.png); then Esc as a key. Under each WebGL version in turn,
  // the page told to take no higher one.
  async frames() {
    const browser = await launch();
    const versions = (process.env.WEBGL_VERSIONS || '2,1').split(',').map(Number);
    let previous = null;
    for (const version of versions) {
      const page = await openPage(browser, `window.telvo = {hooks: {holdAt: ${MID_FLIGHT_FRAME}, webgl: ${version}}};`,
        previous !== null);
      if (previous) await previous.close();
      previous = page;
      await start(page);
      await waitFor(page, `drawn frame ${MID_FLIGHT_FRAME}`, (s) => s.drawn >= MID_FLIGHT_FRAME, 60000);
      const s = await stateOf(page);
      check(s.fullscreen, 'the show runs in full screen');
      check(s.drawn === MID_FLIGHT_FRAME, `the page held frame ${s.drawn}, not ${MID_FLIGHT_FRAME}`);
      const made = await page.evaluate(() => telvo.page.webglVersion);
      check(made === version, `the page drew with WebGL ${made}, not ${version}`);
      await sleep(300);
      await page.screenshot({path: path.join(outDir, `mid-webgl${version}.png`)});
      await page.evaluate(() => { telvo.hooks.holdAt = null; });
      await waitFor(page, 'the first hold', (x) => x.drawn >= FIRST_HOLD_FRAME, 60000);
      await sleep(1500);
      const h = await stateOf(page);
      check(h.drawn === FIRST_HOLD_FRAME, `the first hold is at drawn frame ${h.drawn}, not ${FIRST_HOLD_FRAME}`);
      await page.screenshot({path: path.join(outDir, `hold-webgl${version}.png`)});
      await pressEsc(page);
      await expectEnd(page, ESC, STOPPED);
    }
    await browser.close();
  },

  // The browser leaves full screen (as it does on the user's Esc, before
  // the page sees a key): the show ends as on Esc.
  async leave_fullscreen() {
    const browser = await launch();
    const page = await openPage(browser);
    await start(page);
    await waitFor(page, 'full screen and frames', (s) => s.fullscreen && s.drawn > 30, 30000);
    const session = await page.createCDPSession();
    const {windowId} = await session.send('Browser.getWindowForTarget');
    await session.send('Browser.setWindowBounds', {windowId, bounds: {windowState: 'normal'}});
    await expectEnd(page, ESC, STOPPED);
    await browser.close();
  },

  // Full screen refused (the page may not have it): the question, Yes with
  // Enter, and the show in the page at 640 x 480, scaled to the window with
  // its aspect kept; Esc ends it.
  async refused_yes() {
    const browser = await launch({window: '1280,720', noFullscreen: true});
    const page = await openPage(browser);
    await start(page);
    const box = await expectBox(page, 'Vadu GL',
      'The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?', ['Yes', 'No']);
    if (box) check(box.icon !== '', 'the question has the exclamation icon');
    await pressKey(page, 'Enter');
    await waitFor(page, 'frames in the page', (s) => s.drawn > 60 && !s.box, 30000);
    const s = await stateOf(page);
    check(!s.fullscreen, 'the show is not in full screen');
    const c = await page.$eval('#canvas', (e) => {
      const r = e.getBoundingClientRect();
      return {w: e.width, h: e.height, x: r.left, y: r.top, cw: r.width, ch: r.height, vw: innerWidth, vh: innerHeight};
    });
    note(`canvas ${c.w}x${c.h} shown at ${c.cw}x${c.ch}+${c.x}+${c.y} in ${c.vw}x${c.vh}`);
    check(c.w === 640 && c.h === 480, `the canvas draws ${c.w}x${c.h}, not 640x480`);
    check(Math.abs(c.ch - c.vh) < 1 && Math.abs(c.cw - c.vh * 4 / 3) < 1, 'the picture fills the height at 4:3');
    check(Math.abs(c.x - (c.vw - c.cw) / 2) < 1, 'the picture is centred');
    await page.screenshot({path: path.join(outDir, 'windowed.png')});
    await pressEsc(page);
    await expectEnd(page, ESC, STOPPED);
    await browser.close();
  },

  // Full screen refused and No: the stop box, then the end, nothing drawn.
  async refused_no() {
    const browser = await launch({noFullscreen: true});
    const page = await openPage(browser);
    await start(page);
    await expectBox(page, 'Vadu GL',
      'The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?', ['Yes', 'No']);
    await pressKey(page, 'Tab');
    await pressKey(page, 'Space');
    const box = await expectBox(page, 'ERROR', 'Program Will Now Close.', ['OK']);
    if (box) check(box.icon !== '', 'the box has the stop icon');
    await pressKey(page, 'Enter');
    await expectEnd(page, 0, 'Program Will Now Close.');
    check((await stateOf(page)).drawn === 0, 'nothing was drawn');
    await browser.close();
  },

  // No soundtrack: the kit's box over the show's window, then the end.
  async no_soundtrack() {
    const browser = await launch();
    const page = await openPage(browser);
    await start(page);
    const box = await expectBox(page, 'SkySOUND v0.61.000', 'File ./data/fast_intro.mp3 not found.', ['OK']);
    if (box) check(box.icon === '', 'the kit\'s box has no icon');
    check((await stateOf(page)).fullscreen, 'the box shows over the show in full screen');
    await page.screenshot({path: path.join(outDir, 'no-soundtrack.png')});
    // Esc answers it, at once, though a browser may take that Esc to
    // leave full screen.
    await pressEsc(page);
    await expectEnd(page, 0, 'File ./data/fast_intro.mp3 not found.');
    await browser.close();
  },

  // Broken pictures: one "Error" box each, answered with Enter, and the
  // show goes on with the others.
  async broken_pictures() {
    const browser = await launch();
    const page = await openPage(browser);
    await start(page);
    await expectBox(page, 'Error', 'Failed to open DIB file ./data/03.bitmap.\n', ['OK']);
    await pressKey(page, 'Enter');
    await expectBox(page, 'Error', 'Unknown DIB file format.', ['OK']);
    await pressKey(page, 'Enter');
    await waitFor(page, 'the show going on', (s) => s.drawn > 120 && !s.box, 30000);
    check((await stateOf(page)).state === 'running', 'the show runs');
    await pressEsc(page);
    await expectEnd(page, ESC, STOPPED);
    await browser.close();
  },

  // A browser without WebGL: the rendering context cannot be made.
  async no_webgl() {
    const browser = await launch({noWebGL: true});
    const page = await openPage(browser);
    await start(page);
    const box = await expectBox(page, 'ERROR', 'Can\'t Create A GL Rendering Context.', ['OK']);
    if (box) check(box.icon !== '', 'the box has the exclamation icon');
    const s = await stateOf(page);
    check(!s.fullscreen, 'full screen is given back before the box');
    check(/WebGL turned off or unavailable/.test(s.boxNote), `the page says why under the box: ${JSON.stringify(s.boxNote)}`);
    await page.screenshot({path: path.join(outDir, 'no-webgl.png')});
    await pressKey(page, 'Enter');
    const end = await expectEnd(page, 0, 'Can\'t Create A GL Rendering Context.');
    if (end) check(end.endNote === s.boxNote, 'the end screen says why, as under the box');
    await page.screenshot({path: path.join(outDir, 'no-webgl-end.png')});
    await browser.close();
  },

  // No audio device: a browser whose audio contexts cannot be made (as
  // where no output device is there).
  async no_audio() {
    const browser = await launch();
    const page = await openPage(browser, `
      window.AudioContext = function() { throw new DOMException('no audio output device', 'NotSupportedError'); };
      window.webkitAudioContext = undefined;`);
    await start(page);
    await expectBox(page, 'SkySOUND v0.61.000', 'Error getting audio device capabilities', ['OK']);
    await pressKey(page, 'Enter');
    await expectEnd(page, 0, 'Error getting audio device capabilities');
    await browser.close();
  },

  // The show's window refuses the screen saver when it is first shown, and
  // the page keeps the screen on (a wake lock) from then until the window
  // goes: asked for once, given back once. The browser's wake lock is
  // stood in for, as headless Chromium grants none.
  async screen_held() {
    const browser = await launch();
    const page = await openPage(browser, `
      window.wakeLocks = {requests: 0, released: 0};
      Object.defineProperty(navigator, 'wakeLock', {configurable: true, value: {
        request: function(type) {
          if (type === 'screen') wakeLocks.requests++;
          const sentinel = new EventTarget();
          sentinel.release = function() { wakeLocks.released++; return Promise.resolve(); };
          return Promise.resolve(sentinel);
        },
      }});`);
    const locks = () => page.evaluate(() => ({...wakeLocks, held: !!(telvo.page && telvo.page.screenHeld)}));
    let l = await locks();
    check(l.requests === 0, 'no wake lock before the show starts');
    await start(page);
    await waitFor(page, 'frames', (s) => s.drawn > 60, 30000);
    l = await locks();
    note(`while the show runs: ${JSON.stringify(l)}`);
    check(l.held && l.requests === 1, `the screen is held with one wake lock asked for, not ${l.requests}`);
    check(l.released === 0, 'and kept while the show runs');
    await pressEsc(page);
    await expectEnd(page, ESC, STOPPED);
    l = await locks();
    note(`after the show: ${JSON.stringify(l)}`);
    check(!l.held && l.requests === 1 && l.released === 1, 'the wake lock is given back once, when the window goes');
    await browser.close();
  },

  // The sound as the worklet played it, written to OUT_DIR/played.raw (16-bit
  // as written) for web_run.sh to hold against the decode: the tune plays
  // out, then Esc.
  async sound() {
    const browser = await launch();
    const page = await openPage(browser, 'window.telvo = {hooks: {captureSound: true}};');
    await start(page);
    const seconds = Number(process.env.TUNE_SECONDS || 8);
    await waitFor(page, 'frames', (s) => s.drawn > 10, 30000);
    await sleep((seconds + 2) * 1000);
    await pressEsc(page);
    await expectEnd(page, ESC, STOPPED);
    const chunks = await page.evaluate(() => telvo.audio.captured.length);
    const out = fs.openSync(path.join(outDir, 'played.raw'), 'w');
    for (let i = 0; i < chunks; i += 500) {
      const b64 = await page.evaluate((a, b) => {
        let s = '';
        for (const c of telvo.audio.captured.slice(a, b)) {
          const bytes = new Uint8Array(c.buffer);
          for (let j = 0; j < bytes.length; j += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(j, j + 0x8000));
        }
        return btoa(s);
      }, i, i + 500);
      fs.writeSync(out, Buffer.from(b64, 'base64'));
    }
    fs.closeSync(out);
    note(`captured ${chunks} render quanta`);
    await browser.close();
  },

  // The pace: 60 presented frames a second, on a display that refreshes at
  // 60 Hz and on a 144 Hz one. Headless Chromium's animation frames come
  // at 60 Hz whatever its flags say, so the 144 Hz display is the page's
  // requestAnimationFrame answered on a 144 Hz clock of its own.
  async pace() {
    const fast = `
      (function() {
        const period = 1000 / 144, start = performance.now();
        let waiting = [];
        window.requestAnimationFrame = function(callback) {
          if (waiting.push(callback) === 1) {
            const now = performance.now();
            const next = start + Math.ceil((now - start + 0.1) / period) * period;
            setTimeout(function() {
              const run = waiting;
              waiting = [];
              const t = performance.now();
              run.forEach(function(f) { f(t); });
            }, next - now);
          }
          return waiting.length;
        };
      })();`;
    for (const [display, before] of [['60 Hz', null], ['144 Hz', fast]]) {
      const browser = await launch();
      const page = await openPage(browser, before);
      await start(page);
      // Over the first hold, where a swap draws nothing and only the pace
      // decides how often it comes.
      await waitFor(page, 'the first hold', (s) => s.drawn >= FIRST_HOLD_FRAME, 90000);
      const at = (await stateOf(page)).swaps;
      await sleep(5500);
      const to = (await stateOf(page)).swaps - 1;
      const counts = await framesPerSecond(page, at, to);
      const median = counts.slice().sort((x, y) => x - y)[counts.length >> 1];
      note(`${display}: presented frames in each second of the first hold: ${counts.join(' ')}`);
      check(Math.abs(median - 60) <= 1, `${display}: ${median} presented frames a second, not 60 ± 1`);
      check(Math.max(...counts) <= 61, `${display}: up to ${Math.max(...counts)} presented frames in a second`);
      await browser.close();
    }
  },

  // The page as it loads over a slow network (2 MB/s, as a phone's): the
  // show's own title (show.json) in the prompt and as the document title,
  // the poster behind it, the progress bar counting the data's bytes up to
  // the whole, then the start prompt; the shared link's tags one each.
  async slow_network() {
    const browser = await launch();
    const page = (await browser.pages())[0];
    page.on('pageerror', (e) => complain(`the page threw: ${e.message}`));
    page.on('console', (m) => {
      if (['warn', 'warning', 'error'].includes(m.type())) problems.push(`console ${m.type()}: ${m.text()}`);
    });
    const session = await page.createCDPSession();
    await session.send('Network.enable');
    await session.send('Network.emulateNetworkConditions',
      {offline: false, latency: 40, downloadThroughput: 2e6, uploadThroughput: 1e6});
    await page.goto(url, {waitUntil: 'domcontentloaded'});
    const seen = [];
    for (let i = 0; i < 100; i++) {
      const p = await page.evaluate(() => ({
        state: telvo.state, text: document.getElementById('progress-text').textContent,
        value: document.getElementById('progress').value, max: document.getElementById('progress').max,
        shown: !document.getElementById('loading').hidden,
      }));
      if (p.state !== 'loading') break;
      if (p.shown) seen.push(p);
      await sleep(100);
    }
    const withTotal = seen.filter((p) => / of 6\.9 MB$/.test(p.text));
    note(`progress seen ${seen.length} times: ${withTotal.map((p) => p.text.replace(/^\D*/, '')).filter((t, i, a) => a.indexOf(t) === i).slice(0, 6).join(', ')}`);
    check(withTotal.length >= 3, 'the progress bar says the bytes loaded of the whole while the data loads');
    const values = withTotal.map((p) => p.value);
    check(values.some((v, i) => i > 0 && v > values[i - 1]), 'the progress bar moves');
    check(withTotal.every((p) => p.max > 6.8e6 && p.max < 7e6), 'the progress bar counts to the data\'s size');
    await page.screenshot({path: path.join(outDir, 'loading.png')});
    await page.waitForFunction(() => telvo.state === 'ready', {timeout: 60000});
    const title = process.env.SHOW_TITLE;
    const prompt = await page.evaluate(() => ({
      title: document.title, heading: document.querySelector('#prompt h1').textContent,
      poster: getComputedStyle(document.getElementById('poster')).backgroundImage,
      focused: document.activeElement && document.activeElement.id,
    }));
    check(prompt.title === title, `the document's title is ${JSON.stringify(prompt.title)}, not ${JSON.stringify(title)}`);
    check(prompt.heading === title, `the prompt says ${JSON.stringify(prompt.heading)}, not the show's title`);
    check(/poster\.jpg/.test(prompt.poster), `the poster is behind the prompt (${prompt.poster})`);
    check(prompt.focused === 'start', 'the start button has the focus');
    await page.screenshot({path: path.join(outDir, 'prompt.png')});
    const html = await page.evaluate(() => fetch(location.href).then((r) => r.text()));
    for (const tag of [/<title>[^<\n]*<\/title>/g, /<meta property="og:title" content="[^"\n]*">/g,
      /<meta property="og:description" content="[^"\n]*">/g]) {
      check((html.match(tag) || []).length === 1, `index.html has one ${tag.source}, each on one line`);
    }
    await browser.close();
  },

  // A tab in the background: a hidden page is a minimised window, nothing
  // is drawn and the sound goes on; back in front, the show goes on drawing,
  // and Esc ends it.
  async background() {
    const browser = await launch();
    const page = await openPage(browser);
    await start(page);
    await waitFor(page, 'frames', (s) => s.drawn > 60, 30000);
    const other = await browser.newPage();
    await other.bringToFront();
    await sleep(500);
    const sound = () => {
      const out = Object.values(telvo.audio.outputs)[0];
      return out ? {state: out.ctx.state, time: out.ctx.currentTime} : {state: 'none', time: 0};
    };
    const a = await page.evaluate((f) => ({hidden: document.hidden, drawn: telvo.page.drawnFrames,
      sound: eval(f)()}), `(${sound})`);
    await sleep(2000);
    const b = await page.evaluate((f) => ({drawn: telvo.page.drawnFrames, sound: eval(f)()}), `(${sound})`);
    note(`hidden: ${a.hidden}, drawn ${a.drawn} then ${b.drawn}, sound ${a.sound.state} ` +
      `from ${a.sound.time.toFixed(2)} s to ${b.sound.time.toFixed(2)} s`);
    check(a.hidden, 'the page is hidden behind the other tab');
    check(b.drawn === a.drawn, `frames were drawn while hidden (${a.drawn} to ${b.drawn})`);
    check(a.sound.state === 'running' && b.sound.time - a.sound.time > 1.5, 'the sound goes on while hidden');
    check((await stateOf(page)).state === 'running', 'the show goes on while hidden');
    await other.close();
    await page.bringToFront();
    await waitFor(page, 'frames again in front', (s) => s.drawn > b.drawn + 30, 20000);
    await pressEsc(page);
    await expectEnd(page, ESC, STOPPED);
    await browser.close();
  },

  // A site telvo-make made (tests/make/make_run.sh web): the document and
  // the start prompt carry the show's title (SHOW_TITLE), the poster behind
  // the prompt is the site's own, and the show starts in full screen and
  // reaches its first hold, left as OUT_DIR/hold.png for make_run.sh to
  // hold against that poster.
  async made_show() {
    const title = process.env.SHOW_TITLE;
    const browser = await launch();
    const page = await openPage(browser);
    await page.waitForFunction(() => /poster\.jpg/.test(getComputedStyle(document.getElementById('poster')).backgroundImage),
      {timeout: 20000}).catch(() => complain('the poster was not shown behind the prompt'));
    const shown = await page.evaluate(() => ({
      document: document.title,
      prompt: document.getElementById('prompt').hidden ? null : document.querySelector('#prompt .show-title').textContent,
    }));
    check(shown.document === title, `the document's title is ${JSON.stringify(shown.document)}, not ${JSON.stringify(title)}`);
    check(shown.prompt === title, `the start prompt shows ${JSON.stringify(shown.prompt)}, not ${JSON.stringify(title)}`);
    note(`title ${JSON.stringify(shown.document)} on the page and its prompt`);
    await page.screenshot({path: path.join(outDir, 'prompt.png')});
    await start(page);
    await waitFor(page, 'the first hold', (s) => s.drawn >= FIRST_HOLD_FRAME, 90000);
    await sleep(1500);
    const h = await stateOf(page);
    check(h.fullscreen, 'the show runs in full screen');
    check(h.drawn === FIRST_HOLD_FRAME, `the first hold is at drawn frame ${h.drawn}, not ${FIRST_HOLD_FRAME}`);
    await page.screenshot({path: path.join(outDir, 'hold.png')});
    await pressEsc(page);
    await expectEnd(page, ESC, STOPPED);
    await browser.close();
  },

  // The whole show, to its end by itself: 13,125 drawn frames and 20 holds
  // of 7 s in the page's frame log, exit status 0.
  async whole_show() {
    const browser = await launch();
    const page = await openPage(browser);
    await start(page);
    await expectEnd(page, 0, ENDED, 900000);
    const s = await stateOf(page);
    check(s.drawn === 13125, `${s.drawn} drawn frames, the show has 13125`);
    const h = await holds(page);
    note(`${h.length} holds: ${h.map((x) => x.toFixed(2)).join(' ')} s`);
    check(h.length === 20, `${h.length} holds, the show has 20`);
    check(h.every((x) => x >= 6.9 && x < 8.5), 'every hold lasts 7 s');
    await browser.close();
  },
};

(async () => {
  if (!scenarios[scenario]) {
    console.log(`unknown scenario ${scenario}`);
    process.exit(2);
  }
  try {
    await scenarios[scenario]();
  } catch (e) {
    complain(`${e.stack || e}`);
  }
  const expected = expectedProblems[scenario] || [];
  for (const p of problems) {
    if (!expected.some((pattern) => pattern.test(p))) complain(`on the console or the network: ${p}`);
  }
  process.exit(failed ? 1 : 0);
})();
