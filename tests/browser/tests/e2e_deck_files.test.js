// A deck's files as they lie beside it on disk, reached by the deck's own relative links on the
// real server: its style sheet, web font and pictures wherever the deck is shown (a browser tab,
// the audience page's frame, the presenter's stage, the single-slide pages), and a video that plays
// and seeks.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { DECKS_DIR, FIXTURE_DECKS, SCREENSHOT_DIR, WITHOUT_THIRD_PARTY_DECKS } from '../support/paths.js';
import { startBrowserAndServer, stopBrowserAndServer } from '../support/real_server.js';
import { keepOnLoopback, openPreview, openViewer } from '../support/viewer.js';
import { waitUntil } from '../support/wait.js';

let browser;
let server;
let dir;
before(async () => ({ browser, server, dir } = await startBrowserAndServer()));
after(() => stopBrowserAndServer({ browser, server, dir }));

// What of the linked-style fixture's own files a page (or frame) shows. The font is asked for by
// name, as a page that uses it would: the slide page sets no text in it.
async function linkedFiles() {
  const faces = await document.fonts.load('800 16px "Fixture Manrope"');
  const mark = document.getElementById('mark');
  return {
    background: getComputedStyle(document.body).backgroundColor,
    font: faces.length > 0 && faces.every((face) => face.status === 'loaded'),
    picture: mark && mark.complete ? mark.naturalWidth : 0,
  };
}

// The computed look of the first slide's text and of the page behind it.
function slideLook() {
  const slide = document.querySelector('.slide');
  const look = (element) => {
    const style = getComputedStyle(element);
    return [style.color, style.backgroundColor, style.fontFamily, style.fontSize, style.fontWeight, style.marginBottom].join(' | ');
  };
  return { body: look(document.body), heading: look(slide.querySelector('h1')), text: look(slide.querySelector('p')) };
}

async function waitForPicture(frame, what) {
  await waitUntil(() => frame.evaluate(() => document.getElementById('mark')?.complete === true), { what, timeout: 8000 });
}

async function saveShot(t, page, name) {
  const target = SCREENSHOT_DIR || dir;
  fs.mkdirSync(target, { recursive: true });
  const file = path.join(target, name);
  fs.writeFileSync(file, await page.screenshot());
  t.diagnostic(`screenshot: ${file}`);
}

describe('relative links of a deck', () => {
  it('load the style sheet, the web font and the picture of the linked-style fixture on every view', async (t) => {
    const { port } = await server.present(path.join(FIXTURE_DECKS, 'linked-style/deck.html'));
    const whole = { background: 'rgb(20, 33, 61)', font: true, picture: 120 };

    const tab = await openViewer(t, browser, port);
    await waitForPicture(tab.page, 'the picture in a browser tab');
    assert.deepEqual(await tab.page.evaluate(linkedFiles), whole, 'a browser tab on "/"');

    const audience = await openViewer(t, browser, port, { path: '/audience', viewport: { width: 960, height: 540 } });
    const frame = await waitUntil(() => audience.page.frames().find((f) => f !== audience.page.mainFrame()), {
      what: 'the deck frame',
    });
    await frame.waitForLoadState('load');
    await waitForPicture(frame, 'the picture in the audience frame');
    assert.deepEqual(await frame.evaluate(linkedFiles), whole, 'the audience page`s frame');
    await saveShot(t, audience.page, 'linked-style-audience.png');

    const stage = await openPreview(t, browser, port, { slide: 0 });
    await stage.frame.waitForLoadState('load');
    await waitForPicture(stage.frame, 'the picture on the stage');
    assert.deepEqual(await stage.frame.evaluate(linkedFiles), whole, 'the stage frame');

    // A single-slide page carries the deck's font links, its linked style sheet and the slide,
    // and looks as the slide does in the deck page.
    const thumbnail = await openViewer(t, browser, port, { path: '/slide/0', viewport: { width: 960, height: 540 } });
    await thumbnail.page.waitForLoadState('load');
    await waitForPicture(thumbnail.page, 'the picture on the slide page');
    assert.deepEqual(await thumbnail.page.evaluate(linkedFiles), whole, 'the slide page');
    const sameSize = await openViewer(t, browser, port, { viewport: { width: 960, height: 540 } });
    await waitForPicture(sameSize.page, 'the picture in a browser tab of the thumbnail`s size');
    assert.deepEqual(await thumbnail.page.evaluate(slideLook), await sameSize.page.evaluate(slideLook), 'the slide page`s look');
    // The page's own address is unchanged: only its links resolve from "/".
    assert.equal(new URL(thumbnail.page.url()).pathname, '/slide/0');
    await saveShot(t, thumbnail.page, 'linked-style-slide-0.png');
  });

  it('play a video beside the deck and seek in it', async (t) => {
    const { port } = await server.present(path.join(FIXTURE_DECKS, 'video-beside/deck.html'));
    const tab = await openViewer(t, browser, port);
    const report = await tab.page.evaluate(async () => {
      const video = document.getElementById('clip');
      const when = (event) =>
        new Promise((resolve) => {
          const timer = setTimeout(() => resolve(`no ${event}`), 8000);
          video.addEventListener(event, () => (clearTimeout(timer), resolve(event)), { once: true });
        });
      // Resolves once the video has played past `time` (or after 20 s, which the checks below show).
      const playsPast = (time) =>
        new Promise((resolve) => {
          const limit = setTimeout(resolve, 20000);
          const check = () => {
            if (video.currentTime <= time) return;
            clearTimeout(limit);
            video.removeEventListener('timeupdate', check);
            resolve();
          };
          video.addEventListener('timeupdate', check);
          check();
        });
      if (video.readyState < 1) await when('loadedmetadata');
      const played = await video.play().then(
        () => 'playing',
        (error) => String(error),
      );
      await playsPast(0.2);
      const progressed = video.currentTime;
      const seekable = video.seekable.length ? [video.seekable.start(0), video.seekable.end(0)] : [];
      const seeked = when('seeked');
      video.currentTime = 4.5;
      const sought = await seeked;
      const landed = video.currentTime;
      await playsPast(landed);
      return { duration: video.duration, played, progressed, seekable, sought, landed, after: video.currentTime, error: video.error?.code ?? null };
    });
    t.diagnostic(JSON.stringify(report));
    assert.equal(report.error, null, JSON.stringify(report));
    assert.equal(report.played, 'playing');
    assert.ok(Math.abs(report.duration - 6) < 0.2, JSON.stringify(report));
    assert.ok(report.progressed > 0.2, `the video plays: ${JSON.stringify(report)}`);
    assert.deepEqual(report.seekable, [0, report.duration], 'the whole video can be sought');
    assert.equal(report.sought, 'seeked');
    assert.ok(Math.abs(report.landed - 4.5) < 0.3, `it lands where it was sent: ${JSON.stringify(report)}`);
    assert.ok(report.after > report.landed, `and plays on from there: ${JSON.stringify(report)}`);
  });

  it('show the Shower deck`s logo beside it', { skip: WITHOUT_THIRD_PARTY_DECKS }, async (t) => {
    const { port, slide_count: count } = await server.present(path.join(DECKS_DIR, 'shower/index.html'));
    const tab = await openViewer(t, browser, port, { viewport: { width: 1280, height: 720 } });
    const logo = 'img[src="pictures/logo.svg"]';
    await waitUntil(() => tab.page.evaluate((selector) => document.querySelector(selector)?.complete === true, logo), {
      what: 'the logo',
    });
    assert.ok((await tab.page.evaluate((selector) => document.querySelector(selector).naturalWidth, logo)) > 0, 'the logo in a tab');
    await tab.page.evaluate((selector) => document.querySelector(selector).scrollIntoView(), logo);
    await saveShot(t, tab.page, 'shower-logo.png');

    // Its thumbnail too: the slide page of the slide that holds the logo.
    const context = await browser.newContext({ viewport: { width: 960, height: 540 } });
    t.after(() => context.close());
    await keepOnLoopback(context);
    const page = await context.newPage();
    let found = false;
    for (let index = 0; index < count && !found; index++) {
      await page.goto(`http://127.0.0.1:${port}/slide/${index}`, { waitUntil: 'load' });
      const width = await page.evaluate((selector) => document.querySelector(selector)?.naturalWidth ?? -1, logo);
      if (width === -1) continue;
      assert.ok(width > 0, `the logo on the slide page of slide ${index}`);
      found = true;
      await saveShot(t, page, 'shower-logo-slide.png');
    }
    assert.ok(found, 'a slide page holds the logo');
  });
});
