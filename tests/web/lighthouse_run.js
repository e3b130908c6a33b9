// Chromium's Lighthouse accessibility audit of the page as it loads and
// offers to start the show: prints the score (0 to 100) and every audit
// that failed, and writes the whole report to OUT_DIR/lighthouse.json.
//
//   node lighthouse_run.js URL OUT_DIR MIN_SCORE
//
// Environment: CHROMIUM, WEB_NODE_MODULES (puppeteer-core and lighthouse).
// Exit status 0 when the score is at least MIN_SCORE, 1 otherwise.
'use strict';
const path = require('path');
const fs = require('fs');
const modules = process.env.WEB_NODE_MODULES;
const puppeteer = require(path.join(modules, 'puppeteer-core'));

const [url, outDir, minScore] = process.argv.slice(2);

(async () => {
  const {default: lighthouse} = await import(path.join(modules, 'lighthouse', 'core', 'index.js'));
  const asRoot = process.getuid && process.getuid() === 0;
  const browser = await puppeteer.launch({executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
    args: [...(asRoot ? ['--no-sandbox'] : []), '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
      '--no-first-run', '--no-default-browser-check']});
  let ok = false;
  try {
    const port = Number(new URL(browser.wsEndpoint()).port);
    const result = await lighthouse(url, {port, onlyCategories: ['accessibility'], output: 'json', logLevel: 'error'});
    const lhr = result.lhr;
    fs.writeFileSync(path.join(outDir, 'lighthouse.json'), result.report);
    const score = Math.round(lhr.categories.accessibility.score * 100);
    console.log(`- Lighthouse ${lhr.lighthouseVersion}, accessibility: ${score}`);
    for (const ref of lhr.categories.accessibility.auditRefs) {
      const audit = lhr.audits[ref.id];
      if (audit.score !== null && audit.score < 1 && audit.scoreDisplayMode !== 'notApplicable')
        console.log(`- failed audit ${ref.id}: ${audit.title}`);
    }
    ok = score >= Number(minScore);
    if (!ok) console.log(`FAILED: accessibility ${score}, below ${minScore}`);
  } catch (e) {
    console.log(`FAILED: ${e.stack || e}`);
  }
  await browser.close();
  process.exit(ok ? 0 : 1);
})();
