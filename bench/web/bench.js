// Benchmarks of the browser build, read from the page itself in headless
// Chromium on this machine: start (navigation to the first drawn frame of
// the first scene) over several cold loads, and script time per frame
// during a match against the bot on a 390x844 phone at DPR 3. Sizes are
// printed by tools/build-web. Usage: node bench.js SERVER SITE [loads]
'use strict';
const path = require('path');
const h = require(path.join(__dirname, '..', '..', 'tests', 'web', 'harness'));

function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * (s.length - 1)))];
  return { n: s.length, min: s[0], median: q(0.5), p90: q(0.9), max: s[s.length - 1] };
}
const fmt = (o) => Object.entries(o).map(([k, v]) => `${k} ${typeof v === 'number' && k !== 'n' ? v.toFixed(2) : v}`).join(', ');

(async () => {
  const [server, site, loadsArg] = process.argv.slice(2);
  const loads = Number(loadsArg || 10);
  const srv = await h.startServer(server, site);
  const browser = await h.launch();
  try {
    const starts = [];
    for (let i = 0; i < loads; ++i) {
      // A new context each time: nothing cached, no service worker yet.
      const context = await h.phone(browser);
      const page = await context.newPage();
      await page.goto(srv.url);
      const ms = await h.until('the first frame', () => page.evaluate(() => window.snakesStats && window.snakesStats.firstFrameMs), 20000);
      starts.push(ms);
      await context.close();
    }
    console.log(`start to first frame (ms, ${loads} cold loads, phone 390x844 DPR 3): ${fmt(stats(starts))}`);

    const context = await h.phone(browser);
    await context.addInitScript(() => {
      if (!localStorage.getItem('snakes-preferences'))
        localStorage.setItem('snakes-preferences', JSON.stringify({ format: 'snakes-preferences', version: 1,
          values: { Username: { string: 'Bench' }, TutorialShown: { int: 1 } } }));
    });
    const page = await context.newPage();
    const log = h.watch(page);
    await page.goto(srv.url);
    await h.until('the menu', async () => (await h.scene(page)) === 'MainMenu', 15000, log);
    await page.waitForTimeout(600);
    await h.tap(page, 'MainPanel/PlayButton', log);
    await page.waitForTimeout(700);
    await h.tap(page, 'ModesPanel/Container/NormalVsComputer', log);
    await page.waitForTimeout(700);
    await h.tap(page, 'NumberOfPlayersPanel/Container/PlayButton', log);
    await h.until('the match', async () => (await h.scene(page)) === 'SampleScene', 15000, log);
    await page.waitForTimeout(2000);
    await page.evaluate(() => { window.snakesStats.frames = []; });
    // Twenty seconds of a match in real time: the die tumbling, tokens walking.
    const end = Date.now() + 20000;
    while (Date.now() < end) {
      const die = await h.locate(page, 'Dice');
      if (die) await page.touchscreen.tap(die.x, die.y);
      await page.waitForTimeout(400);
    }
    const frames = await page.evaluate(() => window.snakesStats.frames);
    console.log(`script time per frame in a match (ms, phone 390x844 DPR 3, drawn at DPR 2): ${fmt(stats(frames))}`);
    console.log(`frames in 20 s: ${frames.length}`);
    await context.close();
  } finally {
    await browser.close();
    srv.stop();
  }
})().catch((e) => { console.error(e && e.stack || e); process.exit(1); });
