// Serves a deck with the viewer script to a page without the native server, for behaviours that
// need answers the real server would never give (a failing manifest, a refused upload, a socket
// that closes on demand). The page is put together the way the server's deck page does it.
import fs from 'node:fs';
import path from 'node:path';

import { freePort } from '../../support/free_port.mjs';
import { recordConsole } from './browser.js';
import { REPO_ROOT } from './paths.js';
import { waitUntil } from './wait.js';

export const VIEWER_SCRIPT = fs.readFileSync(path.join(REPO_ROOT, 'src/server/viewer_script.js'), 'utf8');

function asciiLower(text) {
  return text.replace(/[A-Z]/g, (letter) => letter.toLowerCase());
}

export function withViewerScript(deck) {
  const block = `<script>\n${VIEWER_SCRIPT}\n</script>`;
  const at = asciiLower(deck).lastIndexOf('</body>');
  if (at < 0) return `${deck}\n${block}`;
  return `${deck.slice(0, at)}\n${block}\n${deck.slice(at)}`;
}

// A loopback port with nothing listening on it, so that a real socket to it is refused.
export const closedPort = freePort;

// The presenter page's stand-in: frames the preview page and keeps every message it receives.
const HOST_PAGE = `<!DOCTYPE html><html><head><meta charset="UTF-8"></head>
<body style="margin:0">
<script>window.received = []; window.addEventListener('message', function (e) { window.received.push(e.data); });</script>
<iframe id="stage" style="width:960px;height:540px;border:0"></iframe>
</body></html>`;

// Routes the origin http://127.0.0.1:<port>: "/" is the deck with the script, "/host" the
// presenter stand-in, "/image-manifest" answers `manifest` (an object for 200 JSON, or a function
// taking the route), "/upload-image" calls `upload(route)`, "/slides/..." answers `files[path]`.
export async function routeDeck(page, { deck, manifest = {}, upload, files = {}, port, inject = true } = {}) {
  const usedPort = port || (await closedPort());
  const origin = `http://127.0.0.1:${usedPort}`;
  const requests = [];
  await page.route(`${origin}/**`, async (route) => {
    const url = new URL(route.request().url());
    requests.push({ method: route.request().method(), path: url.pathname, search: url.search });
    if (url.pathname === '/') {
      const body = inject ? withViewerScript(deck) : deck;
      return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body });
    }
    if (url.pathname === '/host') return route.fulfill({ status: 200, contentType: 'text/html', body: HOST_PAGE });
    if (url.pathname === '/image-manifest') {
      if (typeof manifest === 'function') return manifest(route);
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(manifest) });
    }
    if (url.pathname === '/upload-image' && upload) return upload(route);
    if (Object.prototype.hasOwnProperty.call(files, url.pathname)) {
      return route.fulfill({ status: 200, body: files[url.pathname] });
    }
    return route.fulfill({ status: 404, contentType: 'text/plain', body: 'not here' });
  });
  return { origin, port: usedPort, requests };
}

// Stands in for the server's "/ws": keeps what the viewer sends and lets the test send texts.
// While `accept` is false (from the start with `refuse`), every connection is closed at once, as
// a server that is down would.
export async function mockViewerSocket(page, origin, { refuse = false } = {}) {
  const socket = { connections: [], received: [], texts: [], accept: !refuse };
  await page.routeWebSocket(`${origin.replace('http:', 'ws:')}/ws`, (ws) => {
    socket.connections.push(ws);
    if (!socket.accept) {
      ws.close();
      return;
    }
    ws.onMessage((text) => {
      socket.texts.push(text);
      socket.received.push(JSON.parse(text));
    });
  });
  socket.send = (message) => {
    const ws = socket.connections[socket.connections.length - 1];
    if (!ws) throw new Error('no viewer is connected');
    ws.send(typeof message === 'string' ? message : JSON.stringify(message));
  };
  return socket;
}

// Counts the texts that reached the page's sockets, so that a test knows when the viewer has
// handled what it was sent (the count goes up just before the script's own handler runs, in the
// same task).
export function countDeliveredTexts() {
  const Original = window.WebSocket;
  window.__delivered = 0;
  const Counted = function (url, protocols) {
    const ws = protocols === undefined ? new Original(url) : new Original(url, protocols);
    ws.addEventListener('message', () => {
      window.__delivered += 1;
    });
    return ws;
  };
  Counted.prototype = Original.prototype;
  Object.assign(Counted, { CONNECTING: 0, OPEN: 1, CLOSING: 2, CLOSED: 3 });
  window.WebSocket = Counted;
}

// Sends texts to the viewer and waits until its page has handled all of them.
export async function deliver(viewer, messages) {
  const before = await viewer.page.evaluate(() => window.__delivered);
  for (const message of messages) viewer.socket.send(message);
  await waitUntil(async () => (await viewer.page.evaluate(() => window.__delivered)) >= before + messages.length, {
    what: 'the viewer to handle its texts',
  });
}

const CLOCK_START = Date.parse('2026-01-01T00:00:00Z');

// One page in a context of its own, closed when the test ends. Audience pages get the mock
// socket and are returned once the viewer has sent its two reports.
export async function openRoutedDeck(t, browser, options) {
  const { query = '', viewport = { width: 800, height: 450 }, contextOptions = {}, clock = false, before } = options;
  const context = await browser.newContext({ viewport, ...contextOptions });
  t.after(() => context.close());
  const page = await context.newPage();
  const consoleLines = recordConsole(page);
  const served = await routeDeck(page, options);
  const socket = await mockViewerSocket(page, served.origin, { refuse: options.refuseSocket });
  if (clock) {
    // Paused from the start: from here on only the test moves the page's time.
    await page.clock.install({ time: CLOCK_START });
    await page.clock.pauseAt(CLOCK_START + 1000);
  }
  await page.addInitScript(countDeliveredTexts);
  if (before) await before(page, served);
  await page.goto(`${served.origin}/${query}`);
  const preview = new URLSearchParams(query).get('preview') === 'true';
  if (!preview && !options.refuseSocket && options.waitForSocket !== false) {
    await waitUntil(() => socket.received.length >= 2, { what: 'the viewer\'s reports' });
  }
  return { context, page, served, socket, consoleLines };
}

// The deck in preview mode inside the presenter stand-in, as the presenter's stage shows it.
// Returns once the frame has loaded; `page.evaluate(() => window.received)` lists the frame's
// messages to its parent.
export async function openPreviewFrame(t, browser, options) {
  const { slide = 0 } = options;
  const context = await browser.newContext({ viewport: { width: 1000, height: 600 } });
  t.after(() => context.close());
  const page = await context.newPage();
  const consoleLines = recordConsole(page);
  const served = await routeDeck(page, options);
  await page.goto(`${served.origin}/host`);
  await page.evaluate((index) => {
    document.getElementById('stage').src = `/?preview=true&slide=${index}`;
  }, slide);
  const frame = await waitUntil(() => page.frames().find((f) => f.url().includes('preview=true')), {
    what: 'the stage frame',
  });
  await frame.waitForLoadState('load');
  const received = () => page.evaluate(() => window.received);
  return { context, page, frame, served, consoleLines, received };
}
