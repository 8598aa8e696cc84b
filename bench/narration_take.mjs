// The longest take (600 s) through the recorder card in Chromium, from Stop to saved: the size
// of the stored WAV, the time from the Stop click to the card's save request and to the card
// being idle again, and the page's peak memory while it saves, in copies of the take. Goals on
// this machine: size <= 60 MB, Stop -> saved <= 2 s, no more than 3 copies alive at once.
//
//   cd tests/browser && TESSAVARON_BUILD=$PWD/../../build node ../../bench/narration_take.mjs [runs]
//   cd tests/desktop && TESSAVARON_BUILD=$PWD/../../build \
//     xvfb-run -a -s "-screen 0 1600x1000x24" node ../../bench/narration_take.mjs --app [runs]
//
// With --app it is the real window (WebKitGTK, its relay and its bridge to the native side,
// which writes the file): memory is then the web process's resident set, found by the HOME the
// program was started with, and "saved" is the card idle again after the native side answered.
//
// Ten minutes of sound are not waited for: the card's audio worklet node is replaced by one that
// delivers 599.5 s of samples (as the real processor's blocks) at once, through the real capture
// path of the page (its audio context, its block collector, its WAV builder, its base64 and the
// bridge's JSON text). The save request is answered by a stand-in that keeps only the length, as
// the shell hands the text on; so what is measured is the front-end's own copies.
//
// Memory is the renderer's resident set (every renderer process of this browser, summed), read
// from /proc every 5 ms by this script, so a busy page thread does not hide its peak. "Copies"
// is the rise above the page's level before the take was captured, over the WAV's size.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

const browserTests = new URL('../tests/browser/package.json', import.meta.url);
const resolveFrom = createRequire(browserTests);
const support = (name) => import(pathToFileURL(resolveFrom.resolve(`./support/${name}`)).href);

const inApp = process.argv.includes('--app');
const runs = Number(process.argv.slice(2).find((arg) => /^\d+$/.test(arg)) ?? 3);
const SECONDS = 599.5;
const FLAGS = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--autoplay-policy=no-user-gesture-required'];

// The browser is a child of this script, so its renderers are descendants of this process.
function rendererRss(browserPid = process.pid) {
  let total = 0;
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmdline = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      if (!cmdline.includes('--type=renderer')) continue;
      const status = fs.readFileSync(`/proc/${entry}/status`, 'utf8');
      if (!isDescendant(Number(entry), browserPid)) continue;
      total += Number(/VmRSS:\s+(\d+)/.exec(status)?.[1] ?? 0) * 1024;
    } catch {
      // The process went away between the listing and the read.
    }
  }
  return total;
}

function isDescendant(pid, ancestor) {
  for (let at = pid, depth = 0; at > 1 && depth < 8; depth += 1) {
    const status = fs.readFileSync(`/proc/${at}/status`, 'utf8');
    at = Number(/PPid:\s+(\d+)/.exec(status)?.[1] ?? 0);
    if (at === ancestor) return true;
  }
  return false;
}

// In the page: the worklet node stand-in, and a note of the save request; with `answer`, the
// save is answered here, before the page's relay stand-in sees it.
function installSynthesis(seconds, answer) {
  const Original = window.AudioWorkletNode;
  window.AudioWorkletNode = class extends Original {
    constructor(context, name, options) {
      super(context, name, options);
      const port = { onmessage: null };
      const rate = context.sampleRate;
      port.postMessage = (message) => {
        if (message === 'flush') setTimeout(() => port.onmessage?.({ data: { samples: new Int16Array(0), last: true } }), 0);
      };
      Object.defineProperty(this, 'port', { value: port });
      // Blocks as the real processor sends them: 8192 samples of a tone, some each tick.
      let left = Math.round(seconds * rate);
      let phase = 0;
      const feed = () => {
        for (let n = 0; n < 200 && left > 0; n += 1) {
          const block = new Int16Array(Math.min(8192, left));
          for (let i = 0; i < block.length; i += 1) block[i] = Math.round(Math.sin((phase += 0.06)) * 8000);
          left -= block.length;
          port.onmessage?.({ data: { samples: block, last: false } });
        }
        if (left > 0) setTimeout(feed, 0);
        else window.benchFed = true;
      };
      setTimeout(feed, 0);
    }
  };
  window.benchSave = null;
  document.addEventListener(
    'tessavaron:invoke',
    (event) => {
      const head = event.detail.slice(0, 80);
      if (!head.includes('"cmd":"save_audio"')) return;
      const at = performance.now();
      const id = Number(/"id":(\d+)/.exec(head)[1]);
      const base64 = /"audioBase64":"/.exec(event.detail);
      const start = base64.index + base64[0].length;
      const length = event.detail.indexOf('"', start) - start;
      const duration = Number(/"durationMs":(\d+)/.exec(event.detail)[1]);
      window.benchSave = { at, bytes: Math.floor((length * 3) / 4) - (event.detail.slice(start + length - 2, start + length).split('=').length - 1), duration };
      if (!answer) return;
      event.stopImmediatePropagation();
      setTimeout(() => document.dispatchEvent(new CustomEvent('tessavaron:reply', { detail: JSON.stringify({ id, ok: true, value: null }) })), 0);
    },
    { capture: true },
  );
}

// One take from Record to idle again; `rss` reads the page's memory, `page` runs in the page.
async function measureTake({ rss, evaluate, waitIdle }) {
  await evaluate(() => window.gc?.());
  const baseline = rss();
  await evaluate(() => document.querySelector('button[title="Record (R)"]').click());
  const fedBy = Date.now() + 120000;
  while (!(await evaluate(() => window.benchFed === true))) {
    if (Date.now() > fedBy) throw new Error('the synthesised take was not fed in time');
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  await evaluate(() => window.gc?.());
  const captured = rss();
  let peak = captured;
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      peak = Math.max(peak, rss());
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
  })();
  const clickedAt = await evaluate(() => {
    window.benchIdleAt = null;
    const observer = new MutationObserver(() => {
      if (document.querySelector('button[title="Continue recording (R)"]')) {
        window.benchIdleAt = performance.now();
        observer.disconnect();
      }
    });
    observer.observe(document.body, { childList: true, subtree: true });
    const at = performance.now();
    document.querySelector('button[title="Stop recording"]').click();
    return at;
  });
  await waitIdle();
  sampling = false;
  await sampler;
  const { save, idleAt } = await evaluate(() => ({ save: window.benchSave, idleAt: window.benchIdleAt }));
  return {
    storedMB: save.bytes / 1e6,
    durationMs: save.duration,
    stopToSaveRequestMs: Math.round(save.at - clickedAt),
    stopToIdleMs: Math.round(idleAt - clickedAt),
    capturedCopies: (captured - baseline) / save.bytes,
    peakCopies: (peak - baseline) / save.bytes,
    peakMB: (peak - baseline) / 1e6,
  };
}

async function chromiumRuns(count) {
  const { launchBrowser } = await support('browser.js');
  const { buildSideColumn, openSideColumn } = await support('side_column.js');
  const folder = buildSideColumn();
  const browser = await launchBrowser([...FLAGS, '--js-flags=--expose-gc']);
  const results = [];
  try {
    for (let run = 0; run < count; run += 1) {
      const { context, page } = await openSideColumn(browser, folder);
      await page.evaluate(`(${installSynthesis})(${SECONDS}, true)`);
      results.push(
        await measureTake({
          rss: () => rendererRss(),
          evaluate: (fn) => page.evaluate(fn),
          waitIdle: () => page.waitForFunction(() => window.benchIdleAt !== null, null, { timeout: 60000, polling: 20 }),
        }),
      );
      report(run, results.at(-1));
      await context.close();
    }
  } finally {
    await browser.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
  return results;
}

function processesWithHome(home) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const environ = fs.readFileSync(`/proc/${entry}/environ`, 'latin1').split('\0');
      if (!environ.includes(`HOME=${home}`)) continue;
      found.push({ pid: Number(entry), name: fs.readFileSync(`/proc/${entry}/comm`, 'utf8').trim() });
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

function webProcessRss(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      total += Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0) * 1024;
    } catch {
      // gone
    }
  }
  return total;
}

async function appRuns(count) {
  const desktopTests = new URL('../tests/desktop/package.json', import.meta.url);
  const desktop = createRequire(desktopTests);
  const { withSampleInApp } = await import('./support/sample_in_app.mjs');
  const { By } = await import(pathToFileURL(desktop.resolve('selenium-webdriver')).href);
  const results = [];
  for (let run = 0; run < count; run += 1) {
    await withSampleInApp(async (driver, home) => {
      await driver.executeScript(`(${installSynthesis})(${SECONDS}, false)`);
      const pids = processesWithHome(home)
        .filter((p) => p.name.startsWith('WebKitWebProces'))
        .map((p) => p.pid);
      const evaluate = (fn) => driver.executeScript(`return (${fn})()`);
      results.push(
        await measureTake({
          rss: () => webProcessRss(pids),
          evaluate,
          waitIdle: async () => {
            const by = Date.now() + 60000;
            while (!(await evaluate(() => window.benchIdleAt !== null))) {
              if (Date.now() > by) throw new Error('the card did not come back to idle');
              await new Promise((resolve) => setTimeout(resolve, 20));
            }
          },
        }),
      );
      const errors = await driver.findElements(By.css('[data-slot=audio-error]'));
      if (errors.length) throw new Error(`the card shows an error: ${await errors[0].getText()}`);
      report(run, results.at(-1));
    });
  }
  return results;
}

function report(run, result) {
  console.log(`run ${run + 1}: ${JSON.stringify(result, (key, value) => (typeof value === 'number' ? Number(value.toFixed(2)) : value))}`);
}

const results = inApp ? await appRuns(runs) : await chromiumRuns(runs);

const median = (key) => {
  const sorted = results.map((result) => result[key]).sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
console.log(
  `${inApp ? 'the real window' : 'Chromium'}, median of ${runs}: stored ${median('storedMB').toFixed(1)} MB (goal <= 60), Stop -> save request ${median('stopToSaveRequestMs')} ms, ` +
    `Stop -> saved and idle ${median('stopToIdleMs')} ms (goal <= 2000), peak ${median('peakCopies').toFixed(2)} copies of the take ` +
    `above the page before capture, ${median('capturedCopies').toFixed(2)} while holding the captured samples (goal <= 3)`,
);
