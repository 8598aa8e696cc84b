// The whole read that opening a deck makes (validate_presentation, then load_notes reading the
// deck's own notes), through the real command bridge, for decks of 0.5, 1, 2, 4 and 10 MB of five
// shapes: time per MB, which must stay flat as the deck grows. Beside it, headless Chromium
// loading the same 10 MB files (page.goto of the file to its load event).
//
//   node bench/deck_read.mjs [build] [runs]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { createRequire } from 'node:module';

import { startTestServer } from './support/test_server.mjs';

const build = path.resolve(process.argv[2] || 'build');
const runs = Number(process.argv[3] || 3);
const require = createRequire(path.resolve('tests/browser/package.json'));
const { chromium } = require('playwright-core');

const SIZES = [0.5, 1, 2, 4, 10];
const HEAD = '<!DOCTYPE html><html><head><meta charset="utf-8"><meta name="generator" content="tessavaron"><title>Talk</title>';
const PROSE = '<p>The pilot teams <em>shipped</em> two weeks early, and support tickets fell by a third once the <strong>guided setup</strong> replaced the <a href="#old">old checklist</a>.</p>\n';

// `head`, then `piece(i)` for i = 0, 1, ... until the deck holds `bytes`, then `tail`.
function build_deck(bytes, head, piece, tail) {
  const parts = [head];
  let size = head.length + tail.length;
  for (let i = 0; size < bytes; ++i) {
    const part = piece(i);
    parts.push(part);
    size += part.length;
  }
  parts.push(tail);
  return parts.join('');
}

const SHAPES = {
  'ordinary slides': (bytes) =>
    build_deck(bytes, `${HEAD}</head><body>\n`, (i) =>
      `<div class="slide" data-slide="${i}"><h2>Slide ${i}</h2>${PROSE}<ul><li>one</li><li>two</li></ul>` +
      `<script type="application/json" class="slide-notes">{"notes": ["Say ${i}"]}</script></div>\n`, '</body></html>\n'),
  'links on one line': (bytes) =>
    build_deck(bytes, HEAD, () => '<link rel="stylesheet" href="theme.css">', '\n</head><body><div class="slide">A</div></body></html>\n'),
  'notes blocks': (bytes) =>
    build_deck(bytes, `${HEAD}</head><body><div class="slide" data-slide="0">A</div>\n`,
      () => '<script type="application/json" class="slide-notes"></script>\n', '</body></html>\n'),
  'nested unclosed elements': (bytes) =>
    build_deck(bytes, `${HEAD}</head><body><div class="slide">`, (i) => (i % 2 ? '<span>' : '<div>'), 'end</body></html>\n'),
  'one giant slide': (bytes) =>
    build_deck(bytes, `${HEAD}</head><body><div class="slide">\n`, () => PROSE, '</div></body></html>\n'),
};

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tessavaron-deck-read-'));
const home = path.join(dir, 'home');
fs.mkdirSync(home);
const server = startTestServer(build, { ...process.env, HOME: home });
const launch = () =>
  chromium.launch({
    executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'],
  });
let browser = await launch();

// Milliseconds to the load event, or the error text when the page or the browser gives up (a
// renderer that crashes on the deck, say); a browser that ended is started again for the next.
async function chromiumLoad(file) {
  const start = performance.now();
  try {
    const page = await browser.newPage();
    await page.goto(pathToFileURL(file).href, { waitUntil: 'load', timeout: 120000 });
    const elapsed = performance.now() - start;
    await page.close();
    return elapsed;
  } catch (error) {
    if (!browser.isConnected()) browser = await launch();
    return String(error.message).split('\n')[0];
  }
}
const ours = {};
const theirs = {};
try {
  for (const [shape, make] of Object.entries(SHAPES)) {
    ours[shape] = {};
    for (const size of SIZES) {
      const file = path.join(dir, `${shape.replaceAll(' ', '-')}-${size}.html`);
      fs.writeFileSync(file, make(size * 1e6));
      const times = [];
      for (let run = 0; run < runs; ++run) {
        // A path of its own each run: notes are read from the deck only until the store has them.
        const copy = `${file}.${run}.html`;
        fs.linkSync(file, copy);
        const start = performance.now();
        const validation = await server.command('validate_presentation', { path: copy });
        await server.command('load_notes', { filePath: copy });
        times.push(performance.now() - start);
        if (!validation.valid) throw new Error(`${shape} ${size} MB: ${validation.error}`);
      }
      ours[shape][size] = median(times);
      console.log(`${shape}, ${size} MB: ${(ours[shape][size] / size).toFixed(1)} ms per MB`);
      if (size === 10) {
        const loads = [];
        for (let run = 0; run < runs; ++run) loads.push(await chromiumLoad(file));
        const failed = loads.find((load) => typeof load === 'string');
        theirs[shape] = failed ? `failed: ${failed}` : `${median(loads).toFixed(0)} ms`;
        console.log(`${shape}, 10 MB in Chromium: ${theirs[shape]}`);
      }
      for (const name of fs.readdirSync(dir)) if (name.startsWith(path.basename(file))) fs.rmSync(path.join(dir, name));
    }
  }
} finally {
  await browser.close();
  server.stop();
}

const pad = (text, width) => String(text).padStart(width);
console.log(`median of ${runs} runs; ms per MB of the read at each size, then 10 MB read against Chromium's load`);
console.log(`${'shape'.padEnd(26)}${SIZES.map((size) => pad(`${size} MB`, 9)).join('')}${pad('ours 10 MB', 12)}  Chromium 10 MB`);
for (const shape of Object.keys(SHAPES)) {
  const perMb = SIZES.map((size) => pad((ours[shape][size] / size).toFixed(1), 9)).join('');
  console.log(`${shape.padEnd(26)}${perMb}${pad(`${ours[shape][10].toFixed(0)} ms`, 12)}  ${theirs[shape]}`);
}
fs.rmSync(dir, { recursive: true, force: true });
