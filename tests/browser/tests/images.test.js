// Image slots: the manifest in both modes, the preview frame's report and its upload affordance.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { bridgeWarnings, launchBrowser } from '../support/browser.js';
import { PNG_BYTES, slotDeck } from '../support/fixtures.js';
import { openPreviewFrame, openRoutedDeck } from '../support/routed.js';
import { sleep, waitUntil } from '../support/wait.js';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

const HERO = '/slides/assets/hero.png';
const files = { [HERO]: PNG_BYTES };

function slotState(scope, id) {
  return scope.evaluate((slotId) => {
    const slot = document.getElementById(slotId);
    const placeholder = slot.querySelector('.image-placeholder');
    const images = [...slot.querySelectorAll('img.slot-image')];
    return {
      images: images.map((img) => ({ src: img.getAttribute('src'), alt: img.alt, style: img.getAttribute('style') })),
      placeholderHtml: placeholder ? placeholder.innerHTML : null,
      placeholderStyle: placeholder ? placeholder.getAttribute('style') : null,
      placeholderDisplay: placeholder ? getComputedStyle(placeholder).display : null,
      inputs: [...slot.querySelectorAll('input[type=file]')].map((input) => ({
        accept: input.accept,
        display: getComputedStyle(input).display,
      })),
    };
  }, id);
}

describe('image manifest in audience mode', () => {
  it('fills listed slots and empties the placeholders of the others', async (t) => {
    const { page, consoleLines } = await openRoutedDeck(t, browser, {
      deck: slotDeck(),
      manifest: { hero: HERO, logo: '' },
      files,
    });
    await waitUntil(async () => (await slotState(page, 'hero')).images.length === 1, { what: 'the hero image' });
    const hero = await slotState(page, 'hero');
    assert.match(hero.images[0].src, /^\/slides\/assets\/hero\.png\?t=\d{13}$/);
    assert.equal(hero.images[0].alt, 'hero');
    assert.equal(hero.images[0].style, 'max-width:100%;max-height:100%;object-fit:contain;border-radius:8px;');
    assert.equal(hero.placeholderDisplay, 'none');
    assert.ok(await page.evaluate(() => document.querySelector('#hero img').naturalWidth === 1), 'the picture loads');

    for (const id of ['logo', 'loose']) {
      const state = await slotState(page, id);
      assert.equal(state.placeholderHtml, '', id);
      assert.equal(await page.evaluate((s) => document.querySelector(`#${s} .image-placeholder`).style.minHeight, id), '0px');
      assert.deepEqual(state.images, []);
      assert.deepEqual(state.inputs, [], 'the audience gets no upload affordance');
    }
    assert.deepEqual(bridgeWarnings(consoleLines), []);
  });

  const untouched = [
    ['status 404', (route) => route.fulfill({ status: 404, body: 'No presentation loaded' }), []],
    ['a failed request', (route) => route.abort('connectionrefused'), []],
    ['an unreadable answer', (route) => route.fulfill({ status: 200, body: '{oops' }), ['[bridge] image manifest error:']],
    ['an array', (route) => route.fulfill({ status: 200, body: '["hero"]' }), ['[bridge] image manifest error:']],
  ];
  for (const [name, manifest, warnings] of untouched) {
    it(`leaves every slot as written after ${name}`, async (t) => {
      const { page, consoleLines, served } = await openRoutedDeck(t, browser, { deck: slotDeck(), manifest });
      await waitUntil(() => served.requests.some((r) => r.path === '/image-manifest'), { what: 'the manifest request' });
      if (warnings.length) await waitUntil(() => bridgeWarnings(consoleLines).length >= warnings.length, { what: 'the warning' });
      else await sleep(200);
      const logo = await slotState(page, 'logo');
      assert.equal(logo.placeholderHtml, '<b>Logo here</b>');
      assert.deepEqual(logo.images, []);
      const found = bridgeWarnings(consoleLines);
      assert.equal(found.length, warnings.length, found.join('\n'));
      warnings.forEach((prefix, i) => assert.ok(found[i].startsWith(prefix), found[i]));
    });
  }
});

describe('image slots in preview mode', () => {
  it('reports every slot to the parent window in document order', async (t) => {
    const { received } = await openPreviewFrame(t, browser, { deck: slotDeck(), manifest: { hero: HERO }, files });
    const messages = await waitUntil(async () => {
      const list = (await received()).filter((m) => m && m.type === 'image-slots');
      return list.length ? list : null;
    }, { what: 'the image-slots message' });
    assert.equal(messages.length, 1);
    assert.deepEqual(messages[0], {
      type: 'image-slots',
      slots: [
        { id: 'hero', slide: 0, hasImage: true },
        { id: 'logo', slide: 1, hasImage: false },
        { id: 'loose', slide: -1, hasImage: false },
        { id: '', slide: -1, hasImage: false },
      ],
    });
  });

  it('posts no report when the manifest fails', async (t) => {
    const { received, served } = await openPreviewFrame(t, browser, {
      deck: slotDeck(),
      manifest: (route) => route.fulfill({ status: 404, body: '' }),
    });
    await waitUntil(() => served.requests.some((r) => r.path === '/image-manifest'), { what: 'the manifest request' });
    await sleep(300);
    assert.deepEqual((await received()).filter((m) => m && m.type === 'image-slots'), []);
  });

  it('offers an upload on each empty slot with a placeholder', async (t) => {
    const { frame } = await openPreviewFrame(t, browser, { deck: slotDeck(), manifest: {} });
    await waitUntil(async () => (await slotState(frame, 'hero')).inputs.length === 1, { what: 'the upload input' });
    const hero = await slotState(frame, 'hero');
    assert.deepEqual(hero.inputs, [{ accept: 'image/png,image/jpeg,image/gif,image/webp,image/svg+xml', display: 'none' }]);
    const style = await frame.evaluate(() => {
      const s = document.querySelector('#hero .image-placeholder').style;
      return {
        color: s.color,
        cursor: s.cursor,
        border: s.border,
        borderRadius: s.borderRadius,
        display: s.display,
        flexDirection: s.flexDirection,
        alignItems: s.alignItems,
        justifyContent: s.justifyContent,
        transition: s.transition,
      };
    });
    assert.deepEqual(style, {
      color: 'red',
      cursor: 'pointer',
      border: '2px dashed rgba(255, 255, 255, 0.2)',
      borderRadius: '12px',
      display: 'flex',
      flexDirection: 'column',
      alignItems: 'center',
      justifyContent: 'center',
      transition: 'border-color 0.2s',
    });
    assert.deepEqual((await slotState(frame, 'nameless')).inputs, [], 'a slot without a placeholder gets none');
  });

  it('uploads a chosen file and shows it, showing "Uploading..." meanwhile', async (t) => {
    let release;
    const held = new Promise((resolve) => {
      release = resolve;
    });
    const uploads = [];
    const { frame, received } = await openPreviewFrame(t, browser, {
      deck: slotDeck(),
      manifest: {},
      files: { '/slides/assets/logo.png': PNG_BYTES },
      upload: async (route) => {
        uploads.push({ type: route.request().headers()['content-type'], body: route.request().postDataBuffer().toString('latin1') });
        await held;
        await route.fulfill({ status: 200, contentType: 'application/json', body: '{"path":"/slides/assets/logo.png"}' });
      },
    });
    await waitUntil(async () => (await slotState(frame, 'logo')).inputs.length === 1, { what: 'the upload input' });
    await frame.locator('#logo input[type=file]').setInputFiles({ name: 'Photo.PNG', mimeType: 'image/png', buffer: PNG_BYTES });
    await waitUntil(() => uploads.length === 1, { what: 'the upload request' });
    const waiting = await frame.evaluate(() => {
      const span = document.querySelector('#logo .image-placeholder span');
      return { text: span && span.textContent, color: span && span.style.color, count: document.querySelector('#logo .image-placeholder').childNodes.length };
    });
    assert.deepEqual(waiting, { text: 'Uploading...', color: 'rgba(255, 255, 255, 0.5)', count: 1 });

    assert.match(uploads[0].type, /^multipart\/form-data; boundary=/);
    const body = uploads[0].body;
    assert.match(body, /name="slot"\r\n\r\nlogo\r\n/);
    assert.match(body, /name="file"; filename="Photo.PNG"\r\nContent-Type: image\/png\r\n\r\n\x89PNG/);
    assert.ok(body.indexOf('name="slot"') < body.indexOf('name="file"'), 'the slot goes first');

    release();
    await waitUntil(async () => (await slotState(frame, 'logo')).images.length === 1, { what: 'the new image' });
    const logo = await slotState(frame, 'logo');
    assert.match(logo.images[0].src, /^\/slides\/assets\/logo\.png\?t=\d+$/);
    assert.equal(logo.placeholderDisplay, 'none');
    await sleep(100);
    assert.equal((await received()).filter((m) => m && m.type === 'image-slots').length, 1, 'no new report after an upload');
  });

  const failures = [
    {
      name: 'a refused upload',
      answer: (route) => route.fulfill({ status: 400, contentType: 'text/plain', body: 'Unsupported file type' }),
      warning: /^\[bridge\] upload failed: 400 Unsupported file type$/,
    },
    {
      name: 'a lost connection',
      answer: (route) => route.abort('connectionreset'),
      warning: /^\[bridge\] upload network error$/,
    },
    {
      name: 'an unreadable answer',
      answer: (route) => route.fulfill({ status: 200, contentType: 'application/json', body: 'not json' }),
      warning: /^\[bridge\] upload response error: SyntaxError/,
    },
    {
      name: 'an answer without a path',
      answer: (route) => route.fulfill({ status: 200, contentType: 'application/json', body: '{}' }),
      warning: /^\[bridge\] upload response error:/,
    },
  ];
  for (const { name, answer, warning } of failures) {
    it(`puts the placeholder back after ${name}`, async (t) => {
      const { frame, consoleLines } = await openPreviewFrame(t, browser, { deck: slotDeck(), manifest: {}, upload: answer });
      await waitUntil(async () => (await slotState(frame, 'hero')).inputs.length === 1, { what: 'the upload input' });
      await frame.evaluate(() => {
        document.querySelector('#hero .hint').marked = true;
      });
      await frame.locator('#hero input[type=file]').setInputFiles({ name: 'a.png', mimeType: 'image/png', buffer: PNG_BYTES });
      await waitUntil(() => bridgeWarnings(consoleLines).length > 0, { what: 'the warning' });
      const warnings = bridgeWarnings(consoleLines);
      assert.equal(warnings.length, 1, warnings.join('\n'));
      assert.match(warnings[0], warning);
      const back = await frame.evaluate(() => {
        const placeholder = document.querySelector('#hero .image-placeholder');
        return { html: placeholder.innerHTML, same: placeholder.querySelector('.hint').marked === true };
      });
      assert.deepEqual(back, { html: '<span class="hint">Drop hero</span>', same: true });
      assert.deepEqual((await slotState(frame, 'hero')).images, []);
    });
  }

  it('opens the file chooser on a click that goes no further than the placeholder', async (t) => {
    const uploads = [];
    const { page, frame } = await openPreviewFrame(t, browser, {
      deck: slotDeck(),
      manifest: {},
      files: { '/slides/assets/hero.png': PNG_BYTES },
      upload: (route) => {
        uploads.push(route.request().postDataBuffer().length);
        return route.fulfill({ status: 200, contentType: 'application/json', body: '{"path":"/slides/assets/hero.png"}' });
      },
    });
    await waitUntil(async () => (await slotState(frame, 'hero')).inputs.length === 1, { what: 'the upload input' });
    await frame.evaluate(() => {
      window.bodyClicks = 0;
      document.body.addEventListener('click', () => (window.bodyClicks += 1));
    });
    const [chooser] = await Promise.all([page.waitForEvent('filechooser', { timeout: 20000 }), frame.locator('#hero .image-placeholder').click()]);
    assert.equal(await frame.evaluate(() => window.bodyClicks), 0);
    await chooser.setFiles({ name: 'b.png', mimeType: 'image/png', buffer: PNG_BYTES });
    await waitUntil(async () => (await slotState(frame, 'hero')).images.length === 1, { what: 'the new image' });
    assert.equal(uploads.length, 1);
  });

  it('marks a drag over the placeholder and uploads the first dropped file', async (t) => {
    const uploads = [];
    const { frame } = await openPreviewFrame(t, browser, {
      deck: slotDeck(),
      manifest: {},
      upload: (route) => {
        uploads.push(route.request().postDataBuffer().toString('latin1'));
        return route.fulfill({ status: 200, contentType: 'application/json', body: '{"path":"/slides/assets/hero.png"}' });
      },
    });
    await waitUntil(async () => (await slotState(frame, 'hero')).inputs.length === 1, { what: 'the upload input' });
    const colours = await frame.evaluate(() => {
      const placeholder = document.querySelector('#hero .image-placeholder');
      const transfer = new DataTransfer();
      transfer.items.add(new File(['GIF89a-first'], 'first.gif', { type: 'image/gif' }));
      transfer.items.add(new File(['second'], 'second.png', { type: 'image/png' }));
      const fire = (type) => {
        const event = new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer });
        const delivered = placeholder.dispatchEvent(event);
        return { prevented: !delivered, colour: placeholder.style.borderColor };
      };
      return [fire('dragover'), fire('dragleave'), fire('dragover'), fire('drop')];
    });
    assert.deepEqual(colours, [
      { prevented: true, colour: 'rgba(159, 255, 36, 0.6)' },
      { prevented: true, colour: 'rgba(255, 255, 255, 0.2)' },
      { prevented: true, colour: 'rgba(159, 255, 36, 0.6)' },
      { prevented: true, colour: 'rgba(255, 255, 255, 0.2)' },
    ]);
    await waitUntil(() => uploads.length === 1, { what: 'the upload' });
    assert.match(uploads[0], /filename="first\.gif"/);
    assert.doesNotMatch(uploads[0], /second/);
  });
});
