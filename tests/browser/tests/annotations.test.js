// The presenter's annotations as a viewer renders them: overlays, strokes (read back as canvas
// pixels), the laser trail and its fade, spotlight, zoom and the laser dot.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { launchBrowser } from '../support/browser.js';
import { activeDeck, scrollDeck } from '../support/fixtures.js';
import { coloursAt } from '../support/pixels.js';
import { deliver, openRoutedDeck } from '../support/routed.js';
import { animationsDone, waitUntil } from '../support/wait.js';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

// Styles a deck might carry that must not reach the overlays.
const HOSTILE_STYLE = `<style>
  div, canvas { position: static !important; z-index: 1 !important; pointer-events: auto !important; width: 5px !important; }
</style>`;

const sendAll = deliver;

const draw = (action, fields = {}) => ({ type: 'draw', action, ...fields });

function pixel(page, id, x, y) {
  return page.evaluate(
    ([canvasId, px, py]) => {
      const canvas = document.getElementById(canvasId);
      return [...canvas.getContext('2d').getImageData(px, py, 1, 1).data];
    },
    [id, x, y],
  );
}

function paintedPixels(page, id) {
  return page.evaluate((canvasId) => {
    const canvas = document.getElementById(canvasId);
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let count = 0;
    for (let i = 3; i < data.length; i += 4) if (data[i] !== 0) count += 1;
    return count;
  }, id);
}

function overlay(page, id) {
  return page.evaluate((elementId) => {
    const element = document.getElementById(elementId);
    if (!element) return null;
    const computed = getComputedStyle(element);
    const important = ['position', 'z-index', 'width', 'height', 'pointer-events'].every(
      (name) => element.style.getPropertyPriority(name) === 'important',
    );
    return {
      tag: element.tagName.toLowerCase(),
      parent: element.parentElement === document.documentElement,
      position: computed.position,
      zIndex: computed.zIndex,
      width: computed.width,
      height: computed.height,
      left: computed.left,
      top: computed.top,
      pointerEvents: computed.pointerEvents,
      opacity: element.style.opacity,
      important,
    };
  }, id);
}

async function openViewer(t, options = {}) {
  return openRoutedDeck(t, browser, { deck: options.deck || scrollDeck(3, HOSTILE_STYLE), ...options });
}

describe('overlays', () => {
  it('are made on first use, above the deck, out of the pointer`s way', async (t) => {
    const viewer = await openViewer(t);
    const { page } = viewer;
    const ids = ['laser-pointer', 'annotation-canvas', 'laser-draw-canvas', 'spotlight-overlay'];
    await sendAll(viewer, [{ type: 'spotlight', visible: false }, { type: 'zoom', visible: false }]);
    for (const id of ids) assert.equal(await overlay(page, id), null, `${id} before use`);

    await sendAll(viewer, [
      { type: 'cursor', x: 0.25, y: 0.5, visible: true },
      draw('start', { color: '#ff0000', width: 0.003, opacity: 1, x: 0.5, y: 0.5 }),
      draw('laserStart', { x: 0.5, y: 0.5 }),
      { type: 'spotlight', x: 0.5, y: 0.5, radius: 0.12, visible: true },
    ]);
    const full = { position: 'fixed', width: '800px', height: '450px', left: '0px', top: '0px', pointerEvents: 'none', parent: true, important: true };
    assert.deepEqual(await overlay(page, 'laser-pointer'), {
      tag: 'div', parent: true, position: 'fixed', zIndex: '2147483647', width: '20px', height: '20px',
      left: '200px', top: '225px', pointerEvents: 'none', opacity: '1', important: true,
    });
    assert.deepEqual(await overlay(page, 'annotation-canvas'), { ...full, tag: 'canvas', zIndex: '2147483646', opacity: '' });
    assert.deepEqual(await overlay(page, 'laser-draw-canvas'), { ...full, tag: 'canvas', zIndex: '2147483645', opacity: '1' });
    assert.deepEqual(await overlay(page, 'spotlight-overlay'), { ...full, tag: 'div', zIndex: '2147483645', opacity: '1' });

    const dot = await page.evaluate(() => {
      const s = getComputedStyle(document.getElementById('laser-pointer'));
      return [s.borderRadius, s.backgroundColor, s.boxShadow, s.transform, s.margin, s.padding, s.display];
    });
    assert.deepEqual(dot, ['50%', 'rgb(255, 0, 0)', 'rgba(255, 0, 0, 0.5) 0px 0px 16px 8px', 'matrix(1, 0, 0, 1, -10, -10)', '0px', '0px', 'block']);
  });

  it('size the annotation canvas by the pixel ratio and the trail canvas in CSS pixels', async (t) => {
    const viewer = await openViewer(t, { contextOptions: { deviceScaleFactor: 2 } });
    await sendAll(viewer, [draw('laserStart', { x: 0.1, y: 0.1 }), draw('clear')]);
    const sizes = await viewer.page.evaluate(() =>
      ['annotation-canvas', 'laser-draw-canvas'].map((id) => [document.getElementById(id).width, document.getElementById(id).height]),
    );
    assert.deepEqual(sizes, [
      [1600, 900],
      [800, 450],
    ]);
  });

  it('moves and hides the laser dot', async (t) => {
    const viewer = await openViewer(t);
    await sendAll(viewer, [{ type: 'cursor', x: 1, y: 0, visible: true }]);
    await waitUntil(async () => (await overlay(viewer.page, 'laser-pointer'))?.left === '800px', { what: 'the dot' });
    viewer.socket.send({ type: 'cursor', visible: false });
    await waitUntil(async () => (await overlay(viewer.page, 'laser-pointer')).opacity === '0', { what: 'the hidden dot' });
    const hidden = await overlay(viewer.page, 'laser-pointer');
    assert.equal(hidden.left, '800px', 'hiding keeps the position');
    assert.equal(hidden.top, '0px');
  });
});

describe('strokes', () => {
  it('draws a pen stroke in its colour and width, and nothing for a move without a start', async (t) => {
    const viewer = await openViewer(t);
    await sendAll(viewer, [draw('move', { x: 0.5, y: 0.5 }), draw('end')]);
    assert.equal(await paintedPixels(viewer.page, 'annotation-canvas'), 0);

    await sendAll(viewer, [
      draw('start', { color: '#00ff00', width: 0.01, opacity: 1, x: 0.1, y: 0.5 }),
      draw('move', { x: 0.3, y: 0.5 }),
      draw('move', { x: 0.5, y: 0.5 }),
      draw('end'),
      draw('move', { x: 0.9, y: 0.9 }),
    ]);
    const { page } = viewer;
    assert.deepEqual(await pixel(page, 'annotation-canvas', 200, 225), [0, 255, 0, 255]);
    assert.deepEqual(await pixel(page, 'annotation-canvas', 380, 228), [0, 255, 0, 255], 'within the 8 px width');
    assert.equal((await pixel(page, 'annotation-canvas', 200, 235))[3], 0, 'outside the width');
    assert.equal((await pixel(page, 'annotation-canvas', 600, 225))[3], 0, 'past the end');
    assert.equal((await pixel(page, 'annotation-canvas', 700, 400))[3], 0, 'a move after the end draws nothing');
  });

  it('draws red at 0.003 of the width when colour and width are missing', async (t) => {
    const viewer = await openViewer(t);
    await sendAll(viewer, [draw('start', { x: 0.1, y: 0.5 }), draw('move', { x: 0.9, y: 0.5 }), draw('end')]);
    assert.deepEqual(await pixel(viewer.page, 'annotation-canvas', 400, 225), [255, 0, 0, 255]);
    assert.equal((await pixel(viewer.page, 'annotation-canvas', 400, 228))[3], 0, '2.4 px wide');
  });

  it('keeps a highlighter stroke evenly translucent where it crosses itself', async (t) => {
    const viewer = await openViewer(t);
    await sendAll(viewer, [
      draw('start', { color: '#0000ff', width: 0.02, opacity: 0.4, x: 0.2, y: 0.2 }),
      draw('move', { x: 0.8, y: 0.8 }),
      draw('move', { x: 0.8, y: 0.2 }),
      draw('move', { x: 0.2, y: 0.8 }),
      draw('end'),
    ]);
    const crossing = await pixel(viewer.page, 'annotation-canvas', 400, 225);
    const plain = await pixel(viewer.page, 'annotation-canvas', 280, 157);
    assert.ok(Math.abs(plain[3] - 102) <= 3, `alpha ${plain[3]} is 0.4`);
    assert.ok(Math.abs(crossing[3] - plain[3]) <= 2, `crossing ${crossing[3]} vs ${plain[3]}`);
    assert.equal(crossing[2], 255);

    // A second stroke over the first one does darken it: strokes are separate.
    await sendAll(viewer, [
      draw('start', { color: '#0000ff', width: 0.02, opacity: 0.4, x: 0.1, y: 0.35 }),
      draw('move', { x: 0.5, y: 0.35 }),
      draw('end'),
    ]);
    const overlap = await pixel(viewer.page, 'annotation-canvas', 280, 157);
    assert.ok(overlap[3] > plain[3] + 40, `overlap ${overlap[3]}`);
  });

  it('erases a disc of half the given width, 0.015 of the window width by default', async (t) => {
    const viewer = await openViewer(t);
    await sendAll(viewer, [
      draw('start', { color: '#000000', width: 0.5, opacity: 1, x: 0, y: 0.5 }),
      draw('move', { x: 1, y: 0.5 }),
      draw('end'),
      draw('erase', { x: 0.5, y: 0.5 }),
      draw('erase', { x: 0.25, y: 0.5, width: 0.1 }),
    ]);
    const alpha = async (x, y) => (await pixel(viewer.page, 'annotation-canvas', x, y))[3];
    // Default: radius 0.015 x 800 = 12 px around (400, 225).
    assert.equal(await alpha(410, 225), 0);
    assert.equal(await alpha(400, 234), 0);
    assert.equal(await alpha(414, 225), 255);
    // Width 0.1: radius 40 px around (200, 225).
    assert.equal(await alpha(238, 225), 0);
    assert.equal(await alpha(243, 225), 255);
  });

  it('clears every stroke and draws again afterwards', async (t) => {
    const viewer = await openViewer(t);
    await sendAll(viewer, [
      draw('start', { color: '#ff00ff', width: 0.01, opacity: 1, x: 0.1, y: 0.1 }),
      draw('move', { x: 0.9, y: 0.9 }),
      draw('end'),
      draw('clear'),
    ]);
    assert.equal(await paintedPixels(viewer.page, 'annotation-canvas'), 0);
    await sendAll(viewer, [draw('start', { color: '#ff00ff', width: 0.01, opacity: 1, x: 0.1, y: 0.5 }), draw('move', { x: 0.9, y: 0.5 }), draw('end')]);
    assert.deepEqual(await pixel(viewer.page, 'annotation-canvas', 400, 225), [255, 0, 255, 255]);
  });

  it('loses strokes on a window resize but keeps the laser trail and its canvas size', async (t) => {
    const viewer = await openViewer(t);
    await sendAll(viewer, [
      draw('start', { color: '#00ff00', width: 0.01, opacity: 1, x: 0.1, y: 0.5 }),
      draw('move', { x: 0.9, y: 0.5 }),
      draw('laserStart', { x: 0.1, y: 0.2 }),
      draw('laserMove', { x: 0.9, y: 0.2 }),
    ]);
    await viewer.page.setViewportSize({ width: 600, height: 400 });
    await waitUntil(() => viewer.page.evaluate(() => document.getElementById('annotation-canvas').width === 600), {
      what: 'the re-sized canvas',
    });
    assert.equal(await paintedPixels(viewer.page, 'annotation-canvas'), 0);
    assert.deepEqual(await viewer.page.evaluate(() => [document.getElementById('laser-draw-canvas').width, document.getElementById('laser-draw-canvas').height]), [800, 450]);
    assert.deepEqual(await pixel(viewer.page, 'laser-draw-canvas', 400, 90), [255, 50, 50, 255]);
    // The stroke under way goes on after the resize, in its own colour.
    await sendAll(viewer, [draw('move', { x: 0.9, y: 0.9 }), draw('end')]);
    assert.deepEqual(await pixel(viewer.page, 'annotation-canvas', 540, 280), [0, 255, 0, 255]);
  });
});

describe('laser trail', () => {
  async function trailState(page) {
    return page.evaluate(() => {
      const canvas = document.getElementById('laser-draw-canvas');
      return { opacity: canvas.style.opacity, transition: canvas.style.transition };
    });
  }

  it('stays whole for 2 s after the release, fades over 1.5 s, and is gone at 3.5 s', async (t) => {
    const viewer = await openViewer(t, { clock: true });
    const { page } = viewer;
    await sendAll(viewer, [draw('laserStart', { x: 0.1, y: 0.1 }), draw('laserMove', { x: 0.5, y: 0.1 }), draw('laserEnd')]);
    assert.deepEqual(await pixel(page, 'laser-draw-canvas', 200, 45), [255, 50, 50, 255]);
    assert.ok((await pixel(page, 'laser-draw-canvas', 200, 47))[3] === 0, '2.4 px wide');
    assert.deepEqual(await trailState(page), { opacity: '1', transition: 'none' });

    await page.clock.runFor(1999);
    assert.deepEqual(await trailState(page), { opacity: '1', transition: 'none' });
    await page.clock.runFor(1);
    assert.deepEqual(await trailState(page), { opacity: '0', transition: 'opacity 1.5s ease-out' });
    await page.clock.runFor(1499);
    assert.deepEqual(await pixel(page, 'laser-draw-canvas', 200, 45), [255, 50, 50, 255]);
    await page.clock.runFor(1);
    assert.equal(await paintedPixels(page, 'laser-draw-canvas'), 0);
    assert.deepEqual(await trailState(page), { opacity: '1', transition: 'none' });
  });

  it('keeps the old trail when a new one starts before the fade', async (t) => {
    const viewer = await openViewer(t, { clock: true });
    const { page } = viewer;
    await sendAll(viewer, [draw('laserStart', { x: 0.1, y: 0.1 }), draw('laserMove', { x: 0.5, y: 0.1 }), draw('laserEnd')]);
    await page.clock.runFor(1500);
    await sendAll(viewer, [draw('laserStart', { x: 0.1, y: 0.8 }), draw('laserMove', { x: 0.5, y: 0.8 })]);
    await page.clock.runFor(5000);
    assert.deepEqual(await pixel(page, 'laser-draw-canvas', 200, 45), [255, 50, 50, 255]);
    assert.deepEqual(await pixel(page, 'laser-draw-canvas', 200, 360), [255, 50, 50, 255]);
    assert.deepEqual(await trailState(page), { opacity: '1', transition: 'none' });
    await sendAll(viewer, [draw('laserEnd')]);
    await page.clock.runFor(3500);
    assert.equal(await paintedPixels(page, 'laser-draw-canvas'), 0);
  });

  it('brings a fading trail back and keeps it when a new one starts during the fade', async (t) => {
    const viewer = await openViewer(t, { clock: true });
    const { page } = viewer;
    await sendAll(viewer, [draw('laserStart', { x: 0.1, y: 0.1 }), draw('laserMove', { x: 0.5, y: 0.1 }), draw('laserEnd')]);
    await page.clock.runFor(2500);
    assert.equal((await trailState(page)).opacity, '0');
    await sendAll(viewer, [draw('laserStart', { x: 0.1, y: 0.8 }), draw('laserMove', { x: 0.5, y: 0.8 })]);
    assert.deepEqual(await trailState(page), { opacity: '1', transition: 'none' });
    await page.clock.runFor(3000);
    assert.deepEqual(await pixel(page, 'laser-draw-canvas', 200, 360), [255, 50, 50, 255], 'the new trail survives');
  });

  it('ignores laser moves and ends before any start', async (t) => {
    const viewer = await openViewer(t);
    await sendAll(viewer, [draw('laserMove', { x: 0.5, y: 0.5 }), draw('laserEnd')]);
    assert.equal(await overlay(viewer.page, 'laser-draw-canvas'), null);
  });
});

describe('spotlight and zoom', () => {
  const spotlightStyle = (page) =>
    page.evaluate(() => {
      const s = document.getElementById('spotlight-overlay').style;
      return { background: s.backgroundImage, opacity: s.opacity, transition: s.transition };
    });

  it('shows a hard-edged circle at the point, of the given radius or 0.12 of the width', async (t) => {
    const viewer = await openViewer(t);
    await sendAll(viewer, [{ type: 'spotlight', x: 0.25, y: 0.5, radius: 0.07, visible: true }]);
    assert.deepEqual(await spotlightStyle(viewer.page), {
      background: 'radial-gradient(56px at 25% 50%, transparent 100%, rgba(0, 0, 0, 0.75) 100%)',
      opacity: '1',
      transition: 'opacity 0.2s',
    });
    await sendAll(viewer, [{ type: 'spotlight', x: 0.5, y: 0.1, visible: true }]);
    assert.match((await spotlightStyle(viewer.page)).background, /^radial-gradient\(96px at 50% 10%,/);
    await sendAll(viewer, [{ type: 'spotlight', visible: false }]);
    const hidden = await spotlightStyle(viewer.page);
    assert.equal(hidden.opacity, '0');
    assert.match(hidden.background, /96px at 50% 10%/, 'hiding keeps the circle');
  });

  it('darkens everything but the circle on screen', async (t) => {
    const deck = `<!DOCTYPE html><html><body style="margin:0;background:#fff"><div class="slide" style="height:100vh"></div></body></html>`;
    const viewer = await openViewer(t, { deck });
    await sendAll(viewer, [{ type: 'spotlight', x: 0.5, y: 0.5, radius: 0.1, visible: true }]);
    await animationsDone(viewer.page, { what: "the spotlight's fade-in" });
    const shot = await viewer.page.screenshot();
    const points = [[400, 225], [400 + 70, 225], [400 + 90, 225], [50, 50]];
    const colours = (await coloursAt(viewer.page, shot, points)).map(([red]) => red);
    assert.deepEqual(colours.map((value) => value > 200), [true, true, false, false], `red channel ${colours}`);
    assert.ok(Math.abs(colours[3] - 64) <= 3, `outside is 25 % of white: ${colours[3]}`);
  });

  it('magnifies the active slide around the point and takes the zoom back', async (t) => {
    const viewer = await openViewer(t, { deck: activeDeck(3) });
    const zoomOf = (selector) =>
      viewer.page.evaluate((sel) => {
        const s = document.querySelector(sel).style;
        return {
          origin: s.transformOrigin,
          transform: s.transform,
          transition: s.transition,
          important: s.getPropertyPriority('transform') === 'important' && s.getPropertyPriority('transform-origin') === 'important',
        };
      }, selector);
    await sendAll(viewer, [{ type: 'zoom', x: 0.25, y: 0.75, scale: 2.5, visible: true }]);
    assert.deepEqual(await zoomOf('#s0'), {
      origin: '25% 75%',
      transform: 'scale(2.5)',
      transition: 'transform 0.3s, transform-origin 0.3s', // "ease" is the default and not written back
      important: true,
    });
    await sendAll(viewer, [{ type: 'zoom', x: 0.5, y: 0.5, scale: 3, visible: true }]);
    assert.equal((await zoomOf('#s0')).transform, 'scale(3)');
    await sendAll(viewer, [{ type: 'zoom', visible: false }]);
    assert.deepEqual(await zoomOf('#s0'), { origin: '', transform: '', transition: '', important: false });
    assert.equal((await zoomOf('.deck')).transform, '', 'only the active slide was touched');
  });

  it('falls back to the deck container, then to the body, with scale 2.5 by default', async (t) => {
    const deckOnly = activeDeck(3).replace(' active', '');
    for (const [deck, selector] of [
      [deckOnly, '.deck'],
      [scrollDeck(2), 'body'],
    ]) {
      const viewer = await openViewer(t, { deck });
      await sendAll(viewer, [{ type: 'zoom', x: 0.1, y: 0.2, visible: true }]);
      const style = await viewer.page.evaluate((sel) => document.querySelector(sel).style.transform, selector);
      assert.equal(style, 'scale(2.5)', selector);
    }
  });

  it('navigating clears strokes, hides the spotlight and takes the zoom off, but keeps the laser', async (t) => {
    const viewer = await openViewer(t, { deck: activeDeck(3) });
    const { page } = viewer;
    await sendAll(viewer, [
      { type: 'zoom', x: 0.5, y: 0.5, scale: 2.5, visible: true },
      draw('start', { color: '#00ff00', width: 0.01, opacity: 1, x: 0.1, y: 0.5 }),
      draw('move', { x: 0.9, y: 0.5 }),
      draw('end'),
      draw('laserStart', { x: 0.1, y: 0.2 }),
      draw('laserMove', { x: 0.9, y: 0.2 }),
      { type: 'spotlight', x: 0.5, y: 0.5, radius: 0.12, visible: true },
      { type: 'cursor', x: 0.3, y: 0.3, visible: true },
      { type: 'navigate', slide: 1 },
    ]);
    assert.equal(await page.evaluate(() => document.querySelector('#s1').classList.contains('active')), true);
    assert.equal(await page.evaluate(() => document.querySelector('#s0').style.transform), '', 'the left slide is unmagnified');
    assert.equal(await page.evaluate(() => document.querySelector('#s1').style.transform), '');
    assert.equal(await paintedPixels(page, 'annotation-canvas'), 0);
    assert.equal((await spotlightStyle(page)).opacity, '0');
    assert.equal((await overlay(page, 'laser-pointer')).opacity, '1');
    assert.deepEqual(await pixel(page, 'laser-draw-canvas', 400, 90), [255, 50, 50, 255]);
  });
});
