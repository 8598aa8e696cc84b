// Whether every view of a deck shows the slide of the presenter's list, at every slide: the stage
// (the deck in preview mode, moved by window messages), the audience page's frame and a browser
// tab (both moved by the real server).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before } from 'node:test';

import { launchBrowser } from './browser.js';
import { SCREENSHOT_DIR } from './paths.js';
import { TestServer } from './test_server.js';
import { openPreview, openViewer } from './viewer.js';
import { waitUntil } from './wait.js';

export function htmlFilesIn(dir) {
  return fs
    .readdirSync(dir, { withFileTypes: true })
    .flatMap((entry) => {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) return htmlFilesIn(full);
      return /\.html?$/i.test(entry.name) ? [full] : [];
    })
    .sort();
}


// Whether the page shows the slide the presenter's list calls `index`: its element (the one the
// server marked so, else the nearest earlier one) is rendered and visible, covers at least half
// of the viewport (or half of itself when it is smaller), and no other visible slide lies over
// the middle of what is in view. Returns null when it does, else what the page shows.
function slideShown(frame, index) {
  return frame.evaluate((wanted) => {
    const marked = [...document.querySelectorAll('[data-tessavaron-slide]')].filter(
      (element) => !element.parentElement.closest('[data-tessavaron-slide]'),
    );
    const mark = (element) => Number(element.getAttribute('data-tessavaron-slide'));
    const expected = marked.filter((element) => mark(element) <= wanted).pop() ?? marked[0];
    const visible = (element) => {
      const box = element.getBoundingClientRect();
      if (box.width < 1 || box.height < 1 || getComputedStyle(element).visibility !== 'visible') return null;
      let opacity = 1;
      for (let at = element; at; at = at.parentElement) opacity *= Number(getComputedStyle(at).opacity);
      return opacity < 0.05 ? null : box;
    };
    const inView = (element) => {
      const box = visible(element);
      if (!box) return null;
      const left = Math.max(box.left, 0);
      const top = Math.max(box.top, 0);
      const right = Math.min(box.right, innerWidth);
      const bottom = Math.min(box.bottom, innerHeight);
      if (right <= left || bottom <= top) return null;
      const overlap = (right - left) * (bottom - top);
      if (overlap < 0.5 * Math.min(box.width * box.height, innerWidth * innerHeight)) return null;
      return { x: (left + right) / 2, y: (top + bottom) / 2 };
    };
    const middle = inView(expected);
    if (middle) {
      const hit = document.elementFromPoint(middle.x, middle.y);
      const over = marked.find((slide) => slide !== expected && hit && slide.contains(hit) && visible(slide));
      if (!over) return null;
    }
    const shown = marked.filter((slide) => inView(slide)).map(mark);
    return `slide ${mark(expected) + 1} is not what shows (in view: ${shown.map((n) => n + 1).join(', ') || 'none'})`;
  }, index);
}

let browser;
let server;
// Starts the browser and the server for the calling test file, and stops them after it.
export function useBrowserAndServer() {
  before(async () => {
    [browser, server] = await Promise.all([launchBrowser(), TestServer.start()]);
  });
  after(async () => {
    await Promise.all([browser?.close(), server?.stop()]);
  });
}

// With TESSAVARON_SCREENSHOTS set, each view's picture at the deck's last slide, to look at.
async function keepPictures(name, pages) {
  if (!SCREENSHOT_DIR) return;
  fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
  for (const [view, page] of pages) {
    const file = `views-${name.replace(/[^A-Za-z0-9]+/g, '-')}-${view.replace(/ /g, '-')}.png`;
    await page.screenshot({ path: path.join(SCREENSHOT_DIR, file) });
  }
}

export async function checkDeck(t, name, file) {
  const { port, slide_count: count } = await server.present(file);
  const stage = await openPreview(t, browser, port);
  await stage.frame.waitForLoadState('load');
  const audience = await openViewer(t, browser, port, { path: '/audience', viewport: { width: 960, height: 540 } });
  const audienceFrame = await waitUntil(() => audience.page.frames().find((f) => f !== audience.page.mainFrame() && f.url().endsWith('/')), {
    what: 'the audience frame',
  });
  await audienceFrame.waitForLoadState('load');
  const tab = await openViewer(t, browser, port, { viewport: { width: 1280, height: 720 } });
  await tab.page.waitForLoadState('load');
  const views = [
    ['the stage', stage.frame],
    ['the audience window', audienceFrame],
    ['a browser tab', tab.page.mainFrame()],
  ];
  const wrong = [];
  for (let index = 0; index < count; index++) {
    await server.call('navigate_slide', { index });
    await stage.page.evaluate((i) => {
      document.getElementById('stage').contentWindow.postMessage({ type: 'navigate', slide: i }, '*');
    }, index);
    for (const [name, frame] of views) {
      let last = null;
      try {
        await waitUntil(
          async () => {
            last = await slideShown(frame, index);
            return last === null;
          },
          { what: `${name} at slide ${index + 1}`, timeout: 5000 },
        );
      } catch {
        wrong.push(`${name} at slide ${index + 1} of ${count}: ${last}`);
      }
    }
  }
  await keepPictures(name, [
    ['stage', stage.page],
    ['audience', audience.page],
    ['tab', tab.page],
  ]);
  assert.deepEqual(wrong, []);
  t.diagnostic(`${count} slides in three views`);
}
