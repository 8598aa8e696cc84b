// Viewers on the real presentation server, driven through the real command bridge: they follow
// the presenter's navigation, reloads, strokes, laser, spotlight, zoom and image uploads.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { bridgeWarnings } from '../support/browser.js';
import { PNG_BYTES, activeDeck, makeTempDir, scrollDeck, slotDeck, writeDeck } from '../support/fixtures.js';
import { DECKS_DIR, FIXTURE_DECKS, WITHOUT_THIRD_PARTY_DECKS } from '../support/paths.js';
import { startBrowserAndServer, stopBrowserAndServer } from '../support/real_server.js';
import { countDeliveredTexts } from '../support/routed.js';
import { delivered, keepOnLoopback, openViewer, waitDelivered } from '../support/viewer.js';
import { waitUntil } from '../support/wait.js';

let browser;
let server;
let dir;
before(async () => ({ browser, server, dir } = await startBrowserAndServer()));
after(() => stopBrowserAndServer({ browser, server, dir }));

const activeIndex = (page) =>
  page.evaluate(() => [...document.querySelectorAll('.slide')].findIndex((s) => s.classList.contains('active')));

// Whether a deck navigated by scrolling shows the slide: scrolled to its top, or as far as the
// page goes for a last slide shorter than the window.
const scrolledTo = (page, index) =>
  page.evaluate((wanted) => {
    const slides = [...document.querySelectorAll('.slide')];
    const list = slides.length ? slides : [...document.querySelectorAll('section')];
    const top = list[wanted].getBoundingClientRect().top + window.scrollY;
    const target = Math.min(top, document.documentElement.scrollHeight - window.innerHeight);
    return Math.abs(window.scrollY - target) < 2;
  }, index);
const hasActive = async (page, index) => (await activeIndex(page)) === index;

function alphaAt(page, x, y) {
  return page.evaluate(([px, py]) => document.getElementById('annotation-canvas').getContext('2d').getImageData(px, py, 1, 1).data[3], [x, y]);
}

async function navigate(viewer, index) {
  const count = await delivered(viewer.page);
  await server.call('navigate_slide', { index });
  await waitDelivered(viewer.page, count + 1, `navigate ${index}`);
}

async function send(viewers, messages) {
  const counts = await Promise.all(viewers.map((v) => delivered(v.page)));
  // One after the other: the order of the calls is the order of the broadcasts.
  for (const message of messages) {
    if (message.type === 'cursor') await server.call('broadcast_cursor', message);
    else await server.draw(message);
  }
  await Promise.all(viewers.map((v, i) => waitDelivered(v.page, counts[i] + messages.length)));
}

async function followsThrough(t, file, slides, shows) {
  const { port, slide_count: parsed } = await server.present(file);
  assert.equal(parsed, slides);
  const viewer = await openViewer(t, browser, port);
  await waitUntil(async () => (await server.call('get_presentation_state')).slide_count === slides, {
    what: 'the viewer`s slide count',
  });
  for (const [index, expected] of [
    [2, 2],
    [slides + 5, slides - 1],
    [0, 0],
  ]) {
    await navigate(viewer, index);
    await waitUntil(() => shows(viewer.page, expected), { what: `slide ${expected} of ${file}` });
  }
  assert.deepEqual(bridgeWarnings(viewer.consoleLines), []);
}

describe('a viewer follows the presenter on the fixture decks', () => {
  const decks = [
    { file: 'own-format.html', slides: 6, shows: hasActive },
    { file: 'frontend-slides.html', slides: 5, shows: scrolledTo },
    { file: 'linked-style/deck.html', slides: 3, shows: hasActive },
  ];
  for (const { file, slides, shows } of decks) {
    it(`${file}: reports its slides and shows slides 2, the last and the first`, (t) =>
      followsThrough(t, path.join(FIXTURE_DECKS, file), slides, shows));
  }
});

describe('a viewer follows the presenter on real decks', () => {
  const decks = [
    { file: 'bht-coral/template.html', slides: 10, shows: hasActive },
    { file: 'fs-cbse-cell-biology/index.html', slides: 31, shows: hasActive },
    { file: 'fs-mobile-responsive/mobile-responsive-slides.html', slides: 4, shows: scrolledTo },
    { file: 'fs-quickstart-minimal/quickstart-minimal.html', slides: 3, shows: scrolledTo },
    { file: 'shower-2012/en.htm', slides: 14, shows: scrolledTo },
  ];
  for (const { file, slides, shows } of decks) {
    it(`${file}: reports its slides and shows slides 2, the last and the first`, { skip: WITHOUT_THIRD_PARTY_DECKS }, (t) =>
      followsThrough(t, path.join(DECKS_DIR, file), slides, shows));
  }
});

describe('a viewer', () => {
  it('reports its viewport to the application', async (t) => {
    const { port } = await server.present(writeDeck(dir, 'viewport.html', scrollDeck(2)));
    const before = server.events.length;
    await openViewer(t, browser, port, { viewport: { width: 1024, height: 600 } });
    const event = await server.waitForEvent('audience-viewport', { from: before });
    assert.deepEqual(event.payload, [1024, 576]);
  });

  it('starts on the slide the presenter is on when it connects', async (t) => {
    const { port } = await server.present(writeDeck(dir, 'late.html', activeDeck(5)));
    await server.call('navigate_slide', { index: 3 });
    const viewer = await openViewer(t, browser, port);
    await waitUntil(async () => (await activeIndex(viewer.page)) === 3, { what: 'slide 3' });
  });
});

describe('a new deck reloads the viewer', () => {
  it('shows the new deck after another start on the same port', async (t) => {
    const first = writeDeck(dir, 'first.html', activeDeck(3).replace('Slide 0', 'First deck'));
    const second = writeDeck(dir, 'second.html', activeDeck(4).replace('Slide 0', 'Second deck'));
    const { port } = await server.present(first);
    const viewer = await openViewer(t, browser, port);
    await navigate(viewer, 2);
    assert.match(await viewer.page.textContent('body'), /First deck/);

    const again = await server.present(second, port);
    assert.equal(again.port, port, 'the port is free again once the old server is stopped');
    await waitUntil(async () => /Second deck/.test((await viewer.page.textContent('body').catch(() => '')) || ''), {
      what: 'the second deck',
      timeout: 8000,
    });
    await waitDelivered(viewer.page, 1, 'the new socket`s first navigate');
    assert.equal(await activeIndex(viewer.page), 0);
    await waitUntil(async () => (await server.call('get_presentation_state')).slide_count === 4, { what: 'the new count' });
    await navigate(viewer, 1);
    assert.equal(await activeIndex(viewer.page), 1);
  });
});

describe('annotations through the server', () => {
  it('draws, erases and clears strokes, and moves the laser dot', async (t) => {
    const { port } = await server.present(writeDeck(dir, 'draw.html', scrollDeck(3)));
    const viewer = await openViewer(t, browser, port);
    await send(
      [viewer],
      [
        { type: 'draw', action: 'start', color: '#00ff00', width: 0.01, opacity: 1, x: 0.1, y: 0.5 },
        { type: 'draw', action: 'move', x: 0.9, y: 0.5 },
        { type: 'draw', action: 'end' },
        { type: 'draw', action: 'erase', x: 0.5, y: 0.5, width: 0.03 },
        { type: 'cursor', x: 0.25, y: 0.75, visible: true },
      ],
    );
    assert.equal(await alphaAt(viewer.page, 200, 225), 255);
    assert.equal(await alphaAt(viewer.page, 400, 225), 0, 'erased');
    assert.deepEqual(
      await viewer.page.evaluate(() => {
        const dot = document.getElementById('laser-pointer');
        return [dot.style.left, dot.style.top, dot.style.opacity];
      }),
      ['25%', '75%', '1'],
    );
    await send([viewer], [{ type: 'draw', action: 'clear' }, { type: 'cursor', x: 0, y: 0, visible: false }]);
    assert.equal(await alphaAt(viewer.page, 200, 225), 0);
    assert.equal(await viewer.page.evaluate(() => document.getElementById('laser-pointer').style.opacity), '0');
  });

  it('fades the laser trail 2 s after the release, gone at 3.5 s', async (t) => {
    const { port } = await server.present(writeDeck(dir, 'laser.html', scrollDeck(3)));
    const viewer = await openViewer(t, browser, port, { clock: true });
    const trail = () =>
      viewer.page.evaluate(() => {
        const canvas = document.getElementById('laser-draw-canvas');
        return [canvas.style.opacity, canvas.getContext('2d').getImageData(200, 45, 1, 1).data[3]];
      });
    await send(
      [viewer],
      [
        { type: 'draw', action: 'laserStart', x: 0.1, y: 0.1 },
        { type: 'draw', action: 'laserMove', x: 0.5, y: 0.1 },
        { type: 'draw', action: 'laserEnd' },
      ],
    );
    assert.deepEqual(await trail(), ['1', 255]);
    await viewer.page.clock.runFor(1999);
    assert.deepEqual(await trail(), ['1', 255]);
    await viewer.page.clock.runFor(1);
    assert.deepEqual(await trail(), ['0', 255]);
    await viewer.page.clock.runFor(1500);
    assert.deepEqual(await trail(), ['1', 0]);
  });

  it('shows the spotlight and zoom the presenter sends, and a navigate takes them away', async (t) => {
    const { port } = await server.present(writeDeck(dir, 'zoom.html', activeDeck(3)));
    const viewer = await openViewer(t, browser, port);
    await send(
      [viewer],
      [
        { type: 'spotlight', x: 0.5, y: 0.25, radius: 0.2, visible: true },
        { type: 'zoom', x: 0.25, y: 0.5, scale: 2.5, visible: true },
      ],
    );
    const state = () =>
      viewer.page.evaluate(() => ({
        spotlight: document.getElementById('spotlight-overlay').style.opacity,
        gradient: document.getElementById('spotlight-overlay').style.backgroundImage,
        zoom: document.querySelector('.slide.active').style.transform,
        origin: document.querySelector('.slide.active').style.transformOrigin,
      }));
    assert.deepEqual(await state(), {
      spotlight: '1',
      gradient: 'radial-gradient(160px at 50% 25%, transparent 100%, rgba(0, 0, 0, 0.75) 100%)',
      zoom: 'scale(2.5)',
      origin: '25% 50%',
    });
    await navigate(viewer, 1);
    const afterMove = await state();
    assert.equal(afterMove.spotlight, '0');
    assert.equal(afterMove.zoom, '');
    assert.equal(await viewer.page.evaluate(() => document.querySelector('#s0').style.transform), '');
  });

  it('keeps two viewers in step with the presenter', async (t) => {
    const { port } = await server.present(writeDeck(dir, 'two.html', activeDeck(5)));
    const viewers = [await openViewer(t, browser, port), await openViewer(t, browser, port, { viewport: { width: 640, height: 360 } })];
    const snapshot = (viewer) =>
      viewer.page.evaluate(() => {
        const canvas = document.getElementById('annotation-canvas');
        const context = canvas && canvas.getContext('2d');
        const at = (fx, fy) => (context ? context.getImageData(Math.round(fx * innerWidth), Math.round(fy * innerHeight), 1, 1).data[3] : 0);
        return {
          slide: [...document.querySelectorAll('.slide')].findIndex((s) => s.classList.contains('active')),
          stroke: at(0.5, 0.5),
          dot: document.getElementById('laser-pointer')?.style.left ?? null,
          zoom: document.querySelector('.slide.active').style.transform,
        };
      });
    const steps = [
      { messages: [], expected: { slide: 0, stroke: 0, dot: null, zoom: '' } },
      {
        messages: [
          { type: 'draw', action: 'start', color: '#ff0000', width: 0.01, opacity: 1, x: 0.2, y: 0.5 },
          { type: 'draw', action: 'move', x: 0.8, y: 0.5 },
          { type: 'draw', action: 'end' },
          { type: 'cursor', x: 0.5, y: 0.5, visible: true },
        ],
        expected: { slide: 0, stroke: 255, dot: '50%', zoom: '' },
      },
      { navigate: 3, expected: { slide: 3, stroke: 0, dot: '50%', zoom: '' } },
      { messages: [{ type: 'zoom', x: 0.5, y: 0.5, scale: 2.5, visible: true }], expected: { slide: 3, stroke: 0, dot: '50%', zoom: 'scale(2.5)' } },
      { navigate: 4, expected: { slide: 4, stroke: 0, dot: '50%', zoom: '' } },
    ];
    for (const { messages, navigate: index, expected } of steps) {
      if (index !== undefined) {
        const counts = await Promise.all(viewers.map((v) => delivered(v.page)));
        await server.call('navigate_slide', { index });
        await Promise.all(viewers.map((v, i) => waitDelivered(v.page, counts[i] + 1)));
      } else if (messages.length) {
        await send(viewers, messages);
      }
      for (const viewer of viewers) assert.deepEqual(await snapshot(viewer), expected);
    }
  });
});

describe('image slots through the server', () => {
  it('shows an uploaded picture in every viewer and in viewers that come later', async (t) => {
    const deckDir = makeTempDir();
    t.after(() => fs.rmSync(deckDir, { recursive: true, force: true }));
    const { port } = await server.present(writeDeck(deckDir, 'slots.html', slotDeck()));
    const viewer = await openViewer(t, browser, port);
    await waitUntil(() => viewer.page.evaluate(() => document.querySelector('#hero .image-placeholder').innerHTML === ''), {
      what: 'the emptied placeholder',
    });

    const form = new FormData();
    form.append('slot', 'hero');
    form.append('file', new Blob([PNG_BYTES], { type: 'image/png' }), 'Hero.PNG');
    const count = await delivered(viewer.page);
    const answer = await fetch(`http://127.0.0.1:${port}/upload-image`, { method: 'POST', body: form });
    assert.equal(answer.status, 200);
    assert.deepEqual(await answer.json(), { path: '/slides/assets/hero.png' });
    await waitDelivered(viewer.page, count + 1, 'image_updated');
    const loaded = () =>
      viewer.page.evaluate(() => {
        const image = document.querySelector('#hero img.slot-image');
        return image && image.complete ? [image.getAttribute('src').replace(/\d+$/, 'T'), image.naturalWidth] : null;
      });
    assert.deepEqual(await waitUntil(loaded, { what: 'the uploaded picture' }), ['/slides/assets/hero.png?t=T', 1]);
    assert.ok(fs.existsSync(path.join(deckDir, 'assets', 'hero.png')));

    const later = await openViewer(t, browser, port);
    const laterLoaded = () =>
      later.page.evaluate(() => {
        const image = document.querySelector('#hero img.slot-image');
        return image && image.complete && image.naturalWidth === 1;
      });
    await waitUntil(laterLoaded, { what: 'the picture from the manifest' });
  });
});

// The viewer's own report of its slide count, as it sends it over the socket; a viewer that keeps
// the page of `openViewer` and records the texts it sends.
async function openReportingViewer(t, port) {
  const context = await browser.newContext({ viewport: { width: 800, height: 450 } });
  t.after(() => context.close());
  await keepOnLoopback(context);
  const page = await context.newPage();
  const sent = [];
  page.on('websocket', (socket) => socket.on('framesent', (frame) => sent.push(String(frame.payload))));
  await page.addInitScript(countDeliveredTexts);
  await page.goto(`http://127.0.0.1:${port}/`, { waitUntil: 'domcontentloaded' });
  await waitDelivered(page, 1, 'the first navigate');
  const report = await waitUntil(() => sent.map((text) => JSON.parse(text)).find((message) => message.type === 'slideCount'), {
    what: 'the slide count report',
  });
  return { page, report };
}

// The text of slide `index` as the parser cut it: the element of its single-slide page.
async function parsedSlide(page, port, index) {
  const response = await page.request.get(`http://127.0.0.1:${port}/slide/${index}`);
  assert.equal(response.status(), 200);
  const html = await response.text();
  return page.evaluate((text) => {
    const slide = new DOMParser().parseFromString(text, 'text/html').body.firstElementChild;
    return { tag: slide.tagName, text: slide.textContent };
  }, html);
}

// Whether the viewer shows that slide: the one element of the deck page with its markup's tag and
// text, scrolled to (as far as the page goes, for a last slide shorter than the window).
function showsSlide(page, slide) {
  return page.evaluate(({ tag, text }) => {
    const matches = [...document.getElementsByTagName(tag)].filter((element) => element.textContent === text);
    if (matches.length !== 1) return `${matches.length} elements hold the slide's text`;
    const top = matches[0].getBoundingClientRect().top + window.scrollY;
    const target = Math.min(top, document.documentElement.scrollHeight - window.innerHeight);
    return Math.abs(window.scrollY - target) < 2;
  }, slide);
}

describe('the parser`s slides in every viewer', () => {
  const decks = [
    { name: 'the nested-slides fixture', file: path.join(FIXTURE_DECKS, 'nested-slides.html'), slides: 6 },
    // Elements with the class whose opening tags the parser passes over (a class on the next line,
    // two blanks, no quotes), which the page alone cannot tell from slides.
    { name: 'the openings-over-lines fixture', file: path.join(FIXTURE_DECKS, 'openings-over-lines.html'), slides: 3 },
    {
      name: 'bht-mat (a cover whose class stands on the next line)',
      file: DECKS_DIR && path.join(DECKS_DIR, 'bht-mat/template.html'),
      slides: 7,
      skip: WITHOUT_THIRD_PARTY_DECKS,
      countOnly: true,
    },
    {
      name: 'deckjs-introduction',
      file: DECKS_DIR && path.join(DECKS_DIR, 'deckjs-introduction/index.html'),
      slides: 11,
      skip: WITHOUT_THIRD_PARTY_DECKS,
    },
  ];
  for (const { name, file, slides, skip = false, countOnly = false } of decks) {
    it(`${name}: every viewer counts the parser's slides${countOnly ? '' : ' and shows its slide n for n'}`, { skip }, async (t) => {
      const { port, slide_count: parsed } = await server.present(file);
      assert.equal(parsed, slides);
      const { page, report } = await openReportingViewer(t, port);
      assert.deepEqual(report, { type: 'slideCount', count: slides });
      // A deck that lays its slides side by side and moves them itself: the count is what must agree.
      if (countOnly) return;
      const wrong = [];
      for (let index = 0; index < slides; index++) {
        const count = await delivered(page);
        await server.call('navigate_slide', { index });
        await waitDelivered(page, count + 1, `navigate ${index}`);
        const shown = await showsSlide(page, await parsedSlide(page, port, index));
        if (shown !== true) wrong.push(`${index}: ${shown}`);
      }
      assert.deepEqual(wrong, [], `slides the viewer did not show for their index in ${name}`);
    });
  }
});

describe('a zoom on a deck scrolled from slide to slide', () => {
  // The centre of slide n's mark, in the viewport.
  const markCentre = (page, index) =>
    page.evaluate((n) => {
      const box = document.getElementById(`mark-${n}`).getBoundingClientRect();
      return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
    }, index);
  const near = (a, b) => Math.abs(a.x - b.x) < 1.5 && Math.abs(a.y - b.y) < 1.5;

  it('magnifies the slide in view around the point, at a second point too, and lets go', async (t) => {
    const { port } = await server.present(path.join(FIXTURE_DECKS, 'long-scroll.html'));
    const viewer = await openViewer(t, browser, port);
    const { innerWidth: width, innerHeight: height } = await viewer.page.evaluate(() => ({ innerWidth, innerHeight }));
    await navigate(viewer, 7);
    await waitUntil(() => viewer.page.evaluate(() => window.scrollY > 0), { what: 'the deck scrolled to slide 7' });
    const still = await markCentre(viewer.page, 7);

    // Magnified about the point, each point of what is in view moves away from it by the scale.
    for (const point of [
      { x: 0.5, y: 0.5 },
      { x: 0.2, y: 0.8 },
    ]) {
      await send([viewer], [{ type: 'zoom', ...point, scale: 2.5, visible: true }]);
      const centre = { x: point.x * width, y: point.y * height };
      const expected = { x: centre.x + 2.5 * (still.x - centre.x), y: centre.y + 2.5 * (still.y - centre.y) };
      await waitUntil(async () => near(await markCentre(viewer.page, 7), expected), {
        what: `slide 7's mark magnified about ${JSON.stringify(point)}: expected ${JSON.stringify(expected)}`,
      });
      const under = await viewer.page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest('.slide')?.id, [centre.x, centre.y]);
      assert.equal(under, 's7', `the slide under the zoom point ${JSON.stringify(point)}`);
    }
    await send([viewer], [{ type: 'zoom', visible: false }]);
    await waitUntil(async () => near(await markCentre(viewer.page, 7), still), { what: 'the mark back in place' });
  });
});
