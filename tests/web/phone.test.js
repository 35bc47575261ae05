// A phone's browser: 390x844 CSS pixels at three device pixels each, touch
// only. The player names themselves through the on-screen field, plays a
// match against the bot to the results by tapping the die, and after a
// reload finds their name and tickets kept.
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const h = require('./harness');

const shots = process.env.SNAKES_SCREENSHOTS;  // a folder to keep screenshots in, if set

async function shot(page, name) {
  if (!shots) return;
  fs.mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: path.join(shots, name) });
}

// How much of each edge of the game's canvas shows bare background, the
// colour of bars around a letterboxed screen (and of the page behind it).
function bareEdges(page) {
  return page.evaluate(() => {
    const c = document.getElementById('screen');
    const ctx = c.getContext('2d');
    const bare = (x, y, w, h) => {
      const d = ctx.getImageData(x, y, w, h).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] === 23 && d[i + 1] === 82 && d[i + 2] === 115) ++n;
      return n / (w * h);
    };
    return { top: bare(0, 0, c.width, 1), bottom: bare(0, c.height - 1, c.width, 1),
             left: bare(0, 0, 1, c.height), right: bare(c.width - 1, 0, 1, c.height) };
  });
}

async function assertNoBars(page, where) {
  const edges = await bareEdges(page);
  assert.ok(Object.values(edges).every((f) => f < 0.02), where + ' reaches every edge of the page: ' + JSON.stringify(edges));
}

// The ticket balance as the menu draws it: the label that is only digits.
function ticketText(texts) {
  return texts.find((t) => /^\d+$/.test(t.trim()));
}

module.exports = async function phoneTest(server, browser) {
  const context = await h.phone(browser);
  // Frames held back as a hidden tab's are: while snakesHold.on, the page's
  // requestAnimationFrame callbacks wait (headless Chromium keeps sending
  // frames to a page it calls hidden, so hiding it proves nothing).
  await context.addInitScript(() => {
    const raf = window.requestAnimationFrame.bind(window);
    const held = [];
    window.snakesHold = { on: false };
    window.requestAnimationFrame = (cb) => {
      if (window.snakesHold.on) {
        held.push(cb);
        return 0;
      }
      return raf(cb);
    };
    window.snakesRelease = () => {
      window.snakesHold.on = false;
      held.splice(0).forEach((cb) => raf(cb));
    };
  });
  const page = await context.newPage();
  const log = h.watch(page);
  // Voice lines come when first heard, not with the page.
  const voices = [];
  page.on('response', (r) => {
    if (new URL(r.url()).pathname.startsWith('/voice/')) voices.push({ status: r.status(), at: Date.now() });
  });
  await page.goto(server.url);
  await h.until('the name-entry screen', async () => (await h.scene(page)) === 'EnterName', 15000, log);
  await page.waitForTimeout(500);
  // Phone-shaped: the game fills the page, which neither scrolls nor zooms,
  // selects no text and opens no long-press menu.
  const shape = await page.evaluate(() => {
    const c = document.getElementById('screen').getBoundingClientRect();
    const st = getComputedStyle(document.body);
    return { w: c.width, h: c.height, iw: innerWidth, ih: innerHeight,
             scroll: document.scrollingElement.scrollHeight - innerHeight,
             select: st.userSelect || st.webkitUserSelect, touch: st.touchAction,
             zoom: document.querySelector('meta[name=viewport]').content,
             pixels: document.getElementById('screen').width };
  });
  assert.ok(shape.w === shape.iw && shape.h === shape.ih && shape.scroll <= 0, 'the game fills the page: ' + JSON.stringify(shape));
  assert.strictEqual(shape.select, 'none');
  assert.strictEqual(shape.touch, 'none');
  assert.ok(/user-scalable=no/.test(shape.zoom));
  assert.strictEqual(shape.pixels, 390 * 2, 'drawn at the capped pixel ratio of 2');
  const contextMenu = await page.evaluate(() => {
    const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    return document.getElementById('screen').dispatchEvent(e);
  });
  assert.strictEqual(contextMenu, false, 'a long press opens no menu');
  await shot(page, 'web-phone-name.png');

  // The field on screen is the game's; the phone's keyboard comes from the
  // HTML input laid over it, which a tap must reach.
  const field = page.locator('input.field');
  await h.until('the input over the name field', async () => (await field.count()) === 1 && field.isVisible(), 5000, log);
  const box = await field.boundingBox();
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  await h.until('the input to take the focus', () => page.evaluate(() => document.activeElement &&
      document.activeElement.classList.contains('field')), 3000, log);
  await page.keyboard.type('Zoë 🐍');
  await h.until('the typed name drawn in the field', async () => (await h.texts(page)).includes('Zoë 🐍'), 3000, log);
  await shot(page, 'web-phone-name-typed.png');
  await h.tap(page, 'ConfirmButton', log);
  await h.until('the main menu', async () => (await h.scene(page)) === 'MainMenu', 10000, log);
  assert.ok(!(await field.isVisible()), 'the input over a field that is gone is hidden');
  await page.waitForTimeout(800);
  await shot(page, 'web-phone-menu.png');
  await assertNoBars(page, 'the menu');
  const ticketsBefore = ticketText(await h.texts(page));
  assert.ok(ticketsBefore !== undefined, 'the menu shows a ticket balance: ' + (await h.texts(page)).join(' | '));

  await h.tap(page, 'MainPanel/PlayButton', log);
  await page.waitForTimeout(700);
  await h.tap(page, 'ModesPanel/Container/NormalVsComputer', log);
  await page.waitForTimeout(700);
  await h.tap(page, 'NumberOfPlayersPanel/Container/Players2', log);
  await page.waitForTimeout(300);
  await h.tap(page, 'NumberOfPlayersPanel/Container/PlayButton', log);
  await h.until('the match', async () => (await h.scene(page)) === 'SampleScene', 15000, log);
  assert.strictEqual(voices.length, 0, 'no voice line is fetched before one is heard');
  await page.waitForTimeout(1500);
  await shot(page, 'web-phone-match.png');
  await assertNoBars(page, 'the match');

  // A tab away for four seconds comes back with one short step: no burst of
  // frames, no leap of game time.
  const frameState = () => page.evaluate(() => ({ n: window.snakesStats.count, t: Module._web_game_time() }));
  await page.evaluate(() => { window.snakesHold.on = true; });
  await page.waitForTimeout(200);  // the frame already asked for runs, then none
  const heldFrom = await frameState();
  await page.waitForTimeout(4000);
  const heldTo = await frameState();
  assert.deepStrictEqual(heldTo, heldFrom, 'no frame runs while frames are held');
  const back = await page.evaluate(() => new Promise((resolve) => {
    const n0 = window.snakesStats.count, t0 = Module._web_game_time(), w0 = performance.now();
    window.snakesRelease();
    // Asked for after the game's own frame, so it runs just after that one.
    requestAnimationFrame(() => {
      const first = { frames: window.snakesStats.count - n0, step: Module._web_game_time() - t0 };
      setTimeout(() => resolve({ first, frames: window.snakesStats.count - n0, game: Module._web_game_time() - t0,
                                 wall: (performance.now() - w0) / 1000 }), 1000);
    });
  }));
  assert.ok(back.first.frames === 1 && back.first.step > 0 && back.first.step <= 0.1 + 1e-6,
            'the first frame back is one step of at most 0.1 s: ' + JSON.stringify(back));
  assert.ok(back.game <= back.wall + 0.1 + 1e-6 && back.frames <= back.wall * 60 * 1.5 + 2,
            'the second after it runs in real time, with no burst: ' + JSON.stringify(back));

  // A whole match in real frames, with game time running four times the clock.
  await page.evaluate(() => Module._web_set_speed(4));
  let taps = 0, sawShot = false;
  const end = Date.now() + 240000;
  while (!(await h.locate(page, 'GameOverPanel'))) {
    assert.ok(Date.now() < end, 'the match ends within four minutes\n  ' + log.slice(-12).join('\n  '));
    // An advert or an offer over the board is closed or declined, as a player would.
    for (const name of ['CloseButton', 'DeclineButton', 'OkButton']) {
      const at = await h.locate(page, name);
      if (at) await page.touchscreen.tap(at.x, at.y);
    }
    const die = await h.locate(page, 'Dice');
    if (die) {
      await page.touchscreen.tap(die.x, die.y);
      ++taps;
    }
    if (!sawShot && taps === 40) {
      await shot(page, 'web-phone-match-later.png');
      sawShot = true;
    }
    await page.waitForTimeout(250);
  }
  await page.evaluate(() => Module._web_set_speed(1));
  const sound = await page.evaluate(() => ({ sounds: window.snakesStats.sounds || 0, audio: window.snakesStats.audio }));
  assert.ok(sound.sounds > 10 && sound.audio === 'running', 'the match was heard, the first touch having started sound: ' +
            JSON.stringify(sound));
  assert.ok(voices.length > 0 && voices.every((v) => v.status === 200),
            'the snakes and ladders met spoke their lines, fetched as they came: ' + JSON.stringify(voices));
  // The advert at the end of the match comes over the results; closed, it shows them.
  await h.until('the advert closed', async () => {
    const close = await h.locate(page, 'CloseButton');
    if (!close) return true;
    await page.touchscreen.tap(close.x, close.y);
    await page.waitForTimeout(400);
    return false;
  }, 20000, log);
  await page.waitForTimeout(1200);
  await shot(page, 'web-phone-results.png');
  const results = await h.texts(page);
  assert.ok(results.some((t) => /Zoë/.test(t)), 'the results name the player: ' + results.join(' | '));

  const stats = await page.evaluate(() => window.snakesStats);
  // Back to the menu, where the balance after the match shows.
  await h.tap(page, 'MenuButton', log);
  await h.until('the main menu again', async () => (await h.scene(page)) === 'MainMenu', 10000, log);
  await page.waitForTimeout(800);
  const ticketsAfter = ticketText(await h.texts(page));
  assert.ok(ticketsAfter !== undefined, 'the menu shows the balance after the match');

  await page.reload();
  await h.until('the menu after a reload (the name was kept)', async () => (await h.scene(page)) === 'MainMenu', 15000, log);
  await page.waitForTimeout(800);
  assert.strictEqual(ticketText(await h.texts(page)), ticketsAfter, 'the tickets are kept over a reload');
  const values = await page.evaluate(() => JSON.parse(localStorage.getItem('snakes-preferences')).values);
  assert.strictEqual(values.Username.string, 'Zoë 🐍');
  assert.strictEqual(String(values.Tickets ? values.Tickets.int : 0), ticketsAfter, 'the balance drawn is the one stored');
  // The smallest phone and a tablet the page is turned into: still no bars.
  for (const [w, hh, name] of [[360, 640, 'web-phone-360x640-menu.png'], [768, 1024, 'web-tablet-menu.png']]) {
    await page.setViewportSize({ width: w, height: hh });
    await page.waitForTimeout(800);
    await assertNoBars(page, `the menu at ${w}x${hh}`);
    await shot(page, name);
  }
  await context.close();
  return { ticketsBefore, ticketsAfter, taps, stats };
};
