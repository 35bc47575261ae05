// A desktop browser: a wide window, a mouse and a keyboard. The game
// letterboxes its portrait screen, takes clicks as taps, keys as on the
// desktop and the browser's back button as the back key, and opens the
// tutorial.
'use strict';
const assert = require('assert');
const h = require('./harness');

module.exports = async function desktopTest(server, browser) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript(() => {
    if (!localStorage.getItem('snakes-preferences'))
      localStorage.setItem('snakes-preferences',
        '{"format":"snakes-preferences","version":1,"values":{"Username":{"string":"Desk"}}}');
  });
  const page = await context.newPage();
  const log = h.watch(page);
  // Analytics batches go to the server that served the page, over fetch.
  const batches = [];
  page.on('response', (r) => {
    if (r.request().method() === 'POST' && new URL(r.url()).pathname === '/api/analytics/batch')
      batches.push({ status: r.status(), body: r.request().postData() });
  });
  await page.goto(server.url);
  await h.until('the main menu (the stored name skips name entry)', async () => (await h.scene(page)) === 'MainMenu',
                15000, log);
  const canvas = await page.locator('#screen').boundingBox();
  assert.ok(canvas.width === 1280 && canvas.height === 800, 'the canvas fills the window');
  await page.waitForTimeout(500);
  // The menu's music plays through WebAudio; its toggle stops and starts it.
  const audio = () => page.evaluate(() => { const s = window.snakesStats || {}; return { playing: s.playing, audio: s.audio }; });
  await h.until('the music playing', async () => (await audio()).playing >= 1, 5000, log);
  await h.tap(page, 'MainPanel/MusicButton', log);
  await h.until('the music stopped by its toggle', async () => (await audio()).playing === 0, 5000, log);
  await h.tap(page, 'MainPanel/MusicButton', log);
  await h.until('the music back', async () => (await audio()).playing >= 1, 5000, log);
  assert.strictEqual((await audio()).audio, 'running', 'a click started sound');
  // The browser's back button is the game's back key: it closes the panel
  // that was opened, and the page stays on the game.
  await h.tap(page, 'MainPanel/HowToPlayButton', log);
  await h.until('the tutorial offer', () => h.locate(page, 'TutorialPanel'), 5000, log);
  await page.goBack();
  await h.until('the offer closed by back', async () => !(await h.locate(page, 'TutorialPanel')), 5000, log);
  assert.ok(page.url().startsWith(server.url), 'back stays on the game');
  assert.strictEqual(await h.scene(page), 'MainMenu');
  await h.tap(page, 'MainPanel/HowToPlayButton', log);
  await page.waitForTimeout(600);
  await h.tap(page, 'TutorialPanel/StartTutorialButton', log);
  await h.until('the tutorial', async () => (await h.scene(page)) === 'Tutorial', 10000, log);
  await page.waitForTimeout(800);
  const first = await h.texts(page);
  // Enter works the screen's default control: the tutorial's next step.
  await page.keyboard.press('Enter');
  await page.waitForTimeout(600);
  const second = await h.texts(page);
  assert.notDeepStrictEqual(second, first, 'Enter moved the tutorial on: ' + second.join(' | '));
  await h.until('an analytics batch taken by the server', () => batches.some((b) => b.status === 200), 20000, log);
  const sent = JSON.parse(batches.find((b) => b.status === 200).body);
  assert.ok(sent.events.length > 0 && sent.installId, 'the batch carries events and the install id');
  await context.close();
};
