// localStorage keeps the game's preferences with the guarantees of the
// desktop's file: a write the browser refuses is a failure (the name is not
// kept, and the game says so), and an unreadable document is set aside
// untouched while the game starts from defaults.
'use strict';
const assert = require('assert');
const h = require('./harness');

const Key = 'snakes-preferences';

async function enterName(page, name, log) {
  await h.until('the name-entry screen', async () => (await h.scene(page)) === 'EnterName', 15000, log);
  const field = page.locator('input.field');
  await h.until('the input over the name field', async () => (await field.count()) === 1 && field.isVisible(), 5000, log);
  const box = await field.boundingBox();
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
  await page.keyboard.type(name);
  await h.until('the typed name drawn', async () => (await h.texts(page)).includes(name), 3000, log);
  await h.tap(page, 'ConfirmButton', log);
}

module.exports = async function storageTest(server, browser) {
  // A browser that refuses every write of the game's key, as a full quota
  // or a private window does.
  {
    const context = await h.phone(browser);
    await context.addInitScript((key) => {
      const set = Storage.prototype.setItem;
      Storage.prototype.setItem = function (k, v) {
        if (k === key) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        return set.call(this, k, v);
      };
    }, Key);
    const page = await context.newPage();
    const log = h.watch(page);
    await page.goto(server.url);
    await enterName(page, 'Ann', log);
    await h.until('the main menu', async () => (await h.scene(page)) === 'MainMenu', 10000, log);
    assert.ok(log.some((l) => /^warning: .*name could not be stored/.test(l)),
              'the refused write is reported:\n  ' + log.slice(-10).join('\n  '));
    assert.ok(log.some((l) => /refused the write/.test(l)), 'the storage names why');
    assert.strictEqual(await page.evaluate((k) => localStorage.getItem(k), Key), null);
    await page.reload();
    // Nothing was passed off as kept: the next visit asks for the name again.
    await h.until('the name-entry screen after a reload', async () => (await h.scene(page)) === 'EnterName', 15000, log);
    await context.close();
  }
  // A document that does not decode.
  {
    const context = await h.phone(browser);
    const junk = '{"format":"snakes-preferences","version":1,"values":{"Username":{"string":"Bo"}';
    // Only before the first load of the page: the game's own writes follow.
    await context.addInitScript(([k, v]) => {
      if (!sessionStorage.getItem('seeded')) {
        sessionStorage.setItem('seeded', '1');
        localStorage.setItem(k, v);
      }
    }, [Key, junk]);
    const page = await context.newPage();
    const log = h.watch(page);
    await page.goto(server.url);
    await h.until('the name-entry screen (defaults)', async () => (await h.scene(page)) === 'EnterName', 15000, log);
    const kept = await page.evaluate((k) => {
      const out = {};
      for (let i = 0; i < localStorage.length; ++i) {
        const name = localStorage.key(i);
        if (name.startsWith(k)) out[name] = localStorage.getItem(name);
      }
      return out;
    }, Key);
    const aside = Object.keys(kept).filter((k) => k.startsWith(Key + '.corrupt-'));
    assert.strictEqual(aside.length, 1, 'the unreadable document is set aside once: ' + JSON.stringify(kept));
    assert.strictEqual(kept[aside[0]], junk, 'set aside untouched');
    assert.ok(log.some((l) => /^warning: Preferences: .*moved it aside/.test(l)), 'the load says what it did');
    // The game goes on storing normally.
    await enterName(page, 'Cy', log);
    await h.until('the main menu', async () => (await h.scene(page)) === 'MainMenu', 10000, log);
    const stored = await page.evaluate((k) => JSON.parse(localStorage.getItem(k)).values.Username.string, Key);
    assert.strictEqual(stored, 'Cy');
    await context.close();
  }
};
