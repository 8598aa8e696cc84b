// The presenter's slide stage in Chromium, on a page of its own built from the front-end's
// sources (web/e2e/stage-harness.config.ts), with the shell's relay replaced by one that hands
// every command to tessavaron_test_server: the stage's broadcasts take the real command path to
// the real server and its viewers.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import { promisify } from 'node:util';

import { recordConsole } from './browser.js';
import { REPO_ROOT } from './paths.js';
import { keepOnLoopback } from './viewer.js';
import { waitUntil } from './wait.js';

const WEB_DIR = path.join(REPO_ROOT, 'web');
const HARNESS_DIR = path.join(WEB_DIR, 'e2e/out/stage-harness');
const HARNESS_PAGE = '/e2e/stage-harness.html';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.svg': 'image/svg+xml' };

let built;
// Builds the page once per test process, from the sources as they are now.
export function buildStageHarness() {
  built ??= promisify(execFile)(
    process.execPath,
    [path.join(WEB_DIR, 'node_modules/vite/bin/vite.js'), 'build', '--config', 'e2e/stage-harness.config.ts', '--logLevel', 'error'],
    { cwd: WEB_DIR, timeout: 120000 },
  );
  return built;
}

// Serves the built page on a loopback port of its own; resolves to {origin, close}.
export async function serveStageHarness() {
  await buildStageHarness();
  const server = createServer((request, response) => {
    const pathname = new URL(request.url, 'http://127.0.0.1').pathname;
    const file = path.normalize(path.join(HARNESS_DIR, decodeURIComponent(pathname)));
    if (!file.startsWith(HARNESS_DIR + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.setHeader('Content-Type', TYPES[path.extname(file)] ?? 'application/octet-stream');
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Runs in the page before the front-end: answers the front-end's command envelope through the
// exposed `__native`, and notes every call with the page's clock in `window.__sent`.
function installRelay() {
  window.__sent = [];
  document.addEventListener('tessavaron:invoke', (event) => {
    const { id, cmd, args } = JSON.parse(event.detail);
    window.__sent.push({ cmd, args, time: performance.now() });
    window.__native(cmd, args).then((reply) => {
      document.dispatchEvent(new CustomEvent('tessavaron:reply', { detail: JSON.stringify({ id, ok: reply.ok, value: reply.value }) }));
    });
  });
}

// Opens the stage for the server's presentation on `port` with the tools in `store` (fields of
// the front-end's store), and returns once its preview frame has loaded.
export async function openStage(t, browser, server, harness, port, { store = {}, width = 960, height = 540 } = {}) {
  const context = await browser.newContext({ viewport: { width: width + 80, height: height + 80 } });
  t.after(() => context.close());
  await keepOnLoopback(context);
  const page = await context.newPage();
  const consoleLines = recordConsole(page);
  await page.exposeFunction('__native', (cmd, args) => server.command(cmd, args));
  await page.addInitScript(installRelay);
  await page.goto(`${harness.origin}${HARNESS_PAGE}?port=${port}&width=${width}&height=${height}`);
  await waitUntil(() => page.evaluate(() => Boolean(window.__stage)), { what: 'the stage page' });
  await setStore(page, store);
  const frame = await waitUntil(() => page.frames().find((f) => f.url().includes('preview=true')), { what: 'the stage frame' });
  await frame.waitForLoadState('load');
  return { context, page, frame, consoleLines };
}

export function setStore(page, fields) {
  return page.evaluate((values) => window.__stage.store.setState(values), fields);
}

// Every call the stage made, in the order made: {cmd, args, time}.
export function sentCalls(page) {
  return page.evaluate(() => window.__sent);
}

// The calls as short texts: a draw message's own text, or "cursor x y" / "cursor hidden".
export function describeCalls(calls) {
  return calls.map(({ cmd, args }) => {
    if (cmd === 'broadcast_draw') return args.msg;
    if (cmd === 'broadcast_cursor') return args.visible ? `cursor ${args.x} ${args.y}` : 'cursor hidden';
    return cmd;
  });
}

// The tool overlay's rectangle on the page, and a function from slide fractions to page points.
export async function overlayBox(page) {
  const box = await page.locator('[data-slot="tool-overlay"]').boundingBox();
  if (!box) throw new Error('the tool overlay is not shown');
  return { box, at: (x, y) => [box.x + x * box.width, box.y + y * box.height] };
}

// Alpha of a canvas of the stage at slide fractions (x, y).
export function stageAlphaAt(page, slot, x, y) {
  return page.evaluate(
    ([name, fx, fy]) => {
      const canvas = document.querySelector(`[data-slot="${name}"]`);
      const px = Math.min(canvas.width - 1, Math.round(fx * canvas.width));
      const py = Math.min(canvas.height - 1, Math.round(fy * canvas.height));
      return canvas.getContext('2d').getImageData(px, py, 1, 1).data[3];
    },
    [slot, x, y],
  );
}

// Runs in a page that shows the stage, so it must stand alone (it is serialised into the page):
// fires every stroke as a pointer-down on the tool overlay, `events` moves along a straight line
// from `from` to `to` (slide fractions), and a pointer-up, each `gap` ms after the last. Resolves
// to every move's point with two times on the machine's clock: `time` just before the event was
// fired and `handled` when the stage's own handling of it returned.
export function fireStrokesInPage({ strokes, gap }) {
  const overlay = document.querySelector('[data-slot="tool-overlay"]');
  if (!overlay) throw new Error('the stage shows no tool overlay');
  const rect = overlay.getBoundingClientRect();
  const fire = (type, [x, y]) =>
    overlay.dispatchEvent(
      new PointerEvent(type, {
        bubbles: true,
        cancelable: true,
        composed: true,
        clientX: rect.left + x * rect.width,
        clientY: rect.top + y * rect.height,
        button: 0,
        buttons: type === 'pointerup' ? 0 : 1,
        pointerId: 1,
        pointerType: 'mouse',
        isPrimary: true,
      }),
    );
  const clock = () => performance.timeOrigin + performance.now();
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  return (async () => {
    const moves = [];
    for (const { from, to, events } of strokes) {
      fire('pointerdown', from);
      for (let i = 1; i <= events; i++) {
        await sleep(gap);
        const f = i / events;
        const point = [from[0] + (to[0] - from[0]) * f, from[1] + (to[1] - from[1]) * f];
        const time = clock();
        fire('pointermove', point);
        moves.push({ x: point[0], y: point[1], time, handled: clock() });
      }
      await sleep(gap);
      fire('pointerup', to);
      await sleep(gap);
    }
    return moves;
  })();
}

// One stroke fired in the page itself, `gap` ms between events: much faster than input through
// the browser's protocol, so that many events fall inside one throttle interval even on a loaded
// machine. Resolves to the times of the moves.
export async function fireStroke(page, { from, to, events, gap = 2 }) {
  const moves = await page.evaluate(fireStrokesInPage, { strokes: [{ from, to, events }], gap });
  return moves.map((move) => move.time);
}
