// Every single-slide page of real decks renders something: these pages are the presenter's
// thumbnails, and decks that hide all slides but the current one (with `visibility`, `opacity`
// or `display`) must still show each slide on its own page.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { launchBrowser } from '../support/browser.js';
import { DECKS_DIR, FIXTURE_DECKS, REPO_ROOT, WITHOUT_THIRD_PARTY_DECKS } from '../support/paths.js';
import { TestServer } from '../support/test_server.js';
import { keepOnLoopback } from '../support/viewer.js';
import { animationsDone } from '../support/wait.js';

// Each hides the slides it does not show in its own way: opacity and visibility, display, or not
// at all (a deck scrolled from slide to slide).
const DECKS = [
  ['the sample deck', path.join(REPO_ROOT, 'samples/introducing-tessavaron.html')],
  ['the own-format fixture', path.join(FIXTURE_DECKS, 'own-format.html')],
  ['the linked-style fixture', path.join(FIXTURE_DECKS, 'linked-style/deck.html')],
  ['the frontend-slides fixture', path.join(FIXTURE_DECKS, 'frontend-slides.html')],
  ['bht-coral', DECKS_DIR && path.join(DECKS_DIR, 'bht-coral/template.html'), WITHOUT_THIRD_PARTY_DECKS],
];

// A page is blank when its screenshot, downsampled to 96 x 54, holds one or two colours (a
// background, perhaps with a border or a bar of chrome).
async function distinctColours(page, png) {
  return page.evaluate(async (base64) => {
    const image = new Image();
    image.src = `data:image/png;base64,${base64}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = 96;
    canvas.height = 54;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0, 96, 54);
    const data = context.getImageData(0, 0, 96, 54).data;
    const colours = new Set();
    for (let i = 0; i < data.length; i += 4) colours.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
    return colours.size;
  }, png.toString('base64'));
}

let browser;
let server;
before(async () => {
  [browser, server] = await Promise.all([launchBrowser(), TestServer.start()]);
});
after(async () => {
  await Promise.all([browser?.close(), server?.stop()]);
});

describe('single-slide pages', () => {
  for (const [name, file, skip = false] of DECKS) {
    it(`of ${name} are none of them blank at 960 x 540`, { skip }, async (t) => {
      const { port, slide_count: count } = await server.present(file);
      assert.ok(count > 1, `${name} has ${count} slides`);
      const context = await browser.newContext({ viewport: { width: 960, height: 540 } });
      t.after(() => context.close());
      await keepOnLoopback(context);
      const page = await context.newPage();
      const blank = [];
      for (let index = 0; index < count; index++) {
        await page.goto(`http://127.0.0.1:${port}/slide/${index}`, { waitUntil: 'load' });
        await page.evaluate(() => document.fonts.ready);
        // Decks fade their slides in: the picture is taken once the fade has ended.
        await animationsDone(page, { what: `the fade-in of slide page ${index}` });
        const colours = await distinctColours(page, await page.screenshot());
        if (colours <= 2) blank.push(`${index} (${colours} colours)`);
      }
      assert.deepEqual(blank, [], `blank slide pages of ${name}`);
      t.diagnostic(`${count} slide pages of ${name} rendered`);
    });
  }
});
