// Installable and offline: the manifest and its icons are served, and after
// one visit the service worker has the game, so with the network gone a
// reload still starts it and a match against the bot begins.
'use strict';
const assert = require('assert');
const h = require('./harness');

module.exports = async function offlineTest(server, browser) {
  const context = await h.phone(browser);
  await context.addInitScript(() => {
    if (!localStorage.getItem('snakes-preferences'))
      localStorage.setItem('snakes-preferences',
        '{"format":"snakes-preferences","version":1,"values":{"Username":{"string":"Off"}}}');
  });
  const page = await context.newPage();
  const log = h.watch(page);
  await page.goto(server.url);
  const manifest = await page.evaluate(async () => {
    const link = document.querySelector('link[rel=manifest]');
    const m = await (await fetch(link.href)).json();
    const icons = await Promise.all(m.icons.map(async (i) => {
      const r = await fetch(i.src);
      const b = await createImageBitmap(await r.blob());
      return { sizes: i.sizes, size: b.width + 'x' + b.height };
    }));
    return { display: m.display, icons };
  });
  assert.strictEqual(manifest.display, 'standalone');
  for (const i of manifest.icons) assert.strictEqual(i.size, i.sizes, 'each icon has the size it claims');
  await h.until('the service worker in control', () => page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    return !!navigator.serviceWorker.controller;
  }), 15000, log).catch(async () => {
    // The first visit installs it; a second load is the one it controls.
    await page.reload();
    await h.until('the service worker in control', () => page.evaluate(() => !!navigator.serviceWorker.controller), 15000, log);
  });
  await h.until('the main menu', async () => (await h.scene(page)) === 'MainMenu', 15000, log);

  await context.setOffline(true);
  await page.reload();
  await h.until('the main menu with no network', async () => (await h.scene(page)) === 'MainMenu', 15000, log);
  await page.waitForTimeout(600);
  await h.tap(page, 'MainPanel/PlayButton', log);
  await page.waitForTimeout(700);
  await h.tap(page, 'ModesPanel/Container/TwistVsComputer', log);
  await page.waitForTimeout(700);
  await h.tap(page, 'NumberOfPlayersPanel/Container/PlayButton', log);
  await h.until('a match with no network', async () => (await h.scene(page)) === 'SampleScene', 15000, log);
  await page.waitForTimeout(1000);
  assert.ok(await h.locate(page, 'Dice'), 'the die is on screen');
  await context.close();
};
