// The real server's other faces: the deck in the presenter's preview frame, the audience page at
// two window sizes, and a viewer that outlives a server restart.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { PNG_BYTES, activeDeck, chromeDeck, makeTempDir, writeDeck } from '../support/fixtures.js';
import { FIXTURE_DECKS, SCREENSHOT_DIR } from '../support/paths.js';
import { startBrowserAndServer, stopBrowserAndServer } from '../support/real_server.js';
import { closedPort } from '../support/routed.js';
import { TestServer } from '../support/test_server.js';
import { delivered, openPreview, openViewer, waitDelivered } from '../support/viewer.js';
import { animationsDone, sleep, waitUntil } from '../support/wait.js';

let browser;
let server;
let dir;
before(async () => ({ browser, server, dir } = await startBrowserAndServer()));
after(() => stopBrowserAndServer({ browser, server, dir }));

// Three top-level slides, the third holding a nested one, which is part of it for the parser and
// for the script alike.
function previewDeck() {
  return chromeDeck().replace(
    '<div class="slide" id="s2">Three</div>',
    `<div class="slide" id="s2">Three <p class="slide" id="inner">inner</p>
  <div data-image-slot="hero" data-slide="2" id="hero"><div class="image-placeholder">Hero here</div></div></div>`,
  );
}

describe('preview mode on the real server', () => {
  it('reports its image slots, opens no socket, suppresses keys and follows the presenter', async (t) => {
    const deckDir = makeTempDir();
    t.after(() => fs.rmSync(deckDir, { recursive: true, force: true }));
    const file = writeDeck(deckDir, 'preview.html', previewDeck());
    fs.mkdirSync(path.join(deckDir, 'assets'));
    fs.writeFileSync(path.join(deckDir, 'assets', 'hero.png'), PNG_BYTES);
    const { port, slide_count: parsed } = await server.present(file);
    assert.equal(parsed, 3);
    const events = server.events.length;

    const preview = await openPreview(t, browser, port, { slide: 1 });
    const report = await waitUntil(async () => (await preview.received()).find((m) => m && m.type === 'image-slots'), {
      what: 'the image-slots message',
    });
    assert.deepEqual(report, { type: 'image-slots', slots: [{ id: 'hero', slide: 2, hasImage: true }] });
    await waitUntil(() => preview.frame.evaluate(() => document.querySelector('#hero img.slot-image')?.naturalWidth === 1), {
      what: 'the slot picture',
    });

    // The preview starts on slide 1 and never reports to the server.
    assert.equal(await preview.frame.evaluate(() => Math.round(window.scrollY / window.innerHeight)), 1);
    await sleep(300);
    assert.equal((await server.call('get_presentation_state')).slide_count, 3);
    assert.equal(server.events.length, events, 'no viewport report');

    await preview.frame.locator('#s1').click();
    for (const key of ['ArrowDown', 'PageDown', 'Space', 'a', 'End']) await preview.page.keyboard.press(key);
    assert.deepEqual(await preview.frame.evaluate(() => window.deckKeys), ['a']);
    assert.equal(await preview.frame.evaluate(() => Math.round(window.scrollY / window.innerHeight)), 1);
    await preview.page.mouse.move(300, 300);
    await preview.page.mouse.wheel(0, 800);
    await sleep(200);
    assert.equal(await preview.frame.evaluate(() => Math.round(window.scrollY / window.innerHeight)), 1, 'the wheel scrolls nothing');
    assert.equal(await preview.frame.evaluate(() => getComputedStyle(document.getElementById('bar')).display), 'none');

    await preview.page.evaluate(() => document.getElementById('stage').contentWindow.postMessage({ type: 'navigate', slide: 0 }, '*'));
    await waitUntil(() => preview.frame.evaluate(() => window.scrollY === 0), { what: 'slide 0' });

    // An audience viewer of the same deck does report, its count of slides first and its viewport
    // after it: the parser's count, the nested slide left out.
    const reported = server.events.length;
    await openViewer(t, browser, port);
    await server.waitForEvent('audience-viewport', { from: reported });
    assert.equal((await server.call('get_presentation_state')).slide_count, 3);
  });
});

describe('the audience page', () => {
  const sizes = [
    { width: 1280, height: 720 },
    { width: 900, height: 900 },
  ];
  for (const { width, height } of sizes) {
    it(`scales the 1920 x 1080 deck frame into a ${width} x ${height} window`, async (t) => {
      const { port } = await server.present(path.join(FIXTURE_DECKS, 'linked-style/deck.html'));
      const audience = await openViewer(t, browser, port, { path: '/audience', viewport: { width, height } });
      const frame = await waitUntil(() => audience.page.frames().find((f) => f !== audience.page.mainFrame()), {
        what: 'the deck frame',
      });
      await frame.waitForLoadState('domcontentloaded');
      await frame.evaluate(() => undefined);
      await waitUntil(() => frame.evaluate(() => window.__delivered >= 1).catch(() => false), { what: 'the frame`s socket' });

      const scale = Math.min(width / 1920, height / 1080);
      const box = await audience.page.evaluate(() => {
        const r = document.getElementById('s').getBoundingClientRect();
        return { left: r.left, top: r.top, width: r.width, height: r.height };
      });
      const near = (a, b) => Math.abs(a - b) < 1;
      assert.ok(near(box.width, 1920 * scale) && near(box.height, 1080 * scale), JSON.stringify(box));
      assert.ok(near(box.left, (width - box.width) / 2) && near(box.top, (height - box.height) / 2), JSON.stringify(box));
      assert.deepEqual(await frame.evaluate(() => [window.innerWidth, window.innerHeight]), [1920, 1080]);

      // The frame is a viewer like any other: it follows, and draws in its own 1920 x 1080 space.
      const count = await delivered(frame);
      await server.call('navigate_slide', { index: 1 });
      await server.draw({ type: 'draw', action: 'start', color: '#9fff24', width: 0.004, opacity: 1, x: 0.1, y: 0.9 });
      await server.draw({ type: 'draw', action: 'move', x: 0.9, y: 0.9 });
      await server.draw({ type: 'draw', action: 'end' });
      await server.call('broadcast_cursor', { x: 0.5, y: 0.45, visible: true });
      await server.draw({ type: 'spotlight', x: 0.5, y: 0.45, radius: 0.2, visible: true });
      await waitDelivered(frame, count + 6);
      assert.equal(
        await frame.evaluate(() => document.getElementById('annotation-canvas').getContext('2d').getImageData(960, 972, 1, 1).data[3]),
        255,
      );
      await animationsDone(frame, { what: "the spotlight's fade-in" });
      const shot = await audience.page.screenshot();
      const target = SCREENSHOT_DIR || dir;
      fs.mkdirSync(target, { recursive: true });
      const file = path.join(target, `audience-${width}x${height}.png`);
      fs.writeFileSync(file, shot);
      t.diagnostic(`screenshot: ${file}`);
    });
  }
});

describe('reconnection', () => {
  it('finds the server again after it restarts on the same port', async (t) => {
    const file = writeDeck(dir, 'restart.html', activeDeck(5));
    const port = await closedPort();
    let first = await TestServer.start();
    t.after(() => first?.stop());
    assert.equal((await first.present(file, port)).port, port);
    const viewer = await openViewer(t, browser, port);
    const activeIndex = () =>
      viewer.page.evaluate(() => [...document.querySelectorAll('.slide')].findIndex((s) => s.classList.contains('active')));
    await first.call('navigate_slide', { index: 2 });
    await waitUntil(async () => (await activeIndex()) === 2, { what: 'slide 2' });

    await first.kill();
    first = null;
    const count = await delivered(viewer.page);
    const second = await TestServer.start();
    t.after(() => second.stop());
    assert.equal((await second.present(file, port)).port, port);
    await second.call('navigate_slide', { index: 3 });
    // The first retry comes 1 to 1.5 s after the loss.
    await waitDelivered(viewer.page, count + 1, 'the new server`s navigate');
    await waitUntil(async () => (await activeIndex()) === 3, { what: 'slide 3 from the new server' });
    await second.waitForEvent('audience-viewport');
    await second.call('navigate_slide', { index: 4 });
    await waitUntil(async () => (await activeIndex()) === 4, { what: 'slide 4' });
    assert.equal(await viewer.page.evaluate(() => performance.getEntriesByType('navigation').length), 1, 'the page was not reloaded');
  });
});
