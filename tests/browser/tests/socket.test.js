// The audience socket: reports, reconnection schedule and the dispatch of the server's texts.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { bridgeWarnings, launchBrowser } from '../support/browser.js';
import { PNG_BYTES, activeDeck, scrollDeck, slotDeck } from '../support/fixtures.js';
import { openRoutedDeck } from '../support/routed.js';
import { sleep, waitUntil } from '../support/wait.js';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

// Counts the page's socket attempts and closes by the page's own (fake) clock.
function countAttempts(page, random) {
  return page.addInitScript((fixed) => {
    Math.random = () => fixed;
    const Original = window.WebSocket;
    window.__attempts = [];
    window.__closes = 0;
    window.WebSocket = function (url, protocols) {
      const ws = protocols === undefined ? new Original(url) : new Original(url, protocols);
      window.__attempts.push({ url, at: Date.now() });
      ws.addEventListener('close', () => {
        window.__closes += 1;
      });
      return ws;
    };
    window.WebSocket.prototype = Original.prototype;
    window.WebSocket.OPEN = Original.OPEN;
  }, random);
}

const attempts = (page) => page.evaluate(() => window.__attempts.length);
const closes = (page) => page.evaluate(() => window.__closes);

describe('reports to the server', () => {
  it('sends its slide count and viewport on open, on the page`s own host', async (t) => {
    const { socket, served } = await openRoutedDeck(t, browser, { deck: activeDeck(7) });
    assert.equal(socket.connections[0].url(), `ws://127.0.0.1:${served.port}/ws`);
    assert.deepEqual(socket.texts.slice(0, 2), ['{"type":"slideCount","count":7}', '{"type":"viewport","width":800,"height":450}']);
  });

  const screens = [
    { width: 1536, height: 864, ratio: 1.25, expected: { width: 1920, height: 1080 } },
    { width: 1366, height: 768, ratio: 1, expected: { width: 1366, height: 768 } },
    { width: 1000, height: 1000, ratio: 1, expected: { width: 1000, height: 563 } },
  ];
  for (const { width, height, ratio, expected } of screens) {
    it(`reports a ${width} px screen at ratio ${ratio} as ${expected.width} x ${expected.height}`, async (t) => {
      const { socket } = await openRoutedDeck(t, browser, {
        deck: scrollDeck(2),
        contextOptions: { screen: { width, height }, deviceScaleFactor: ratio },
      });
      assert.deepEqual(socket.received[1], { type: 'viewport', ...expected });
    });
  }

  it('reports the viewport again on every resize, and never a navigation', async (t) => {
    const { page, socket } = await openRoutedDeck(t, browser, { deck: activeDeck(3) });
    await page.setViewportSize({ width: 700, height: 400 });
    await waitUntil(() => socket.received.length >= 3, { what: 'a second viewport report' });
    // The emulated screen follows the window here, so the report is computed anew: 700 x 9 / 16.
    assert.deepEqual(socket.received[2], { type: 'viewport', width: 700, height: 394 });
    await page.keyboard.press('ArrowRight');
    await page.mouse.click(100, 100);
    // One more report, sent after anything the key and the click made the viewer send.
    await page.setViewportSize({ width: 640, height: 400 });
    await waitUntil(() => socket.received.length >= 4, { what: 'a third viewport report' });
    assert.deepEqual(
      [...new Set(socket.received.map((m) => m.type))],
      ['slideCount', 'viewport'],
    );
  });
});

describe('reconnection', () => {
  it('waits 1, 2, 4, 8, 16, 30, 30 s plus the random part between refused attempts', async (t) => {
    const { page } = await openRoutedDeck(t, browser, {
      deck: scrollDeck(2),
      refuseSocket: true,
      clock: true,
      before: (p) => countAttempts(p, 0.5),
    });
    await waitUntil(async () => (await closes(page)) === 1, { what: 'the first close' });
    const expected = [1000, 2000, 4000, 8000, 16000, 30000, 30000];
    for (const [n, base] of expected.entries()) {
      const delay = base + 250;
      await page.clock.runFor(delay - 1);
      assert.equal(await attempts(page), n + 1, `no attempt before ${delay} ms`);
      await page.clock.runFor(1);
      assert.equal(await attempts(page), n + 2, `attempt after ${delay} ms`);
      await waitUntil(async () => (await closes(page)) === n + 2, { what: `close ${n + 2}` });
    }
  });

  for (const random of [0, 0.75]) {
    it(`adds ${random * 500} ms for a random value of ${random}`, async (t) => {
      const { page } = await openRoutedDeck(t, browser, {
        deck: scrollDeck(2),
        refuseSocket: true,
        clock: true,
        before: (p) => countAttempts(p, random),
      });
      await waitUntil(async () => (await closes(page)) === 1, { what: 'the first close' });
      await page.clock.runFor(1000 + random * 500 - 1);
      assert.equal(await attempts(page), 1);
      await page.clock.runFor(1);
      assert.equal(await attempts(page), 2);
    });
  }

  it('starts the series again after a successful open', async (t) => {
    const { page, socket } = await openRoutedDeck(t, browser, {
      deck: scrollDeck(2),
      refuseSocket: true,
      clock: true,
      before: (p) => countAttempts(p, 0),
    });
    await waitUntil(async () => (await closes(page)) === 1, { what: 'the first close' });
    await page.clock.runFor(1000);
    await waitUntil(async () => (await closes(page)) === 2, { what: 'the second close' });
    await page.clock.runFor(2000);
    await waitUntil(async () => (await closes(page)) === 3, { what: 'the third close' });
    // The next attempt, 4 s on, finds the server up again.
    socket.accept = true;
    await page.clock.runFor(4000);
    await waitUntil(() => socket.received.length >= 2, { what: 'the reports of the new socket' });
    socket.connections[socket.connections.length - 1].close();
    await waitUntil(async () => (await closes(page)) === 4, { what: 'the server-side close' });
    socket.accept = false;
    await page.clock.runFor(999);
    assert.equal(await attempts(page), 4);
    await page.clock.runFor(1);
    assert.equal(await attempts(page), 5);
  });
});

describe('dispatch of server texts', () => {
  it('writes "[bridge] ws message error:" for a text that is not JSON and keeps the socket', async (t) => {
    const { page, socket, consoleLines } = await openRoutedDeck(t, browser, { deck: activeDeck(4) });
    socket.send('not json');
    socket.send({ type: 'navigate', slide: 2 });
    await waitUntil(() => page.evaluate(() => document.querySelector('#s2').classList.contains('active')), {
      what: 'slide 2',
    });
    const warnings = bridgeWarnings(consoleLines);
    assert.equal(warnings.length, 1);
    assert.match(warnings[0], /^\[bridge\] ws message error: SyntaxError/);
    assert.equal(socket.connections.length, 1);
  });

  it('ignores unknown types and navigations without a numeric slide', async (t) => {
    const { page, socket, consoleLines } = await openRoutedDeck(t, browser, { deck: activeDeck(4) });
    for (const text of [
      { type: 'navigate', slide: '3' },
      { type: 'navigate' },
      { type: 'slideCount', count: 3 },
      { type: 'NAVIGATE', slide: 3 },
      [1, 2],
      42,
    ]) {
      socket.send(text);
    }
    socket.send({ type: 'navigate', slide: 1 });
    await waitUntil(() => page.evaluate(() => document.querySelector('#s1').classList.contains('active')), {
      what: 'slide 1',
    });
    assert.equal(await page.evaluate(() => document.querySelectorAll('.slide.active').length), 1);
    assert.deepEqual(bridgeWarnings(consoleLines), []);
  });

  it('reloads the page on "reload" and connects anew', async (t) => {
    const { page, socket } = await openRoutedDeck(t, browser, { deck: activeDeck(3) });
    await page.evaluate(() => {
      window.marker = 'old page';
    });
    socket.send({ type: 'reload' });
    await waitUntil(() => socket.connections.length === 2 && socket.received.length >= 4, { what: 'the new socket' });
    assert.equal(await page.evaluate(() => window.marker), undefined);
  });

  it('puts a new picture into the named slot on "image_updated"', async (t) => {
    const { page, socket } = await openRoutedDeck(t, browser, {
      deck: slotDeck(),
      manifest: { hero: '/slides/assets/hero.png' },
      files: { '/slides/assets/hero.png': PNG_BYTES, '/slides/assets/hero.gif': PNG_BYTES },
    });
    const images = () =>
      page.evaluate(() => [...document.querySelectorAll('#hero img.slot-image')].map((img) => img.getAttribute('src')));
    await waitUntil(async () => (await images()).length === 1, { what: 'the manifest picture' });
    const [first] = await images();
    await sleep(5);
    for (const ignored of [
      { type: 'image_updated', slot: 'missing', path: '/slides/assets/x.png' },
      { type: 'image_updated', slot: 'hero', path: '' },
      { type: 'image_updated', slot: '', path: '/slides/assets/x.png' },
      { type: 'image_updated', slot: '"]', path: '/slides/assets/x.png' },
    ]) {
      socket.send(ignored);
    }
    socket.send({ path: '/slides/assets/hero.gif', slot: 'hero', type: 'image_updated' });
    await waitUntil(async () => (await images())[0] !== first, { what: 'the new picture' });
    const now = await images();
    assert.equal(now.length, 1);
    assert.match(now[0], /^\/slides\/assets\/hero\.gif\?t=\d+$/);
    socket.send({ path: '/slides/assets/hero.gif', slot: 'hero', type: 'image_updated' });
    await waitUntil(async () => (await images())[0] !== now[0], { what: 'a fresh ?t= for the same path' });
    assert.equal((await images()).length, 1);
    assert.equal(await page.evaluate(() => document.querySelectorAll('img.slot-image').length), 1);
  });
});
