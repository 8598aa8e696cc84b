// Mode choice, slide navigation and preview mode of the viewer script, on routed pages.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { bridgeWarnings, launchBrowser } from '../support/browser.js';
import { activeDeck, chromeDeck, goToDeck, scrollDeck } from '../support/fixtures.js';
import { VIEWER_SCRIPT, openRoutedDeck } from '../support/routed.js';
import { sleep, waitUntil } from '../support/wait.js';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

// Posts a navigate window message as the presenter page would and lets the page handle it.
async function postNavigate(page, slide) {
  await page.evaluate(async (value) => {
    window.postMessage({ type: 'navigate', slide: value }, '*');
    await new Promise((resolve) => setTimeout(resolve, 0));
  }, slide);
}

const activeSlide = (page) =>
  page.evaluate(() => [...document.querySelectorAll('.slide')].findIndex((s) => s.classList.contains('active')));
const activeCount = (page) => page.evaluate(() => document.querySelectorAll('.slide.active').length);
const scrolledSlide = (page) => page.evaluate(() => Math.round(window.scrollY / window.innerHeight));

describe('mode and start values from the query', () => {
  const cases = [
    { query: '?preview=true', socket: false },
    { query: '?preview=TRUE', socket: true },
    { query: '?preview=1', socket: true },
    { query: '?preview=', socket: true },
    { query: '', socket: true },
  ];
  for (const { query, socket } of cases) {
    it(`"${query}" ${socket ? 'opens' : 'opens no'} WebSocket`, async (t) => {
      const { page, socket: ws } = await openRoutedDeck(t, browser, { deck: scrollDeck(3), query });
      if (!socket) await sleep(300);
      assert.equal(ws.connections.length > 0, socket);
      const chromeRule = await page.evaluate(() =>
        [...document.head.querySelectorAll('style')].some((s) => s.textContent.includes('.nav-hints')),
      );
      assert.equal(chromeRule, !socket, 'the chrome rule belongs to preview mode only');
    });
  }

  it('starts a preview on the slide given by the leading digits of `slide`', async (t) => {
    const { page } = await openRoutedDeck(t, browser, { deck: scrollDeck(5), query: '?preview=true&slide=3abc' });
    assert.equal(await scrolledSlide(page), 3);
  });

  it('starts a preview on the first slide without `slide` and on a garbled one', async (t) => {
    for (const query of ['?preview=true', '?preview=true&slide=abc']) {
      const { page } = await openRoutedDeck(t, browser, { deck: activeDeck(4), query });
      assert.equal(await activeSlide(page), 0, query);
    }
  });

  it('moves an `active` preview deck to its start slide', async (t) => {
    const { page } = await openRoutedDeck(t, browser, { deck: activeDeck(5), query: '?preview=true&slide=9' });
    assert.equal(await activeSlide(page), 4);
    assert.equal(await activeCount(page), 1);
  });

  it('ignores `slide` in audience mode', async (t) => {
    const { page } = await openRoutedDeck(t, browser, { deck: activeDeck(5), query: '?slide=3' });
    assert.equal(await activeSlide(page), 0);
  });
});

describe('navigateToSlide through the window message', () => {
  it('scrolls a deck without `active` instantly and clamps the index', async (t) => {
    // Smooth scrolling in the deck's own style must not delay the move.
    const deck = scrollDeck(5, '<style>html { scroll-behavior: smooth; }</style>');
    const { page } = await openRoutedDeck(t, browser, { deck, query: '?preview=true' });
    for (const [slide, expected] of [
      [2, 2],
      [7, 4],
      [-3, 0],
      [1.7, 1],
    ]) {
      await postNavigate(page, slide);
      assert.equal(await page.evaluate(() => window.scrollY / window.innerHeight), expected, `slide ${slide}`);
    }
  });

  it('moves the class `active` and clamps the index', async (t) => {
    const { page } = await openRoutedDeck(t, browser, { deck: activeDeck(5), query: '?preview=true' });
    for (const [slide, expected] of [
      [3, 3],
      [9, 4],
      [-1, 0],
    ]) {
      await postNavigate(page, slide);
      assert.equal(await activeSlide(page), expected, `slide ${slide}`);
      assert.equal(await activeCount(page), 1);
    }
    assert.equal(await page.evaluate(() => window.scrollY), 0);
  });

  it('calls only the deck`s own goTo, with the clamped index', async (t) => {
    const { page } = await openRoutedDeck(t, browser, { deck: goToDeck(5), query: '?preview=true' });
    await page.evaluate(() => {
      window.goToCalls.length = 0;
    });
    for (const slide of [2, 7, -3]) await postNavigate(page, slide);
    assert.deepEqual(await page.evaluate(() => window.goToCalls), [2, 4, 0]);
    assert.equal(await activeSlide(page), 0, 'classes stay as the deck set them');
    assert.equal(await page.evaluate(() => window.scrollY), 0);
  });

  it('takes every `section` as a slide when no element has the class `slide`', async (t) => {
    const sections = Array.from({ length: 3 }, (_, i) => `<section style="height:100vh">S${i}</section>`).join('');
    const deck = `<!DOCTYPE html><html><head><style>body{margin:0}</style></head><body>${sections}</body></html>`;
    const { page } = await openRoutedDeck(t, browser, { deck, query: '?preview=true' });
    await postNavigate(page, 2);
    assert.equal(await scrolledSlide(page), 2);
  });

  it('sees slides that the deck builds after loading', async (t) => {
    const deck = `<!DOCTYPE html><html><head><style>body{margin:0} .slide{height:100vh}</style></head><body>
<script>window.addEventListener('load', function () {
  for (var i = 0; i < 4; i++) { var d = document.createElement('div'); d.className = 'slide'; document.body.appendChild(d); }
});</script></body></html>`;
    const { page } = await openRoutedDeck(t, browser, { deck, query: '?preview=true' });
    await postNavigate(page, 3);
    assert.equal(await scrolledSlide(page), 3);
  });

  it('ignores a page without slides and messages that are not a navigation', async (t) => {
    const deck = '<!DOCTYPE html><html><body><p style="height:300vh">no slides</p></body></html>';
    const { page, consoleLines } = await openRoutedDeck(t, browser, { deck, query: '?preview=true' });
    await postNavigate(page, 1);
    assert.equal(await page.evaluate(() => window.scrollY), 0);

    const other = await openRoutedDeck(t, browser, { deck: activeDeck(3), query: '?preview=true' });
    for (const data of [{ type: 'navigate', slide: '2' }, { type: 'Navigate', slide: 2 }, 'navigate', null, [2]]) {
      await other.page.evaluate(async (value) => {
        window.postMessage(value, '*');
        await new Promise((resolve) => setTimeout(resolve, 0));
      }, data);
    }
    assert.equal(await activeSlide(other.page), 0);
    assert.deepEqual(bridgeWarnings([...consoleLines, ...other.consoleLines]), []);
  });

  it('writes "[bridge] message error:" when the deck`s navigation throws, and carries on', async (t) => {
    const deck = goToDeck(3).replace('window.goToCalls.push(i);', "if (i === 1) throw new Error('deck broke'); window.goToCalls.push(i);");
    const { page, consoleLines } = await openRoutedDeck(t, browser, { deck, query: '?preview=true' });
    await postNavigate(page, 1);
    await postNavigate(page, 2);
    assert.deepEqual(await page.evaluate(() => window.goToCalls.slice(-1)), [2]);
    const warnings = bridgeWarnings(consoleLines);
    assert.equal(warnings.length, 1);
    assert.match(warnings[0], /^\[bridge\] message error: Error: deck broke/);
  });
});

describe('preview mode', () => {
  it('hides the deck`s chrome with exactly one rule and leaves the rest alone', async (t) => {
    const { page } = await openRoutedDeck(t, browser, { deck: chromeDeck(), query: '?preview=true&slide=0' });
    const shown = await page.evaluate(() =>
      Object.fromEntries(['bar', 'nav', 'dots', 'keep'].map((id) => [id, getComputedStyle(document.getElementById(id)).display])),
    );
    assert.deepEqual(shown, { bar: 'none', nav: 'none', dots: 'none', keep: 'block' });
    const rule = await page.evaluate(() => document.head.lastElementChild.textContent);
    assert.equal(
      rule,
      '.particles, .branding, .slide-nav, .progress, .counter, .nav-hint, .progress-bar, .nav-dots, .keyboard-hint, .slide-counter, .nav-hints { display: none !important; }',
    );
  });

  it('keeps navigation keys from the deck and from scrolling, and lets other keys through', async (t) => {
    const { page } = await openRoutedDeck(t, browser, { deck: chromeDeck(), query: '?preview=true' });
    await page.locator('#s0').click();
    for (const key of ['ArrowRight', 'ArrowDown', 'PageDown', 'End', 'Space', 'a', 'ArrowLeft', 'Enter', 'Home']) {
      await page.keyboard.press(key);
    }
    assert.deepEqual(await page.evaluate(() => window.deckKeys), ['a', 'Enter']);
    assert.equal(await page.evaluate(() => window.scrollY), 0);
    const prevented = await page.evaluate(() =>
      ['ArrowUp', 'PageUp', ' ', 'x'].map(
        (key) => !document.body.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })),
      ),
    );
    assert.deepEqual(prevented, [true, true, true, false]);
  });

  it('never scrolls on the wheel; an audience page does', async (t) => {
    for (const [query, scrolls] of [
      ['?preview=true', false],
      ['', true],
    ]) {
      const { page } = await openRoutedDeck(t, browser, { deck: scrollDeck(4), query });
      await page.mouse.move(200, 200);
      await page.mouse.wheel(0, 600);
      if (scrolls) await waitUntil(() => page.evaluate(() => window.scrollY > 0), { what: 'the audience page to scroll' });
      else await sleep(300);
      assert.equal((await page.evaluate(() => window.scrollY)) > 0, scrolls, `query "${query}"`);
    }
  });

  it('waits 50 ms before the first move when the page is already parsed', async (t) => {
    const { page } = await openRoutedDeck(t, browser, {
      deck: activeDeck(4),
      query: '?preview=true&slide=2',
      inject: false,
      clock: true,
    });
    await page.evaluate((text) => {
      const script = document.createElement('script');
      script.textContent = text;
      document.body.appendChild(script);
    }, VIEWER_SCRIPT);
    assert.equal(await activeSlide(page), 0);
    await page.clock.runFor(49);
    assert.equal(await activeSlide(page), 0);
    await page.clock.runFor(1);
    assert.equal(await activeSlide(page), 2);
  });

  it('follows navigate messages from the presenter page in its frame', async (t) => {
    const { page, served } = await openRoutedDeck(t, browser, { deck: activeDeck(4), query: '?preview=true' });
    await page.goto(`${served.origin}/host`);
    await page.evaluate(() => {
      document.getElementById('stage').src = '/?preview=true&slide=0';
    });
    const frame = await waitUntil(() => page.frames().find((f) => f.url().includes('preview=true')), { what: 'the stage frame' });
    await frame.waitForLoadState('load');
    await page.evaluate(() => document.getElementById('stage').contentWindow.postMessage({ type: 'navigate', slide: 3 }, '*'));
    await waitUntil(() => frame.evaluate(() => document.querySelector('#s3').classList.contains('active')), {
      what: 'slide 3',
    });
  });
});

describe('page scope', () => {
  it('defines no global names', async (t) => {
    const names = (page) => page.evaluate(() => Object.getOwnPropertyNames(window).sort());
    const without = await openRoutedDeck(t, browser, { deck: scrollDeck(2), inject: false, waitForSocket: false });
    const withScript = await openRoutedDeck(t, browser, { deck: scrollDeck(2) });
    const base = new Set(await names(without.page));
    const added = (await names(withScript.page)).filter((name) => !base.has(name));
    assert.deepEqual(added, []);
  });
});

// Which top-level slide the page shows: of the visible ones (rendered, not transparent), the one
// with the largest area in the viewport.
function shownSlide(page, selector = '.slide') {
  return page.evaluate((query) => {
    const opacity = (element) => {
      let value = 1;
      for (let at = element; at; at = at.parentElement) value *= Number(getComputedStyle(at).opacity);
      return value;
    };
    let best = null;
    let bestArea = 0;
    for (const slide of document.querySelectorAll(query)) {
      if (getComputedStyle(slide).visibility !== 'visible' || opacity(slide) < 0.05) continue;
      const box = slide.getBoundingClientRect();
      const width = Math.min(box.right, innerWidth) - Math.max(box.left, 0);
      const height = Math.min(box.bottom, innerHeight) - Math.max(box.top, 0);
      const area = width > 0 && height > 0 ? width * height : 0;
      if (area > bestArea) {
        best = slide.id;
        bestArea = area;
      }
    }
    return best;
  }, selector);
}

describe('slides by the mark the server writes', () => {
  // Slide 2 of the parser lies where the browser makes no element of it; the element between
  // slides 0 and 1 carries the class but no mark (an opening the parser passed over).
  const deck = `<!DOCTYPE html><html><head><meta charset="UTF-8"><style>html, body { margin: 0; }
  .slide { height: 100vh; }</style></head><body>
<div class="slide" data-tessavaron-slide="0" id="m0">0</div>
<div class="slide" id="unmarked">passed over</div>
<div class="slide" data-tessavaron-slide="1" id="m1">1</div>
<!-- <div class="slide" data-tessavaron-slide="2" id="m2">2</div> -->
<div class="slide" data-tessavaron-slide="3" id="m3">3</div>
<div class="slide" data-tessavaron-slide="4" id="m4">4</div>
</body></html>`;

  it('shows slide n by its mark, and for a slide without an element the nearest earlier one, said once', async (t) => {
    const { page, consoleLines } = await openRoutedDeck(t, browser, { deck, query: '?preview=true' });
    for (const [slide, expected] of [
      [3, 'm3'],
      [1, 'm1'],
      [2, 'm1'],
      [4, 'm4'],
      [2, 'm1'],
      [0, 'm0'],
    ]) {
      await postNavigate(page, slide);
      assert.equal(await shownSlide(page), expected, `slide ${slide}`);
    }
    assert.deepEqual(bridgeWarnings(consoleLines), [
      '[bridge] slide 3 has no element in the page; showing slide 2 instead',
    ]);
  });

  it('reports the parser`s count from the marks, a slide without an element included', async (t) => {
    const { socket } = await openRoutedDeck(t, browser, { deck });
    assert.deepEqual(socket.received[0], { type: 'slideCount', count: 5 });
  });
});

describe('decks that move their own slides', () => {
  // Each shows one slide by a class of its own that only its own script moves; the rest are
  // hidden by the deck's CSS in its own way.
  const ownClassDeck = (css, shownClass, extra = '') => `<!DOCTYPE html><html><head><meta charset="UTF-8">
<style>html, body { margin: 0; height: 100%; overflow: hidden; } ${css}</style>${extra}</head><body><div class="deck">
${[0, 1, 2, 3].map((i) => `<div class="slide${i === 0 ? ` ${shownClass}` : ''}" id="s${i}"><h1>Slide ${i}</h1></div>`).join('\n')}
</div></body></html>`;
  const decks = [
    ['display', ownClassDeck('.slide { display: none; height: 100vh; } .slide.visible-slide { display: block; }', 'visible-slide')],
    [
      'opacity and visibility',
      ownClassDeck(
        '.slide { position: absolute; inset: 0; opacity: 0; visibility: hidden; } .slide.current { opacity: 1; visibility: visible; }',
        'current',
      ),
    ],
    [
      'a transform',
      ownClassDeck(
        '.slide { position: absolute; inset: 0; transform: translateX(110%); } .slide.current { transform: none; }',
        'current',
      ),
    ],
    [
      'a global goTo that moves nothing',
      ownClassDeck(
        '.slide { display: none; height: 100vh; } .slide.current { display: flex; }',
        'current',
        '<script>function goTo() {}</script>',
      ),
    ],
  ];
  for (const [how, body] of decks) {
    it(`shows the slide asked for in preview and audience mode when the deck hides the rest by ${how}`, async (t) => {
      const preview = await openRoutedDeck(t, browser, { deck: body, query: '?preview=true' });
      const audience = await openRoutedDeck(t, browser, { deck: body });
      const boxOf = (id) =>
        preview.page.evaluate((which) => {
          const box = document.getElementById(which).getBoundingClientRect();
          return { display: getComputedStyle(document.getElementById(which)).display, left: box.left, top: box.top };
        }, id);
      const home = await boxOf('s0');
      for (const slide of [2, 1, 3, 0, 3]) {
        await postNavigate(preview.page, slide);
        audience.socket.send({ type: 'navigate', slide });
        for (const [mode, page] of [
          ['preview', preview.page],
          ['audience', audience.page],
        ]) {
          await waitUntil(async () => (await shownSlide(page)) === `s${slide}`, { what: `${mode} to show slide ${slide}` });
        }
      }
      // The deck's own look of a shown slide is kept: its display, and where the deck shows one.
      const look = await boxOf('s3');
      assert.equal(look.display, home.display);
      assert.ok(Math.abs(look.left - home.left) < 1 && Math.abs(look.top - home.top) < 1, JSON.stringify({ look, home }));
      assert.deepEqual(bridgeWarnings([...preview.consoleLines, ...audience.consoleLines]), []);
    });
  }

  it('leaves a deck that moves with the program`s strategy as it is', async (t) => {
    const { page } = await openRoutedDeck(t, browser, { deck: activeDeck(4), query: '?preview=true' });
    await postNavigate(page, 2);
    // Loaded and without transitions, the page is checked as the navigation is handled.
    assert.equal(await page.evaluate(() => document.readyState), 'complete');
    const marks = await page.evaluate(() =>
      [...document.querySelectorAll('.slide')].filter((s) => s.hasAttribute('data-tessavaron-shown') || s.hasAttribute('data-tessavaron-hidden')).length,
    );
    assert.equal(marks, 0);
    assert.equal(await shownSlide(page), 's2');
  });
});
