// Every single-slide page of real decks renders something: these pages are the presenter's
// thumbnails, and decks that hide all slides but the current one (with `visibility`, `opacity`
// or `display`) must still show each slide on its own page.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { launchBrowser } from '../support/browser.js';
import { makeTempDir, writeDeck } from '../support/fixtures.js';
import { DECKS_DIR, FIXTURE_DECKS, REPO_ROOT, WITHOUT_THIRD_PARTY_DECKS } from '../support/paths.js';
import { TestServer } from '../support/test_server.js';
import { keepOnLoopback } from '../support/viewer.js';
import { animationsDone, waitUntil } from '../support/wait.js';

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

// Block slides: a heading, a paragraph and a code block, stacked.
function blockDeck(css, firstClass = '') {
  const slide = (i, extra) => `<div class="slide${extra}" id="s${i}"><h1 id="h${i}">Heading ${i}</h1>
<p id="p${i}">A paragraph of the slide, long enough to be a line of text.</p>
<pre id="c${i}"><code>const slide = ${i};
console.log(slide);</code></pre></div>`;
  return `<!DOCTYPE html><html><head><meta charset="UTF-8"><meta name="generator" content="tessavaron"><style>
html, body { margin: 0; overflow: hidden; font-family: sans-serif; }
.slide { height: 100vh; box-sizing: border-box; padding: 6vh 6vw; }
${css}</style></head><body>
${slide(0, firstClass)}
${slide(1, '')}
${slide(2, '')}
</body></html>`;
}

// Where each part of slide `index` lies within the slide's own box, and the slide's size.
function layoutOf(frame, index) {
  return frame.evaluate((i) => {
    const slide = document.getElementById(`s${i}`).getBoundingClientRect();
    const parts = {};
    for (const id of [`h${i}`, `p${i}`, `c${i}`]) {
      const box = document.getElementById(id).getBoundingClientRect();
      parts[id] = [box.left - slide.left, box.top - slide.top, box.width, box.height].map(Math.round);
    }
    return { size: [Math.round(slide.width), Math.round(slide.height)], parts };
  }, index);
}

describe('a slide page lays its slide out as the deck page does', () => {
  const decks = [
    ['stacked block slides', blockDeck('')],
    [
      'block slides the deck shows by a class of its own',
      blockDeck('.slide { display: none; } .slide.visible-slide { display: block; }', ' visible-slide'),
    ],
    ['slides the deck shows by the class active', blockDeck('.slide { display: none; } .slide.active { display: block; }', ' active')],
  ];
  for (const [name, text] of decks) {
    it(`for ${name}`, async (t) => {
      const dir = makeTempDir();
      t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
      const { port } = await server.present(writeDeck(dir, 'deck.html', text));
      const context = await browser.newContext({ viewport: { width: 960, height: 540 } });
      t.after(() => context.close());
      const page = await context.newPage();
      for (const index of [0, 1]) {
        await page.goto(`http://127.0.0.1:${port}/slide/${index}`, { waitUntil: 'load' });
        const alone = await layoutOf(page, index);
        await page.goto(`http://127.0.0.1:${port}/`, { waitUntil: 'load' });
        await server.call('navigate_slide', { index });
        await waitUntil(
          () =>
            page.evaluate((i) => {
              const box = document.getElementById(`s${i}`).getBoundingClientRect();
              return box.height > 0 && Math.abs(box.top) < 1;
            }, index),
          { what: `the deck page to show slide ${index}` },
        );
        assert.deepEqual(alone, await layoutOf(page, index), `slide ${index}`);
      }
    });
  }
});
