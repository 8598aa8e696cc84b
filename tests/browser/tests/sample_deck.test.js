// The sample deck that comes with the program, on the real server: its slides keep all their
// content inside the 16:9 frame at any size a page shows them, the deck page (which the deck's
// script drives) and the single-slide pages (where no script of the deck runs) alike, and its
// sharing slide names the audience address of the server that shows it.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { REPO_ROOT } from '../support/paths.js';
import { startBrowserAndServer, stopBrowserAndServer } from '../support/real_server.js';
import { keepOnLoopback, openViewer } from '../support/viewer.js';
import { waitUntil } from '../support/wait.js';

const SAMPLE = path.join(REPO_ROOT, 'samples/introducing-tessavaron.html');
// The slide that tells the audience where to look.
const SHARING_SLIDE = 5;

let browser;
let server;
let dir;
before(async () => ({ browser, server, dir } = await startBrowserAndServer()));
after(() => stopBrowserAndServer({ browser, server, dir }));

// What of the shown slide lies outside its frame, the deck's 16:9 stage or, on a single-slide
// page, the slide itself: one line per element that sticks out by more than a pixel.
function outside(selector) {
  const slide = document.querySelector(selector);
  const stage = document.querySelector('.deck') ?? slide;
  const frame = stage.getBoundingClientRect();
  const found = [];
  for (const element of [slide, ...slide.querySelectorAll('*')]) {
    if (element.closest('script')) continue;
    const r = element.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) continue;
    const by = Math.max(frame.left - r.left, frame.top - r.top, r.right - frame.right, r.bottom - frame.bottom);
    if (by > 1) found.push(`${element.tagName.toLowerCase()}.${element.className} by ${Math.round(by)} px`);
  }
  return { found, frame: { width: frame.width, height: frame.height } };
}

const SIZES = [
  [1920, 1080],
  [1280, 720],
  [960, 540],
  [480, 270],
  [1000, 800],
  [800, 1000],
];

describe('the sample deck', () => {
  it('keeps every slide inside its 16:9 frame at any size, on the deck page and on each slide page', async (t) => {
    const { port, slide_count: count } = await server.present(SAMPLE);
    assert.equal(count, 11);
    const failures = [];
    for (const [width, height] of SIZES) {
      const context = await browser.newContext({ viewport: { width, height } });
      t.after(() => context.close());
      await keepOnLoopback(context);
      const page = await context.newPage();

      await page.goto(`http://127.0.0.1:${port}/`, { waitUntil: 'load' });
      await page.evaluate(() => document.fonts.ready);
      for (let index = 0; index < count; index++) {
        await page.evaluate((i) => window.goTo(i), index);
        const { found, frame } = await page.evaluate(outside, '.slide.active');
        const fitted = Math.min(width / 1920, height / 1080);
        if (Math.abs(frame.width - 1920 * fitted) > 1 || Math.abs(frame.height - 1080 * fitted) > 1) {
          failures.push(`${width}x${height} deck page: the stage is ${frame.width} x ${frame.height}`);
        }
        if (found.length) failures.push(`${width}x${height} deck page, slide ${index}: ${found.slice(0, 3).join(', ')}`);
      }

      // Single-slide pages carry no script of the deck: the layout alone must fit.
      for (let index = 0; index < count; index++) {
        await page.goto(`http://127.0.0.1:${port}/slide/${index}`, { waitUntil: 'load' });
        await page.evaluate(() => document.fonts.ready);
        const { found } = await page.evaluate(outside, '.slide');
        if (found.length) failures.push(`${width}x${height} slide page ${index}: ${found.slice(0, 3).join(', ')}`);
      }
    }
    assert.deepEqual(failures, []);
  });

  it('names the audience address of the server that shows it, on whatever port that is', async (t) => {
    const { port } = await server.present(SAMPLE);
    assert.notEqual(port, 9527, 'the test server took a port of its own');
    const expected = `http://localhost:${port}/audience`;

    // A tab on the deck page, and the deck inside the audience page.
    const tab = await openViewer(t, browser, port);
    await tab.page.evaluate((i) => window.goTo(i), SHARING_SLIDE);
    assert.equal(await tab.page.locator('.slide.active .url').textContent(), expected);

    const audience = await openViewer(t, browser, port, { path: '/audience' });
    const frame = await waitUntil(() => audience.page.frames().find((f) => f !== audience.page.mainFrame() && f.url().endsWith('/')), {
      what: 'the deck frame',
    });
    await waitUntil(() => frame.evaluate(() => document.readyState === 'complete').catch(() => false), { what: 'the deck' });
    assert.equal(await frame.locator(`.slide[data-slide="${SHARING_SLIDE}"] .url`).textContent(), expected);
  });
});
