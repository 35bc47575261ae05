// Online rooms on the server that served the page: two phones' browsers
// meet in one room, play one match to the end by tapping their dice, and
// end with the same ranks on both screens; then a browser and the native
// `snakes bot` do the same, the bot reporting the ranks it saw.
'use strict';
const assert = require('assert');
const { spawn } = require('child_process');
const path = require('path');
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

async function playToResults(devices, minutes) {
  const end = Date.now() + minutes * 60000;
  const over = (d) => h.locate(d.page, 'GameOverMultiplayerPanel').then((p) => p || h.locate(d.page, 'GameOverPanel'));
  const done = devices.map(() => false);
  while (!done.every((x) => x)) {
    assert.ok(Date.now() < end, `the online match ends within ${minutes} minutes\n  ` +
              devices.map((d) => d.log.slice(-8).join('\n  ')).join('\n  '));
    for (let i = 0; i < devices.length; ++i) {
      const d = devices[i];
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
  for (const d of devices) {
    await d.page.evaluate(() => Module._web_set_speed(1));
    await h.until(`${d.name}'s advert closed`, async () => {
      const close = await h.locate(d.page, 'CloseButton');
      if (!close) return true;
      await d.page.touchscreen.tap(close.x, close.y);
      return false;
    }, 20000, d.log);
  }
  await new Promise((r) => setTimeout(r, 1500));
}

// The ranks on the players' cards, in slot order.
async function cardRanks(page) {
  return (await resultTexts(page)).filter((t) => /^#\d$/.test(t)).map((t) => Number(t.slice(1)));
}

async function withBot(server, browser) {
  const bin = path.join(h.root, 'build', 'app', 'snakes', 'snakes');
  const bot = spawn(bin, ['bot', '--server', `ws://127.0.0.1:${server.port}/`, '--players', '2', '--mode', 'normal',
                          '--time-scale', '3', '--json', '--seed', '5'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '', err = '';
  bot.stdout.on('data', (d) => { out += d; });
  bot.stderr.on('data', (d) => { err += d; });
  const exited = new Promise((r) => bot.on('exit', r));
  try {
    const a = await openDevice(browser, server, 'Cat');
    await h.until("Cat's board", async () => !(await h.locate(a.page, 'Choices/RandomButton')) &&
                  (await h.texts(a.page)).includes('Cat'), 20000, a.log);
    await a.page.evaluate(() => Module._web_set_speed(3));
    await playToResults([a], 6);
    const seen = await cardRanks(a.page);
    await h.until('the bot to report its match', () => out.includes('\n') || bot.exitCode !== null, 30000);
    const line = JSON.parse(out.trim().split('\n')[0]);
    assert.deepStrictEqual(line.ranks, seen, `the bot saw the ranks the page shows (bot: ${out.trim()} ${err.slice(-300)})`);
    await a.context.close();
    return seen;
  } finally {
    bot.kill('SIGTERM');
    await exited;
  }
}

module.exports = async function onlineTest(server, browser) {
  const a = await openDevice(browser, server, 'Ann');
  const b = await openDevice(browser, server, 'Bob');
  const both = [a, b];
  for (const d of both)
    await h.until(`${d.name}'s board`, async () => (await h.texts(d.page)).includes('Bob') &&
                  (await h.texts(d.page)).includes('Ann') && !(await h.locate(d.page, 'Choices/RandomButton')),
                  20000, d.log);
  // The server drops a link that answers no ping for a few seconds (see
  // the harness); the browser answers them itself, frames or none.
  for (const d of both) await d.page.evaluate(() => Module._web_set_speed(3));
  await playToResults(both, 5);
  const ranks = [await cardRanks(a.page), await cardRanks(b.page)];
  assert.deepStrictEqual([...ranks[0]].sort(), [1, 2], 'the results show both ranks: ' + (await resultTexts(a.page)).join(' | '));
  assert.deepStrictEqual(ranks[1], ranks[0], 'both devices show the same ranks');
  for (const d of both) await d.context.close();
  const withTheBot = await withBot(server, browser);
  return { ranks: ranks[0], withTheBot };
};
