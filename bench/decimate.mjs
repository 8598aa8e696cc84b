// The low-pass and division that bring a take captured above 48 kHz to the rate it is stored at:
// what it costs for the longest take (600 s, in the capture's blocks of 8192 samples) at each
// device rate that is divided, and what it leaves of tones swept above the new Nyquist frequency
// and across the band kept. It runs once on the page thread when a take stops, so its time adds
// to Stop -> saved (narration_take.mjs, goal <= 2 s): goal here <= 0.5 s at every rate, at most
// 1 % of any tone above the new Nyquist frequency, the band up to 18 kHz within 0.5 dB.
//
//   node bench/decimate.mjs [runs]
//
// The front-end's own module is run, its types stripped by the front-end's TypeScript.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

const web = new URL('../web/', import.meta.url);
const ts = createRequire(new URL('package.json', web))('typescript');
const runs = Number(process.argv[2] ?? 5);

async function loadDecimate() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tessavaron-decimate-'));
  for (const name of ['decimate', 'wav']) {
    const source = fs.readFileSync(new URL(`src/screens/present/audio/${name}.ts`, web), 'utf8');
    const { outputText } = ts.transpileModule(source, {
      compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
    });
    fs.writeFileSync(path.join(dir, `${name}.mjs`), outputText.replace(/from "\.\/wav"/g, 'from "./wav.mjs"'));
  }
  const module = await import(pathToFileURL(path.join(dir, 'decimate.mjs')).href);
  fs.rmSync(dir, { recursive: true });
  return module;
}

const { decimatePcm, decimationFactor } = await loadDecimate();

function tone(rate, frequency, frames, amplitude = 10000) {
  return Int16Array.from({ length: frames }, (_, i) => Math.round(amplitude * Math.sin((2 * Math.PI * frequency * i) / rate)));
}

function decimateTone(rate, frequency, frames) {
  const out = decimatePcm({ blocks: [tone(rate, frequency, frames)], frames, sampleRate: rate }, decimationFactor(rate));
  return out.blocks[0].subarray(100, out.frames - 100);
}

function levelAt(values, rate, frequency) {
  let sine = 0;
  let cosine = 0;
  values.forEach((value, i) => {
    sine += value * Math.sin((2 * Math.PI * frequency * (i + 100)) / rate);
    cosine += value * Math.cos((2 * Math.PI * frequency * (i + 100)) / rate);
  });
  return (2 * Math.hypot(sine, cosine)) / values.length / 10000;
}

console.log('rate     factor  600 s take, CPU (best, median of ' + runs + ')  worst fold-back above Nyquist  band to 18 kHz');
for (const rate of [88200, 96000, 176400, 192000]) {
  const factor = decimationFactor(rate);
  const frames = 600 * rate;
  const blocks = [];
  for (let at = 0; at < frames; at += 8192) {
    const block = new Int16Array(Math.min(8192, frames - at));
    for (let i = 0; i < block.length; i += 1) block[i] = ((at + i) * 7919) % 20001 - 10000;
    blocks.push(block);
  }
  // The thread's own processor time, so that other work on the machine does not count.
  const times = [];
  for (let run = 0; run < runs; run += 1) {
    const started = process.cpuUsage();
    decimatePcm({ blocks, frames, sampleRate: rate }, factor);
    const used = process.cpuUsage(started);
    times.push((used.user + used.system) / 1000);
  }
  times.sort((a, b) => a - b);

  // A tenth of a second per tone: every 25 Hz over the first 2 kHz past the new Nyquist
  // frequency, where the filter's edge is, then every 500 Hz to the top of the capture.
  const nyquist = rate / factor / 2;
  let worst = [0, 0];
  for (let hz = nyquist; hz < rate / 2; hz += hz < nyquist + 2000 ? 25 : 500) {
    const values = decimateTone(rate, hz, rate / 10);
    const peak = values.reduce((most, value) => Math.max(most, Math.abs(value)), 0) / 10000;
    if (peak > worst[1]) worst = [hz, peak];
  }
  let low = Infinity;
  let high = -Infinity;
  for (let hz = 50; hz <= 18000; hz += 250) {
    const db = 20 * Math.log10(levelAt(decimateTone(rate, hz, rate / 5), rate / factor, hz));
    low = Math.min(low, db);
    high = Math.max(high, db);
  }
  console.log(
    `${String(rate).padEnd(8)} ${String(factor).padEnd(7)} ${times[0].toFixed(0).padStart(5)} ms, ${times[runs >> 1].toFixed(0).padStart(5)} ms` +
      `                ${(worst[1] * 100).toFixed(2)} % at ${worst[0]} Hz` +
      `              ${low.toFixed(3)} .. ${high.toFixed(3)} dB`,
  );
}
