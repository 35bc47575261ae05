// Two phones' browsers meet in one online room on the server that served
// the page, play one match to the end by tapping their dice, and end with
// the same ranks on both screens.
'use strict';
const assert = require('assert');
const h = require('./harness');

async function openDevice(browser, server, name) {
  const context = await h.phone(browser);
  await context.addInitScript((n) => {
    if (!localStorage.getItem('snakes-preferences'))
      localStorage.setItem('snakes-preferences', JSON.stringify({ format: 'snakes-preferences', version: 1,
        values: { Username: { string: n }, TutorialShown: { int: 1 }, Music: { int: 0 } } }));
  }, name);
  const page = await context.newPage();
  const log = h.watch(page);
  await page.goto(server.url);
  await h.until(`${name}'s menu`, async () => (await h.scene(page)) === 'MainMenu', 15000, log);
  await page.waitForTimeout(600);
  await h.tap(page, 'MainPanel/FriendsButton', log);
  await page.waitForTimeout(700);
  await h.tap(page, 'PlayModesPanel/Container/OnlineChoice', log);
  await h.tap(page, 'PlayModesPanel/Container/NextButton', log);
  await page.waitForTimeout(700);
  await h.tap(page, 'NumberOfPlayersPanel/Container/Players2', log);
  await h.tap(page, 'NumberOfPlayersPanel/Container/PlayButton', log);
  await h.until(`${name}'s connect screen`, () => h.locate(page, 'Choices/RandomButton'), 15000, log);
  await page.waitForTimeout(300);
  await h.tap(page, 'Choices/RandomButton', log);
  return { context, page, log, name };
}

// The texts of the results panel, top to bottom as drawn.
const resultTexts = (page) => page.evaluate(() => UTF8ToString(Module._web_drawn_texts()).split('\n'));

module.exports = async function onlineTest(server, browser) {
  const a = await openDevice(browser, server, 'Ann');
  const b = await openDevice(browser, server, 'Bob');
  const both = [a, b];
  for (const d of both)
    await h.until(`${d.name}'s board`, async () => (await h.texts(d.page)).includes('Bob') &&
                  (await h.texts(d.page)).includes('Ann') && !(await h.locate(d.page, 'Choices/RandomButton')),
                  20000, d.log);
  for (const d of both) await d.page.evaluate(() => Module._web_set_speed(3));
  const end = Date.now() + 300000;
  const over = (d) => h.locate(d.page, 'GameOverMultiplayerPanel').then((p) => p || h.locate(d.page, 'GameOverPanel'));
  let done = [false, false];
  while (!done.every((x) => x)) {
    assert.ok(Date.now() < end, 'the online match ends within five minutes\n  ' + a.log.slice(-8).join('\n  ') +
              '\n  ' + b.log.slice(-8).join('\n  '));
    for (let i = 0; i < 2; ++i) {
      const d = both[i];
      if (done[i]) continue;
      if (await over(d)) { done[i] = true; continue; }
      for (const name of ['CloseButton', 'DeclineButton']) {
        const at = await h.locate(d.page, name);
        if (at) await d.page.touchscreen.tap(at.x, at.y);
      }
      const die = await h.locate(d.page, 'Dice');
      if (die) await d.page.touchscreen.tap(die.x, die.y);
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  for (const d of both) {
    await d.page.evaluate(() => Module._web_set_speed(1));
    await h.until(`${d.name}'s advert closed`, async () => {
      const close = await h.locate(d.page, 'CloseButton');
      if (!close) return true;
      await d.page.touchscreen.tap(close.x, close.y);
      return false;
    }, 20000, d.log);
  }
  await new Promise((r) => setTimeout(r, 1500));
  const ranks = [];
  for (const d of both) {
    const t = await resultTexts(d.page);
    ranks.push(t.filter((x) => /won|1st|2nd|#1|#2/.test(x)));
  }
  if (process.env.SNAKES_DEBUG) for (const d of both) console.log(d.name, JSON.stringify(await resultTexts(d.page)));
  assert.ok(ranks[0].length > 0, 'the results show ranks: ' + ranks[0].join(' | '));
  assert.deepStrictEqual(ranks[1], ranks[0], 'both devices show the same ranks');
  for (const d of both) await d.context.close();
  return { ranks: ranks[0] };
};
