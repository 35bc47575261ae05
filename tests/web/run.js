// Runs the browser tests against a built site: node run.js SERVER SITE [name...]
'use strict';
const h = require('./harness');

const tests = {
  phone: require('./phone.test'),
  desktop: require('./desktop.test'),
  storage: require('./storage.test'),
  offline: require('./offline.test'),
  online: require('./online.test'),
};

(async () => {
  const [server, site, ...only] = process.argv.slice(2);
  const srv = await h.startServer(server, site);
  const browser = await h.launch();
  let failed = 0;
  try {
    for (const [name, test] of Object.entries(tests)) {
      if (only.length && !only.includes(name)) continue;
      const started = Date.now();
      try {
        const info = await test(srv, browser);
        console.log(`PASS ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)` + (info ? ' ' + JSON.stringify(info, (k, v) => k === 'frames' ? undefined : v) : ''));
      } catch (e) {
        ++failed;
        console.log(`FAIL ${name}: ${e && e.stack || e}`);
      }
    }
  } finally {
    await browser.close();
    srv.stop();
  }
  process.exit(failed ? 1 : 0);
})().catch((e) => { console.log(e && e.stack || e); process.exit(1); });
