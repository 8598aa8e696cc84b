// Pages on the real presentation server: a viewer (the deck page in audience mode), the
// audience page, and the deck in preview mode framed by a presenter stand-in.
import { recordConsole } from './browser.js';
import { countDeliveredTexts, routeDeck } from './routed.js';
import { waitUntil } from './wait.js';

// Decks link fonts and scripts from the web; nothing may leave the machine, so such requests
// fail at once instead of waiting for a network that isn't there.
export async function keepOnLoopback(context) {
  await context.route(/^https?:\/\/(?!127\.0\.0\.1[:/]|localhost[:/])/, (route) => route.abort('internetdisconnected'));
}

export function delivered(page) {
  return page.evaluate(() => window.__delivered);
}

export async function waitDelivered(page, count, what = `${count} texts`) {
  await waitUntil(async () => (await delivered(page)) >= count, { what, timeout: 8000 });
}

// Opens `path` on the server in a context of its own; for the deck page it returns once the
// viewer has received the server's first navigate.
export async function openViewer(t, browser, port, { path = '/', viewport = { width: 800, height: 450 }, clock = false } = {}) {
  const context = await browser.newContext({ viewport });
  t.after(() => context.close());
  await keepOnLoopback(context);
  const page = await context.newPage();
  const consoleLines = recordConsole(page);
  await page.addInitScript(countDeliveredTexts);
  if (clock) {
    const start = Date.parse('2026-01-01T00:00:00Z');
    await page.clock.install({ time: start });
    await page.clock.pauseAt(start + 1000);
  }
  await page.goto(`http://127.0.0.1:${port}${path}`, { waitUntil: 'domcontentloaded' });
  if (path === '/') await waitDelivered(page, 1, 'the first navigate');
  return { context, page, consoleLines };
}

// The deck in preview mode in a frame of a page from another origin, as the presenter's stage
// holds it; `received()` lists the frame's messages to its parent.
export async function openPreview(t, browser, port, { slide = 0 } = {}) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 600 } });
  t.after(() => context.close());
  await keepOnLoopback(context);
  const page = await context.newPage();
  const consoleLines = recordConsole(page);
  const host = await routeDeck(page, { deck: '' });
  await page.goto(`${host.origin}/host`);
  await page.evaluate(
    ([serverPort, index]) => {
      document.getElementById('stage').src = `http://127.0.0.1:${serverPort}/?preview=true&slide=${index}`;
    },
    [port, slide],
  );
  const frame = await waitUntil(() => page.frames().find((f) => f.url().includes('preview=true')), { what: 'the stage frame' });
  await frame.waitForLoadState('domcontentloaded');
  const received = () => page.evaluate(() => window.received);
  return { context, page, frame, consoleLines, received };
}
