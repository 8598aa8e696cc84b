// The presenter's side column in Chromium with its fake microphone: the recorder captures a WAV
// through its audio worklet, continues a take into one WAV, joins mono and stereo, plays and seeks; pictures of the column.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launchBrowser } from '../support/browser.js';
import { SCREENSHOT_DIR } from '../support/paths.js';
import { buildSideColumn, callsOf, openSideColumn } from '../support/side_column.js';
import { sleep, waitUntil } from '../support/wait.js';

const MICROPHONE_FLAGS = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--autoplay-policy=no-user-gesture-required'];
const NOTE = '**Welcome everyone**\nStart with the story of the first deck.\n\n- Why single HTML files\n- What the audience sees\n- **Ask** for questions';

// A WAV of one channel: `seconds` of a 440 Hz tone at 8 kHz.
function toneWav(seconds, rate = 8000) {
  const frames = Math.round(seconds * rate);
  const bytes = Buffer.alloc(44 + frames * 2);
  bytes.write('RIFF', 0);
  bytes.writeUInt32LE(36 + frames * 2, 4);
  bytes.write('WAVEfmt ', 8);
  bytes.writeUInt32LE(16, 16);
  bytes.writeUInt16LE(1, 20);
  bytes.writeUInt16LE(1, 22);
  bytes.writeUInt32LE(rate, 24);
  bytes.writeUInt32LE(rate * 2, 28);
  bytes.writeUInt16LE(2, 32);
  bytes.writeUInt16LE(16, 34);
  bytes.write('data', 36);
  bytes.writeUInt32LE(frames * 2, 40);
  for (let i = 0; i < frames; i += 1) bytes.writeInt16LE(Math.round(Math.sin((2 * Math.PI * 440 * i) / rate) * 12000), 44 + i * 2);
  return bytes;
}

function wavInfo(base64) {
  const bytes = Buffer.from(base64, 'base64');
  const channels = bytes.readUInt16LE(22);
  const rate = bytes.readUInt32LE(24);
  const dataSize = bytes.readUInt32LE(40);
  return { riff: bytes.toString('latin1', 0, 4), channels, rate, seconds: dataSize / (channels * rate * 2), size: bytes.length };
}

// The length of a stored take as the page's audio decoder reads it.
function decodedSeconds(page, slide) {
  return page.evaluate(async (key) => {
    const text = window.__native.takes[key];
    const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    const context = new AudioContext();
    const buffer = await context.decodeAudioData(bytes.buffer);
    await context.close();
    return buffer.duration;
  }, String(slide));
}

const statusText = (page) => page.locator('[data-slot=audio-status]').innerText();

describe('side column in Chromium', () => {
  let folder;
  let browser;
  let shots;
  before(async () => {
    folder = buildSideColumn();
    browser = await launchBrowser(MICROPHONE_FLAGS);
    shots = SCREENSHOT_DIR || fs.mkdtempSync(path.join(os.tmpdir(), 'tessavaron-side-column-shots-'));
    fs.mkdirSync(shots, { recursive: true });
  });
  after(async () => {
    await browser?.close();
    if (folder) fs.rmSync(folder, { recursive: true, force: true });
  });

  test('records a take, then continues it into one WAV of the summed length', async (t) => {
    const { context, page, errors } = await openSideColumn(browser, folder, { initial: { notes: { 0: NOTE } } });
    try {
      await page.locator('.tiptap strong').first().waitFor();
      assert.equal(await statusText(page), 'No recording');
      await page.screenshot({ path: path.join(shots, 'side-column-idle.png') });
      // Counts the audio worklet nodes the card makes.
      await page.evaluate(() => {
        const Original = window.AudioWorkletNode;
        window.workletNodesMade = 0;
        window.AudioWorkletNode = class extends Original {
          constructor(...args) {
            super(...args);
            window.workletNodesMade += 1;
          }
        };
      });

      await page.getByTitle('Record (R)', { exact: true }).click();
      await waitUntil(async () => (await statusText(page)).startsWith('REC'), { what: 'recording' });
      await sleep(1600);
      await page.screenshot({ path: path.join(shots, 'side-column-recording.png') });
      await page.getByTitle('Stop recording', { exact: true }).click();
      await waitUntil(() => page.evaluate(() => window.__native.audio['0']), { what: 'the saved take', timeout: 10000 });
      const first = await page.evaluate(() => window.__native.audio['0']);
      assert.equal(first.ext, 'wav');
      assert.ok(first.duration_ms >= 1500 && first.duration_ms < 4000, `first take ${first.duration_ms} ms`);
      const firstWav = wavInfo(await page.evaluate(() => window.__native.takes['0']));
      assert.equal(firstWav.channels, 1);
      assert.equal(Math.round(firstWav.seconds * 1000), first.duration_ms, 'the stored length is the sample count');
      const firstSeconds = await decodedSeconds(page, 0);
      assert.ok(Math.abs(firstSeconds * 1000 - first.duration_ms) <= 1, `decodes to ${firstSeconds} s`);
      assert.ok((await page.evaluate(() => window.workletNodesMade)) >= 1, 'captured by the audio worklet');
      await page.getByTitle('Continue recording (R)', { exact: true }).waitFor();
      assert.equal(await page.evaluate(() => window.__sideColumn.store().audioAvailable['0']), true);
      await page.screenshot({ path: path.join(shots, 'side-column-with-take.png') });

      await page.getByTitle('Continue recording (R)', { exact: true }).click();
      await waitUntil(async () => (await statusText(page)).startsWith('REC+'), { what: 'continuing' });
      await sleep(1200);
      await page.getByTitle('Stop recording', { exact: true }).click();
      // The first take is a WAV too: the joined one is there once its save has been asked for.
      await waitUntil(async () => (await callsOf(page, 'save_audio')).length === 2, { what: 'the joined take', timeout: 15000 });
      await page.getByTitle('Continue recording (R)', { exact: true }).waitFor();
      const joined = await page.evaluate(() => ({ entry: window.__native.audio['0'], take: window.__native.takes['0'] }));
      const wav = wavInfo(joined.take);
      t.diagnostic(`first ${firstSeconds.toFixed(3)} s (${first.duration_ms} ms); joined ${JSON.stringify(wav)}, ${joined.entry.duration_ms} ms`);
      assert.equal(wav.riff, 'RIFF');
      assert.ok(Math.abs(wav.seconds * 1000 - joined.entry.duration_ms) <= 1, 'the stored length is the WAV length');
      const added = wav.seconds - firstSeconds;
      assert.ok(added > 0.8 && added < 3, `the continued part lasts ${added.toFixed(3)} s`);
      assert.ok(Math.abs((await decodedSeconds(page, 0)) - wav.seconds) < 0.01);
      const saves = await callsOf(page, 'save_audio');
      assert.deepEqual(saves.map((save) => [save.slideIndex, save.ext]), [[0, 'wav'], [0, 'wav']]);
      assert.equal(wav.rate, firstWav.rate);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('a mono take joined with a stereo one sounds on both channels; a long join falls to mono', async () => {
    const { context, page } = await openSideColumn(browser, folder);
    try {
      const result = await page.evaluate(async () => {
        const { mergeAudioBlobs, encodeWav } = window.__sideColumn;
        const rate = 48000;
        const constant = (channels, seconds) => ({
          numberOfChannels: channels.length,
          sampleRate: rate,
          length: seconds * rate,
          getChannelData: (c) => new Float32Array(seconds * rate).fill(channels[c]),
        });
        const mono = encodeWav(constant([0.5], 1));
        const stereo = encodeWav(constant([0.25, -0.25], 1));
        const read = async (blob) => {
          const context = new AudioContext();
          const buffer = await context.decodeAudioData(await blob.arrayBuffer());
          await context.close();
          const at = (channel, second) => buffer.getChannelData(Math.min(channel, buffer.numberOfChannels - 1))[Math.floor(second * buffer.sampleRate)];
          return {
            channels: buffer.numberOfChannels,
            duration: buffer.duration,
            samples: [at(0, 0.5), at(1, 0.5), at(0, 1.5), at(1, 1.5)],
          };
        };
        const joined = await mergeAudioBlobs(mono, stereo);
        // A limit that two channels pass and one does not.
        const limit = 44 + 2 * 48000 * 2 + 1000;
        const small = await mergeAudioBlobs(stereo, stereo, limit);
        return { joined: { ms: joined.durationMs, type: joined.blob.type, ...(await read(joined.blob)) }, small: { size: small.blob.size, limit, ...(await read(small.blob)) } };
      });
      assert.equal(result.joined.type, 'audio/wav');
      assert.equal(result.joined.channels, 2);
      assert.ok(Math.abs(result.joined.ms - 2000) <= 2, `joined ${result.joined.ms} ms`);
      const [monoLeft, monoRight, left, right] = result.joined.samples;
      assert.ok(Math.abs(monoLeft - 0.5) < 0.01 && Math.abs(monoRight - 0.5) < 0.01, `mono part ${monoLeft}, ${monoRight}`);
      assert.ok(Math.abs(left - 0.25) < 0.01 && Math.abs(right + 0.25) < 0.01, `stereo part ${left}, ${right}`);
      assert.equal(result.small.channels, 1);
      assert.ok(result.small.size <= result.small.limit);
    } finally {
      await context.close();
    }
  });

  test('plays a stored take, seeks by the bar, and returns to the stored length at its end', async () => {
    const take = toneWav(2).toString('base64');
    const { context, page, errors } = await openSideColumn(browser, folder, {
      initial: { audio: { 0: { duration_ms: 2000, recorded_at: 'x', ext: 'wav' } }, takes: { 0: take } },
    });
    try {
      await waitUntil(async () => (await statusText(page)) === '00:02', { what: 'the stored length' });
      await page.getByTitle('Play', { exact: true }).click();
      await page.getByTitle('Pause', { exact: true }).waitFor();
      await page.getByTitle('Stop playback', { exact: true }).waitFor();
      await waitUntil(() => page.locator('[data-slot=audio-progress-fill]').evaluate((fill) => parseFloat(fill.style.width) > 0), { what: 'the bar to fill' });
      const bar = await page.locator('[data-slot=audio-progress]').boundingBox();
      await page.getByTitle('Pause', { exact: true }).click();
      await page.mouse.click(bar.x + bar.width * 0.75, bar.y + bar.height / 2);
      assert.equal(await statusText(page), '00:01');
      const width = await page.locator('[data-slot=audio-progress-fill]').evaluate((fill) => parseFloat(fill.style.width));
      assert.ok(Math.abs(width - 75) < 3, `bar at ${width} %`);
      await page.getByTitle('Play', { exact: true }).click();
      await waitUntil(async () => (await page.getByTitle('Play', { exact: true }).count()) === 1 && (await page.getByTitle('Stop playback', { exact: true }).count()) === 0, { what: 'the end of the take', timeout: 5000 });
      assert.equal(await statusText(page), '00:02');
      assert.equal(await page.evaluate(() => window.__sideColumn.store().isPlaying), false);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('a take still recording when the column goes away (zen mode) is saved to its slide', async () => {
    const { context, page } = await openSideColumn(browser, folder, { search: '?slide=3' });
    try {
      await page.getByTitle('Record (R)', { exact: true }).click();
      await waitUntil(async () => (await statusText(page)).startsWith('REC'), { what: 'recording' });
      await sleep(1100);
      await page.evaluate(() => window.__sideColumn.setFloating(true));
      await waitUntil(() => page.evaluate(() => window.__native.audio['3']), { what: 'the take of the removed card', timeout: 10000 });
      const saves = await callsOf(page, 'save_audio');
      assert.deepEqual(saves.map((save) => [save.slideIndex, save.ext]), [[3, 'wav']]);
    } finally {
      await context.close();
    }
  });

  test('pictures of the floating notes card', async (t) => {
    const { context, page } = await openSideColumn(browser, folder, { search: '?floating', initial: { notes: { 0: NOTE } } });
    try {
      await page.locator('.prose-notes strong').first().waitFor();
      await page.screenshot({ path: path.join(shots, 'floating-notes.png') });
      t.diagnostic(`screenshots in ${shots}`);
    } finally {
      await context.close();
    }
  });
});
