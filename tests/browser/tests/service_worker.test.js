// A deck's service worker, in Chromium on the real server: the worker-beside fixture registers the
// worker script lying beside it wherever it is shown. A worker on the server's origin would
// answer for every later page of that origin (the next deck included) and outlive the browser, so
// the registration must fail in a tab and in the audience page's frame, and the next deck on the
// same port must come from the server.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { FIXTURE_DECKS } from '../support/paths.js';
import { startBrowserAndServer, stopBrowserAndServer } from '../support/real_server.js';
import { openViewer } from '../support/viewer.js';
import { waitUntil } from '../support/wait.js';

let browser;
let server;
let dir;
before(async () => ({ browser, server, dir } = await startBrowserAndServer()));
after(() => stopBrowserAndServer({ browser, server, dir }));

const WORKER_DECK = path.join(FIXTURE_DECKS, 'worker-beside/deck.html');

// The fixture's own report, once both its registration and its plain fetch of the script are over.
function finished(target) {
  return waitUntil(() => target.evaluate(() => (window.workerOutcome?.done ? window.workerOutcome : null)), {
    what: 'the deck`s registration to settle',
    timeout: 10000,
  });
}

function registrations(target) {
  return target.evaluate(() => navigator.serviceWorker.getRegistrations().then((list) => list.map((r) => r.scope)));
}

describe('a deck`s service worker', () => {
  it('is refused in a browser tab and in the audience frame, and the next deck comes from the server', async (t) => {
    const { port } = await server.present(WORKER_DECK);

    const tab = await openViewer(t, browser, port);
    const inTab = await finished(tab.page);
    t.diagnostic(`tab: ${JSON.stringify(inTab)}`);
    // The engine would allow it (a loopback page is a secure context), and the file itself is served.
    assert.equal(inTab.supported, true);
    assert.equal(inTab.secure, true);
    assert.equal(inTab.fetched, 200);
    assert.equal(inTab.registered, false, `registered with scope ${inTab.scope}`);
    assert.match(inTab.error, /bad HTTP response code \(403\)/);
    assert.deepEqual(await registrations(tab.page), []);

    const audience = await openViewer(t, browser, port, { path: '/audience' });
    const frame = await waitUntil(() => audience.page.frames().find((f) => f !== audience.page.mainFrame() && f.url().endsWith('/')), {
      what: 'the deck frame',
    });
    const inFrame = await finished(frame);
    t.diagnostic(`audience frame: ${JSON.stringify(inFrame)}`);
    assert.equal(inFrame.registered, false, `registered with scope ${inFrame.scope}`);
    assert.match(inFrame.error, /403/);
    assert.deepEqual(await registrations(frame), []);

    // The next deck on the same port, in the same tab: the server's page, not a worker's. Both
    // pages leave the server first: the start tells the viewers still connected to reload, and a
    // reload of their own would cut short the navigation made here.
    await tab.page.goto('about:blank');
    await audience.page.goto('about:blank');
    const next = await server.present(path.join(FIXTURE_DECKS, 'own-format.html'), port);
    assert.equal(next.port, port);
    await tab.page.goto(`http://127.0.0.1:${port}/`, { waitUntil: 'domcontentloaded' });
    assert.equal(await tab.page.title(), 'Own Format Fixture');
    await audience.page.goto(`http://127.0.0.1:${port}/audience`, { waitUntil: 'load' });
    const nextFrame = await waitUntil(() => audience.page.frames().find((f) => f !== audience.page.mainFrame()), { what: 'the next deck frame' });
    await waitUntil(async () => (await nextFrame.title()) === 'Own Format Fixture', { what: 'the next deck in the audience frame' });
  });
});
