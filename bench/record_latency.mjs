// From the press of the record button to the first sample of the take, in the real window with
// the engine's mock microphone: the first take after the program starts, then later takes
// ("Re-record", and one "Continue recording" over a short take). Goal: <= 300 ms on every take.
//
//   cd tests/desktop && TESSAVARON_BUILD=$PWD/../../build \
//     xvfb-run -a -s "-screen 0 1600x1000x24" node ../../bench/record_latency.mjs [runs] [--wait=ms]
//
// Each run is a fresh program with a fresh HOME. The first press comes as soon as the card's
// record button shows (the worst case: the press can come before anything is ready), or
// `--wait` ms after it. The first sample's time is read in the page: the capture's worklet
// sends its samples in blocks, so the first block's arrival less the block's own length at the
// context's rate is when its first sample was heard (and never before the worklet node was
// made). The press is the click's own time in the page. Between the moments, the page notes when the microphone answered, for the breakdown.
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

import { withSampleInApp } from './support/sample_in_app.mjs';

const desktop = createRequire(new URL('../tests/desktop/package.json', import.meta.url));
const { By, until } = await import(pathToFileURL(desktop.resolve('selenium-webdriver')).href);

const runs = Number(process.argv.slice(2).find((arg) => /^\d+$/.test(arg)) ?? 3);
const waitArg = process.argv.find((arg) => arg.startsWith('--wait='));
const waitMs = waitArg ? Number(waitArg.slice('--wait='.length)) : 0;
const LATER_TAKES = 3;

// In the page: notes of the microphone's answer and of each worklet node's first block.
function installProbe() {
  window.benchTake = null;
  const Original = window.AudioWorkletNode;
  window.AudioWorkletNode = class extends Original {
    constructor(context, ...rest) {
      super(context, ...rest);
      const take = window.benchTake;
      if (take) take.nodeAt = performance.now();
      this.port.addEventListener('message', (event) => {
        if (!take || take.firstSampleAt !== undefined || !event.data?.samples?.length) return;
        // The audio thread may hand its first blocks over faster than real time, but no sample
        // is taken before the node exists.
        const heard = performance.now() - (event.data.samples.length / context.sampleRate) * 1000;
        take.firstSampleAt = Math.max(heard, take.nodeAt ?? heard);
        take.rate = context.sampleRate;
      });
    }
  };
  const devices = navigator.mediaDevices;
  const ask = devices.getUserMedia.bind(devices);
  devices.getUserMedia = async (constraints) => {
    const stream = await ask(constraints);
    if (window.benchTake) window.benchTake.microphoneAt = performance.now();
    return stream;
  };
}

function press(title) {
  const button = document.querySelector(`button[title="${title}"]`);
  window.benchTake = { pressAt: performance.now() };
  button.click();
}

async function oneTake(driver, title, status) {
  await driver.wait(until.elementLocated(By.css(`button[title="${title}"]`)), 20000);
  await driver.executeScript(`(${press})(${JSON.stringify(title)})`);
  const take = await driver.wait(async () => {
    const noted = await driver.executeScript('return window.benchTake');
    return noted && noted.firstSampleAt !== undefined ? noted : null;
  }, 20000, `the first sample of a take from "${title}"`);
  await driver.wait(async () => (await driver.findElement(By.css('[data-slot=audio-status]')).getText()).startsWith(status), 10000);
  await driver.findElement(By.css('button[title="Stop recording"]')).click();
  await driver.wait(until.elementLocated(By.css('button[title="Continue recording (R)"]')), 20000);
  const errors = await driver.findElements(By.css('[data-slot=audio-error]'));
  if (errors.length) throw new Error(`the card shows an error: ${await errors[0].getText()}`);
  return {
    pressToFirstSampleMs: take.firstSampleAt - take.pressAt,
    pressToMicrophoneMs: take.microphoneAt - take.pressAt,
    pressToNodeMs: take.nodeAt - take.pressAt,
    rate: take.rate,
  };
}

const firsts = [];
const laters = [];
const continues = [];
for (let run = 0; run < runs; run += 1) {
  await withSampleInApp(async (driver) => {
    await driver.executeScript(`(${installProbe})()`);
    if (waitMs) await new Promise((resolve) => setTimeout(resolve, waitMs));
    const first = await oneTake(driver, 'Record (R)', 'REC 00:01');
    firsts.push(first);
    const later = [];
    for (let take = 0; take < LATER_TAKES; take += 1) later.push(await oneTake(driver, 'Re-record', 'REC 00:01'));
    laters.push(...later);
    const continued = await oneTake(driver, 'Continue recording (R)', 'REC+ 00:02');
    continues.push(continued);
    const shown = (result) => `${Math.round(result.pressToFirstSampleMs)} ms (microphone at ${Math.round(result.pressToMicrophoneMs)}, worklet node at ${Math.round(result.pressToNodeMs)}, ${result.rate} Hz)`;
    console.log(`run ${run + 1}: first take ${shown(first)}; later takes ${later.map(shown).join(', ')}; continue ${shown(continued)}`);
  });
}

const median = (list) => {
  const sorted = list.map((result) => result.pressToFirstSampleMs).sort((a, b) => a - b);
  return Math.round(sorted[Math.floor(sorted.length / 2)]);
};
const worst = (list) => Math.round(Math.max(...list.map((result) => result.pressToFirstSampleMs)));
console.log(
  `the real window, ${runs} runs${waitMs ? `, first press ${waitMs} ms after the card shows` : ''}: press -> first sample, ` +
    `first take median ${median(firsts)} ms (worst ${worst(firsts)}), later takes median ${median(laters)} ms (worst ${worst(laters)}), ` +
    `continue median ${median(continues)} ms (worst ${worst(continues)}); goal <= 300 ms`,
);
