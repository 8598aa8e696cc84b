// The colour behind a deck. A deck that paints no background of its own is shown on white, the
// background a browser gives a page, in the audience page's frame as in a tab of its own; a deck
// that paints one shows it unchanged, to the frame's edges; the bands around the audience page's
// 16:9 frame stay black.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { FIXTURE_DECKS, SCREENSHOT_DIR } from '../support/paths.js';
import { coloursAt } from '../support/pixels.js';
import { startBrowserAndServer, stopBrowserAndServer } from '../support/real_server.js';
import { openViewer } from '../support/viewer.js';
import { waitUntil } from '../support/wait.js';

let browser;
let server;
let dir;
before(async () => ({ browser, server, dir } = await startBrowserAndServer()));
after(() => stopBrowserAndServer({ browser, server, dir }));

const hex = ([r, g, b]) => `#${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;

// An empty part of each deck's first slide, as fractions of the slide (its text sits top left).
const EMPTY_SPOT = [0.8, 0.75];

const DECKS = [
  { name: 'a deck with no background of its own', file: 'no-background.html', colour: '#ffffff' },
  { name: 'a deck that paints html and body', file: 'own-format.html', colour: '#10141c' },
  // Its body's colour shows below the first slide, at the frame's lower edge.
  { name: 'a deck whose slides paint their own', file: 'frontend-slides.html', colour: '#f3e2cf', alsoPaints: ['#fdf6ee'] },
];

describe('the background behind a deck', () => {
  for (const { name, file, colour, alsoPaints = [] } of DECKS) {
    it(`of ${name} is ${colour} in the audience frame and in a tab, the letterbox black`, async (t) => {
      const { port } = await server.present(path.join(FIXTURE_DECKS, file));
      // Wider than tall for the frame: black bands above and below it.
      const width = 1000;
      const height = 800;
      const audience = await openViewer(t, browser, port, { path: '/audience', viewport: { width, height } });
      const frame = await waitUntil(() => audience.page.frames().find((f) => f !== audience.page.mainFrame()), {
        what: 'the deck frame',
      });
      await waitUntil(() => frame.evaluate(() => window.__delivered >= 1).catch(() => false), { what: 'the frame`s socket' });
      await frame.evaluate(() => document.fonts.ready);

      const box = await audience.page.evaluate(() => {
        const r = document.getElementById('s').getBoundingClientRect();
        return { left: r.left, top: r.top, width: r.width, height: r.height };
      });
      const inFrame = [box.left + EMPTY_SPOT[0] * box.width, box.top + EMPTY_SPOT[1] * box.height];
      const bands = [
        [width / 2, box.top / 2],
        [width / 2, box.top + box.height + box.top / 2],
      ];
      // The rows that the frame's top and bottom edges cross: pixels it covers only in part.
      const edges = [
        [width / 2, Math.floor(box.top)],
        [width / 2, Math.floor(box.top + box.height)],
      ];
      const shot = await audience.page.screenshot();
      const colours = await coloursAt(audience.page, shot, [inFrame, ...bands, ...edges]);
      const [slide, above, below] = colours.slice(0, 3).map(hex);
      const target = SCREENSHOT_DIR || dir;
      fs.mkdirSync(target, { recursive: true });
      const saved = path.join(target, `background-${path.basename(file, '.html')}.png`);
      fs.writeFileSync(saved, shot);
      t.diagnostic(`screenshot: ${saved}`);
      assert.equal(slide, colour, 'behind the slide in the audience frame');
      assert.deepEqual([above, below], ['#000000', '#000000'], 'the letterbox');
      // There the deck blends into the black around it: no brighter than the deck's own colours,
      // so a dark deck gets no light seam along its edges.
      const own = [colour, ...alsoPaints].map((c) => [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16)));
      const brightest = [0, 1, 2].map((i) => Math.max(...own.map((c) => c[i])));
      for (const edge of colours.slice(3)) {
        assert.ok(
          edge.every((value, i) => value <= brightest[i] + 3),
          `the frame's edge is ${hex(edge)}, the deck ${[colour, ...alsoPaints].join(' and ')}`,
        );
      }

      // The same deck in a tab of its own, the way a browser shows any page.
      const tab = await openViewer(t, browser, port, { viewport: { width: 960, height: 540 } });
      await tab.page.evaluate(() => document.fonts.ready);
      const [inTab] = await coloursAt(tab.page, await tab.page.screenshot(), [[EMPTY_SPOT[0] * 960, EMPTY_SPOT[1] * 540]]);
      assert.equal(hex(inTab), colour, 'behind the slide in a tab');
    });
  }
});
