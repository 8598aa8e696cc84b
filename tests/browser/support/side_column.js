// The presenter's side column (notes editor over audio recorder) built on its own from the
// front-end sources and served to Chromium, with a stand-in for the shell's relay that keeps
// notes and takes in the page's memory, as the native side keeps them on disk.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { REPO_ROOT } from './paths.js';
import { closedPort } from './routed.js';

const WEB = path.join(REPO_ROOT, 'web');

// Builds the page once per test file; answers its folder.
export function buildSideColumn() {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'tessavaron-side-column-'));
  const built = spawnSync(
    process.execPath,
    [path.join(WEB, 'node_modules/vite/bin/vite.js'), 'build', '--config', 'e2e/side-column/vite.config.ts'],
    { cwd: WEB, env: { ...process.env, SIDE_COLUMN_OUT: out, VITE_CONFIG_NATIVE_IGNORE_WARNING: 'true' }, encoding: 'utf8', timeout: 120000 },
  );
  if (built.status !== 0) throw new Error(`the side-column page did not build:\n${built.stdout}\n${built.stderr}`);
  return out;
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };

// The relay stand-in: answers the page's commands from `window.__native` (notes, audio index,
// take bytes), records every call, and answers the save dialog with `window.__native.savePath`.
function installRelay(initial) {
  const native = {
    calls: [],
    notes: initial.notes || {},
    audio: initial.audio || {},
    takes: initial.takes || {},
    savePath: null,
  };
  window.__native = native;
  const handlers = {
    load_notes: () => ({ ...native.notes }),
    save_note: ({ slideIndex, text }) => {
      if (text === '') delete native.notes[String(slideIndex)];
      else native.notes[String(slideIndex)] = text;
      return null;
    },
    reload_sidecar_notes: () => {
      throw 'No embedded or sidecar notes found';
    },
    list_audio_slides: () => JSON.parse(JSON.stringify(native.audio)),
    load_audio: ({ slideIndex }) => {
      const entry = native.audio[String(slideIndex)];
      const ext = entry ? entry.ext : 'webm';
      return { data: native.takes[String(slideIndex)] || '', ext };
    },
    save_audio: ({ slideIndex, audioBase64, durationMs, ext }) => {
      native.takes[String(slideIndex)] = audioBase64;
      native.audio[String(slideIndex)] = { duration_ms: durationMs, recorded_at: '2026-12-16T12:00:00Z', ext };
      return null;
    },
    delete_audio: ({ slideIndex }) => {
      delete native.takes[String(slideIndex)];
      delete native.audio[String(slideIndex)];
      return null;
    },
    export_audio: () => null,
    open_microphone_settings: () => null,
    'plugin:dialog|save': () => native.savePath,
  };
  document.addEventListener('tessavaron:invoke', (event) => {
    const { id, cmd, args } = JSON.parse(event.detail);
    native.calls.push({ cmd, args: cmd === 'save_audio' ? { ...args, audioBase64: `${args.audioBase64.length} chars` } : args });
    let reply;
    try {
      const handler = handlers[cmd];
      if (!handler) throw `Command ${cmd} not found`;
      reply = { id, ok: true, value: handler(args || {}) };
    } catch (error) {
      reply = { id, ok: false, value: String(error) };
    }
    setTimeout(() => document.dispatchEvent(new CustomEvent('tessavaron:reply', { detail: JSON.stringify(reply) })), 0);
  });
}

// Opens the side column at `search` (such as "?slide=1") in a new page of `browser`.
export async function openSideColumn(browser, folder, { search = '', initial = {}, viewport = { width: 900, height: 760 } } = {}) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  // A loopback address counts as a secure context, which the microphone needs.
  const origin = `http://127.0.0.1:${await closedPort()}`;
  await page.route(`${origin}/**`, (route) => {
    const url = new URL(route.request().url());
    const file = path.join(folder, url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname));
    if (!file.startsWith(folder) || !fs.existsSync(file)) return route.fulfill({ status: 404, body: '' });
    return route.fulfill({ status: 200, contentType: TYPES[path.extname(file)] || 'application/octet-stream', body: fs.readFileSync(file) });
  });
  await page.addInitScript(installRelay, initial);
  await page.goto(`${origin}/${search}`);
  await page.waitForSelector('[data-slot=audio-recorder], [data-slot=floating-notes]');
  await page.evaluate(() => document.fonts.ready);
  return { context, page, errors };
}

// The calls of one command the page has made so far.
export function callsOf(page, cmd) {
  return page.evaluate((name) => window.__native.calls.filter((call) => call.cmd === name).map((call) => call.args), cmd);
}
