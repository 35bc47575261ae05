// What the browser tests share: a snakes-server serving the web build on a
// port of its own, Debian's Chromium through playwright-core, and a few
// looks into the page (the scene on screen, the texts drawn, where an
// object is) that the game exposes for this.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const net = require('net');
const path = require('path');
const { chromium } = require('playwright-core');

const root = path.resolve(__dirname, '..', '..');
const IdleTimeoutMs = 4000;

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Starts snakes-server serving site; resolves once it listens.
async function startServer(server, site) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'snakes-web-'));
  const db = path.join(dir, 'analytics.db');
  for (let attempt = 0; attempt < 5; ++attempt) {
    const port = await freePort();
    // A short idle timeout: a page keeps its room link only because the
    // browser answers the service's pings itself.
    const child = spawn(server, ['--address', '127.0.0.1', '--port', String(port), '--static', site, '--db', db,
                                 '--idle-timeout-ms', String(IdleTimeoutMs)],
                        { stdio: ['ignore', 'pipe', 'pipe'] });
    const log = [];
    const ok = await new Promise((resolve) => {
      const onLine = (d) => {
        log.push(String(d));
        if (/listening on/.test(String(d))) resolve(true);
      };
      child.stdout.on('data', onLine);
      child.stderr.on('data', onLine);
      child.on('exit', () => resolve(false));
      setTimeout(() => resolve(false), 10000);
    });
    if (ok) {
      return { port, url: `http://127.0.0.1:${port}/`, child, log, db,
               stop: () => { child.kill('SIGTERM'); fs.rmSync(dir, { recursive: true, force: true }); } };
    }
    child.kill('SIGKILL');
  }
  throw new Error('snakes-server did not start');
}

async function launch() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
  });
}

function phone(browser) {
  return browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true });
}

// The page's console, kept for failure messages and for what the game logs.
function watch(page) {
  const lines = [];
  page.on('console', (m) => lines.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => lines.push(`pageerror: ${e.message} ${(e.stack || '').split('\n').slice(0, 8).join(' / ')}`));
  return lines;
}

const scene = (page) => page.evaluate(() => (window.snakesReady ? UTF8ToString(Module._web_scene()) : ''));
const texts = (page) => page.evaluate(() => (window.snakesReady
  ? UTF8ToString(Module._web_drawn_texts()).split('\n').filter((t) => t) : []));
async function locate(page, objectPath) {
  const where = await page.evaluate((p) => {
    if (!window.snakesReady) return '';
    const bytes = lengthBytesUTF8(p) + 1, ptr = Module._malloc(bytes);
    stringToUTF8(p, ptr, bytes);
    const r = UTF8ToString(Module._web_locate(ptr));
    Module._free(ptr);
    return r;
  }, objectPath);
  if (!where) return null;
  const [x, y] = where.split(',').map(Number);
  // The canvas's box is the origin of the game's CSS pixels.
  const box = await page.locator('#screen').boundingBox();
  return { x: box.x + x, y: box.y + y };
}

async function until(what, fn, timeoutMs, lines) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) {
      const tail = lines ? '\n  ' + lines.slice(-12).join('\n  ') : '';
      throw new Error(`timed out waiting for ${what}${tail}`);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Taps an object as a finger (or, without touch, a mouse) would.
async function tap(page, objectPath, lines) {
  const at = await until(`${objectPath} on screen`, () => locate(page, objectPath), 10000, lines);
  if (await page.evaluate(() => 'ontouchstart' in window)) await page.touchscreen.tap(at.x, at.y);
  else await page.mouse.click(at.x, at.y);
  return at;
}

module.exports = { IdleTimeoutMs, root, startServer, launch, phone, watch, scene, texts, locate, until, tap };
