// The presenter's slide stage against the real server: what the pointer does on it goes out
// through the real command path, at most one move per 33 ms, and reaches a real viewer.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { launchBrowser } from '../support/browser.js';
import { activeDeck, makeTempDir, writeDeck } from '../support/fixtures.js';
import { SCREENSHOT_DIR } from '../support/paths.js';
import {
  describeCalls,
  fireStroke,
  openStage,
  overlayBox,
  sentCalls,
  serveStageHarness,
  setStore,
  stageAlphaAt,
} from '../support/stage.js';
import { TestServer } from '../support/test_server.js';
import { delivered, openViewer, waitDelivered } from '../support/viewer.js';
import { animationsDone, waitUntil } from '../support/wait.js';

let browser;
let server;
let harness;
let dir;
before(async () => {
  [browser, server, harness] = await Promise.all([launchBrowser(), TestServer.start(), serveStageHarness()]);
  dir = makeTempDir();
});
after(async () => {
  await Promise.all([browser?.close(), server?.stop(), harness?.close()]);
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
});

const TOOLS_ON = { laserPointerEnabled: true };
const MOVE_INTERVAL_MS = 33;

async function present(name, html = activeDeck(3)) {
  const { port } = await server.present(writeDeck(dir, name, html));
  return port;
}

// Alpha of the viewer's annotation canvas at slide fractions (x, y).
function viewerAlphaAt(page, x, y) {
  return page.evaluate(
    ([fx, fy]) => {
      const canvas = document.getElementById('annotation-canvas');
      if (!canvas) return 0;
      const px = Math.round(fx * canvas.width);
      const py = Math.round(fy * canvas.height);
      return canvas.getContext('2d').getImageData(px, py, 1, 1).data[3];
    },
    [x, y],
  );
}

// A straight drag along y = 0.5 from x = 0.2 to 0.8 in `steps` pointer events.
async function drag(page, { steps = 60, release = true } = {}) {
  const { at } = await overlayBox(page);
  await page.mouse.move(...at(0.2, 0.5));
  await page.mouse.down();
  await page.mouse.move(...at(0.8, 0.5), { steps });
  if (release) await page.mouse.up();
}

async function waitForTrailAt(page, x, y) {
  let alpha = 0;
  for (let tries = 0; tries < 40 && alpha !== 255; tries++) {
    alpha = await stageAlphaAt(page, 'trail-canvas', x, y);
    if (alpha !== 255) await page.waitForTimeout(25);
  }
  assert.equal(alpha, 255, 'the trail shows at the pointer');
}

async function screenshot(t, page, name) {
  if (!SCREENSHOT_DIR) return;
  fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
  const file = path.join(SCREENSHOT_DIR, name);
  await page.screenshot({ path: file });
  t.diagnostic(`screenshot: ${file}`);
}

// Messages equal but for the last digits of positions, which come from sub-pixel rectangles.
function assertNear(actual, expected) {
  assert.deepEqual(Object.keys(actual), Object.keys(expected));
  for (const [key, value] of Object.entries(expected)) {
    if (typeof value === 'number') assert.ok(Math.abs(actual[key] - value) < 1e-3, `${key}: ${actual[key]} for ${value}`);
    else assert.equal(actual[key], value, key);
  }
}

// The page notes a call a little after the stage's throttle looked at the clock. With the other
// browser test files running beside this one, a move can be noted a few tasks late, over 10 ms
// after the throttle passed it; unthrottled moves would still be 2 ms apart.
const CLOCK_SLACK_MS = 15;

function assertThrottled(moves) {
  for (let i = 1; i < moves.length; i++) {
    const gap = moves[i].time - moves[i - 1].time;
    assert.ok(gap >= MOVE_INTERVAL_MS - CLOCK_SLACK_MS, `moves ${i - 1} and ${i} went out ${gap.toFixed(1)} ms apart`);
  }
}

describe('the slide stage', () => {
  it('sends a pen stroke as start, throttled moves and end, and a viewer draws it', async (t) => {
    const port = await present('pen.html');
    const viewer = await openViewer(t, browser, port, { viewport: { width: 960, height: 540 } });
    const stage = await openStage(t, browser, server, harness, port, { store: { ...TOOLS_ON, currentTool: 'pen', toolColor: '#22c55e' } });
    const before = await delivered(viewer.page);

    const times = await fireStroke(stage.page, { from: [0.2, 0.5], to: [0.8, 0.5], events: 80 });

    const calls = (await sentCalls(stage.page)).filter((call) => call.cmd === 'broadcast_draw');
    const messages = calls.map((call) => JSON.parse(call.args.msg));
    assertNear(messages[0], { type: 'draw', action: 'start', color: '#22c55e', width: 0.003, opacity: 1, x: 0.2, y: 0.5 });
    assert.deepEqual(messages.at(-1), { type: 'draw', action: 'end' });
    const moves = calls.slice(1, -1);
    assert.ok(moves.every((call) => JSON.parse(call.args.msg).action === 'move'));
    // At most one move per 33 ms of pointer events, and never two closer than that; the stroke's
    // last point, held back by the throttle, goes out with the end so that the viewers' stroke
    // ends where the presenter's does.
    const throttled = moves.slice(0, -1);
    const span = times.at(-1) - times[0];
    const most = Math.floor((span + CLOCK_SLACK_MS) / MOVE_INTERVAL_MS) + 1;
    assert.ok(throttled.length >= 2 && throttled.length <= most, `${throttled.length} moves in ${span.toFixed(0)} ms`);
    assertThrottled(throttled);
    assertNear(JSON.parse(moves.at(-1).args.msg), { type: 'draw', action: 'move', x: 0.8, y: 0.5 });

    // Every pointer event is drawn on the stage itself, the sent ones or not.
    for (const x of [0.25, 0.5, 0.75]) assert.equal(await stageAlphaAt(stage.page, 'drawing-canvas', x, 0.5), 255, `stage at ${x}`);
    assert.equal(await stageAlphaAt(stage.page, 'drawing-canvas', 0.5, 0.3), 0);

    await waitDelivered(viewer.page, before + calls.length, 'the stroke');
    for (const x of [0.25, 0.5, 0.79]) {
      assert.ok((await viewerAlphaAt(viewer.page, x, 0.5)) > 200, `viewer at ${x}`);
    }
    assert.equal(await viewerAlphaAt(viewer.page, 0.5, 0.3), 0);
    await screenshot(t, stage.page, 'stage-pen.png');
  });

  it('draws a highlighter stroke evenly translucent where it crosses itself', async (t) => {
    const port = await present('highlighter.html');
    const stage = await openStage(t, browser, server, harness, port, { store: { ...TOOLS_ON, currentTool: 'highlighter', toolColor: '#facc15' } });
    const { at } = await overlayBox(stage.page);
    await stage.page.mouse.move(...at(0.2, 0.5));
    await stage.page.mouse.down();
    await stage.page.mouse.move(...at(0.8, 0.5), { steps: 8 });
    await stage.page.mouse.move(...at(0.5, 0.2), { steps: 8 });
    await stage.page.mouse.move(...at(0.5, 0.8), { steps: 8 });
    await stage.page.mouse.up();
    const once = await stageAlphaAt(stage.page, 'drawing-canvas', 0.3, 0.5);
    const crossing = await stageAlphaAt(stage.page, 'drawing-canvas', 0.5, 0.5);
    assert.ok(Math.abs(once - 102) <= 2, `alpha ${once}`);
    assert.equal(crossing, once);
    await screenshot(t, stage.page, 'stage-highlighter.png');
  });

  it('sends the laser as the dot alone with the button up, and laserMove then the dot during a drag', async (t) => {
    const port = await present('laser.html');
    const stage = await openStage(t, browser, server, harness, port, { store: { ...TOOLS_ON, currentTool: 'laser' } });
    const { at } = await overlayBox(stage.page);
    await stage.page.mouse.move(...at(0.1, 0.1));
    await stage.page.mouse.move(...at(0.2, 0.2), { steps: 10 });
    const hover = describeCalls(await sentCalls(stage.page));
    assert.ok(hover.length >= 1 && hover.every((text) => text.startsWith('cursor 0.')), hover.join('\n'));

    await drag(stage.page, { steps: 30, release: false });
    // The presenter's own trail, read at its youngest point before the button is let go: older
    // points fade after a while, and a loaded machine can take that long over the drag itself.
    await waitForTrailAt(stage.page, 0.8, 0.5);
    await stage.page.mouse.up();
    const all = describeCalls(await sentCalls(stage.page));
    const drag_ = all.slice(all.findIndex((text) => text.includes('laserStart')));
    assert.ok(all.slice(0, all.length - drag_.length).every((text) => text.startsWith('cursor 0.')));
    assertNear(JSON.parse(drag_[0]), { type: 'draw', action: 'laserStart', x: 0.2, y: 0.5 });
    assert.equal(drag_.at(-1), '{"type":"draw","action":"laserEnd"}');
    const middle = drag_.slice(1, -1);
    assert.ok(middle.length >= 2 && middle.length % 2 === 0, middle.join('\n'));
    for (let i = 0; i < middle.length; i += 2) {
      const { action, x, y } = JSON.parse(middle[i]);
      assert.equal(action, 'laserMove');
      assert.equal(middle[i + 1], `cursor ${x} ${y}`);
    }
    // The presenter's own dot.
    assert.equal(await stage.page.locator('[data-slot="laser-dot"]').evaluate((dot) => dot.style.opacity), '1');
    await screenshot(t, stage.page, 'stage-laser.png');
  });

  it('ends the stroke when the pointer leaves the stage, and hides the dot with the laser', async (t) => {
    const port = await present('leave.html');
    const stage = await openStage(t, browser, server, harness, port, { store: { ...TOOLS_ON, currentTool: 'pen' } });
    const { at, box } = await overlayBox(stage.page);
    await drag(stage.page, { steps: 10, release: false });
    await stage.page.mouse.move(box.x + box.width + 20, box.y + box.height / 2);
    assert.equal(describeCalls(await sentCalls(stage.page)).at(-1), '{"type":"draw","action":"end"}');
    await stage.page.mouse.up();
    const count = (await sentCalls(stage.page)).length;
    await stage.page.mouse.move(...at(0.5, 0.5));
    assert.equal((await sentCalls(stage.page)).length, count, 'the pen sends nothing with the button up');

    await setStore(stage.page, { currentTool: 'laser' });
    await drag(stage.page, { steps: 10, release: false });
    await stage.page.mouse.move(box.x - 20, box.y + box.height / 2);
    assert.deepEqual(describeCalls(await sentCalls(stage.page)).slice(-2), ['cursor hidden', '{"type":"draw","action":"laserEnd"}']);
    assert.equal(await stage.page.locator('[data-slot="laser-dot"]').evaluate((dot) => dot.style.opacity), '0');
    await stage.page.mouse.up();
  });

  it('shows the spotlight at the pointer and resizes it at once with the size', async (t) => {
    const port = await present('spotlight.html');
    const viewer = await openViewer(t, browser, port, { viewport: { width: 960, height: 540 } });
    const stage = await openStage(t, browser, server, harness, port, { store: { ...TOOLS_ON, currentTool: 'spotlight', spotlightSize: 1 } });
    const { at } = await overlayBox(stage.page);
    await stage.page.mouse.move(...at(0.3, 0.4));
    await setStore(stage.page, { spotlightSize: 2 });
    const texts = describeCalls(await sentCalls(stage.page));
    assertNear(JSON.parse(texts.at(-1)), { type: 'spotlight', x: 0.3, y: 0.4, radius: 0.2, visible: true });
    assert.equal(JSON.parse(texts.at(-2)).radius, 0.12);
    const layer = stage.page.locator('[data-slot="spotlight"]');
    assert.match(await layer.evaluate((el) => el.style.background), /384px at 30(\.\d+)?% 40(\.\d+)?%/);
    await waitUntil(async () => (await viewer.page.evaluate(() => document.getElementById('spotlight-overlay')?.style.background ?? '')).includes('192px'), {
      what: 'the viewer`s spotlight at radius 0.2',
    });
    await animationsDone(stage.page, { what: "the layer's fade-in" });
    await screenshot(t, stage.page, 'stage-spotlight.png');

    // Another tool takes the spotlight away on the viewers too.
    await setStore(stage.page, { currentTool: 'pen' });
    assert.equal(describeCalls(await sentCalls(stage.page)).at(-1), '{"type":"spotlight","visible":false}');
    await waitUntil(async () => (await viewer.page.evaluate(() => document.getElementById('spotlight-overlay').style.opacity)) === '0', {
      what: 'the viewer`s spotlight to go',
    });
  });

  it('moves its frame by messages and clears its strokes on a slide change', async (t) => {
    const port = await present('slides.html');
    const stage = await openStage(t, browser, server, harness, port, { store: { ...TOOLS_ON, currentTool: 'pen' } });
    const activeInFrame = () => stage.frame.evaluate(() => [...document.querySelectorAll('.slide')].findIndex((s) => s.classList.contains('active')));
    await drag(stage.page, { steps: 10 });
    assert.equal(await stageAlphaAt(stage.page, 'drawing-canvas', 0.5, 0.5), 255);
    const frameUrl = stage.frame.url();
    await stage.page.evaluate(() => window.__stage.setSlide(2));
    await waitUntil(async () => (await activeInFrame()) === 2, { what: 'slide 2 in the frame' });
    assert.equal(stage.frame.url(), frameUrl, 'the frame is not reloaded');
    assert.equal(await stageAlphaAt(stage.page, 'drawing-canvas', 0.5, 0.5), 0);
    assert.equal(await stage.page.locator('iframe').getAttribute('title'), 'Slide 3');
  });

  it('fits the slide into its box at 16:9 and, with the tools off, takes no pointer input', async (t) => {
    const port = await present('off.html');
    const stage = await openStage(t, browser, server, harness, port, {
      store: { laserPointerEnabled: false, currentTool: 'pen' },
      width: 960,
      height: 600,
    });
    // A box wider than 16:9 is filled across, with equal bands above and below.
    const fit = await stage.page.evaluate(() => {
      const stageBox = document.querySelector('[data-slot="stage"]');
      const outer = stageBox.parentElement;
      const inner = outer.getBoundingClientRect();
      const border = outer.clientLeft;
      const rect = stageBox.getBoundingClientRect();
      return {
        width: rect.width,
        height: rect.height,
        innerWidth: outer.clientWidth,
        above: rect.top - inner.top - border,
        below: inner.bottom - border - rect.bottom,
        left: rect.left - inner.left - border,
      };
    });
    assert.ok(Math.abs(fit.width - fit.innerWidth) < 0.5, JSON.stringify(fit));
    assert.ok(Math.abs(fit.width / fit.height - 16 / 9) < 1e-3, JSON.stringify(fit));
    assert.ok(Math.abs(fit.above - fit.below) < 0.5 && fit.above > 25, JSON.stringify(fit));
    assert.ok(Math.abs(fit.left) < 0.5, JSON.stringify(fit));

    assert.equal(await stage.page.locator('[data-slot="tool-overlay"]').count(), 0);
    const box = await stage.page.locator('[data-slot="stage"]').boundingBox();
    await stage.page.mouse.move(box.x + 100, box.y + 100);
    await stage.page.mouse.down();
    await stage.page.mouse.move(box.x + 300, box.y + 200, { steps: 5 });
    await stage.page.mouse.up();
    assert.deepEqual(await sentCalls(stage.page), []);
  });
});

// A deck with things to focus, and a script that takes the focus when asked to.
function focusDeck() {
  return activeDeck(3).replace(
    '</body>',
    `<button id="deck-button">deck</button><a id="deck-link" href="#x">link</a>
<script>window.grabFocus = () => { window.focus(); document.getElementById('deck-button').focus(); };</script>
</body>`,
  );
}

// Whether the stage page itself holds the keyboard: it has the focus and the frame is not the
// focused element.
function stageHoldsKeys(page) {
  return page.evaluate(() => document.hasFocus() && document.activeElement?.tagName !== 'IFRAME');
}

describe('the slide stage keeps what the presenter sees and the keyboard', () => {
  it('ends the viewers` zoom when another tool is chosen or the tools go off', async (t) => {
    const port = await present('zoom.html');
    const viewer = await openViewer(t, browser, port, { viewport: { width: 960, height: 540 } });
    const stage = await openStage(t, browser, server, harness, port, { store: { ...TOOLS_ON, currentTool: 'zoom' } });
    const viewerTransform = () => viewer.page.evaluate(() => document.querySelector('.slide.active').style.transform);
    const { at } = await overlayBox(stage.page);
    for (const next of [{ currentTool: 'pen' }, { laserPointerEnabled: false }]) {
      await setStore(stage.page, { ...TOOLS_ON, currentTool: 'zoom' });
      await stage.page.mouse.click(...at(0.25, 0.5));
      await waitUntil(async () => (await viewerTransform()) === 'scale(2.5)', { what: 'the viewer zoomed' });
      await setStore(stage.page, next);
      assert.equal(describeCalls(await sentCalls(stage.page)).at(-1), '{"type":"zoom","visible":false}', JSON.stringify(next));
      await waitUntil(async () => (await viewerTransform()) === '', { what: `the zoom to end after ${JSON.stringify(next)}` });
    }
  });

  it('keeps the presenter`s strokes while the tools go off and on and while the frame reloads', async (t) => {
    const port = await present('keep.html');
    const stage = await openStage(t, browser, server, harness, port, { store: { ...TOOLS_ON, currentTool: 'pen' } });
    await drag(stage.page, { steps: 10 });
    assert.equal(await stageAlphaAt(stage.page, 'drawing-canvas', 0.5, 0.5), 255);

    await setStore(stage.page, { laserPointerEnabled: false });
    assert.equal(await stage.page.locator('[data-slot="tool-overlay"]').count(), 0);
    assert.equal(await stageAlphaAt(stage.page, 'drawing-canvas', 0.5, 0.5), 255, 'with the tools off');
    assert.equal(await stage.page.locator('[data-slot="drawing-canvas"]').isVisible(), true);
    await setStore(stage.page, TOOLS_ON);
    assert.equal(await stageAlphaAt(stage.page, 'drawing-canvas', 0.5, 0.5), 255, 'with the tools on again');

    // An image upload reloads the preview frame; the drawing stays over the new page.
    const loads = await stage.page.evaluate(() => performance.getEntriesByType('resource').filter((e) => e.name.includes('preview=true')).length);
    await stage.page.evaluate(() => window.__stage.reloadFrame());
    await waitUntil(
      async () => (await stage.page.evaluate(() => performance.getEntriesByType('resource').filter((e) => e.name.includes('preview=true')).length)) > loads,
      { what: 'the frame to load again' },
    );
    assert.equal(await stageAlphaAt(stage.page, 'drawing-canvas', 0.5, 0.5), 255, 'after the frame reloaded');
    await screenshot(t, stage.page, 'stage-kept-strokes.png');
  });

  it('ends a cancelled touch stroke and ignores a second finger', async (t) => {
    const port = await present('touch.html');
    const stage = await openStage(t, browser, server, harness, port, { store: { ...TOOLS_ON, currentTool: 'pen' } });
    await stage.page.evaluate(async () => {
      const overlay = document.querySelector('[data-slot="tool-overlay"]');
      const rect = overlay.getBoundingClientRect();
      const fire = (type, pointerId, x, y) =>
        overlay.dispatchEvent(
          new PointerEvent(type, {
            bubbles: true,
            cancelable: true,
            clientX: rect.left + x * rect.width,
            clientY: rect.top + y * rect.height,
            button: type === 'pointermove' ? -1 : 0,
            buttons: type === 'pointerdown' || type === 'pointermove' ? 1 : 0,
            pointerId,
            pointerType: 'touch',
            isPrimary: pointerId === 11,
          }),
        );
      const pause = () => new Promise((resolve) => setTimeout(resolve, 40));
      fire('pointerdown', 11, 0.2, 0.5);
      fire('pointerdown', 12, 0.7, 0.7);
      await pause();
      fire('pointermove', 12, 0.6, 0.6);
      fire('pointerup', 12, 0.6, 0.6);
      await pause();
      fire('pointermove', 11, 0.4, 0.5);
      fire('pointercancel', 11, 0.4, 0.5);
      await pause();
      fire('pointermove', 11, 0.5, 0.5);
    });
    const actions = describeCalls(await sentCalls(stage.page)).map((text) => JSON.parse(text).action);
    assert.deepEqual(actions, ['start', 'move', 'end']);
  });

  it('never lets the preview frame keep the keyboard: not by Tab, not by a deck script', async (t) => {
    const port = await present('focus.html', focusDeck());
    const stage = await openStage(t, browser, server, harness, port);
    // Something to focus on either side of the stage, as the console's buttons are.
    await stage.page.evaluate(() => {
      const button = (id) => Object.assign(document.createElement('button'), { id, textContent: id });
      document.body.prepend(button('before'));
      document.body.append(button('after'));
      document.getElementById('before').focus();
    });
    const frameFocused = async () =>
      (await stage.page.evaluate(() => document.activeElement?.tagName === 'IFRAME')) || (await stage.frame.evaluate(() => document.hasFocus()));
    const visited = new Set();
    for (let i = 0; i < 6; i++) {
      await stage.page.keyboard.press('Tab');
      assert.equal(await frameFocused(), false, `after Tab ${i + 1}`);
      visited.add(await stage.page.evaluate(() => document.activeElement?.id));
    }
    assert.ok(visited.has('before') && visited.has('after'), [...visited].join(', '));

    await stage.page.evaluate(() => document.getElementById('before').focus());
    await stage.frame.evaluate(() => window.grabFocus());
    await waitUntil(() => stageHoldsKeys(stage.page), { what: 'the focus back on the stage page', timeout: 2000 });
    assert.equal(await frameFocused(), false);
  });
});
