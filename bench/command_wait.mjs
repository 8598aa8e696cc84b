// How long another command waits while a download crawls: the real application (under xvfb-run)
// opens a deck from a loopback server that sends 8 bytes a second through the library's URL box,
// then, while that download runs, the page calls `get_recent_files` again and again and the time
// from the call to its reply is taken in the page. Beside it, the longest gap between two of the
// page's animation frames over the same while: whether the window kept painting.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/command_wait.mjs [--program PATH]
//
// TESSAVARON_BUILD names the build folder (default build/); --program runs another program file.
// Needs tests/desktop's packages (`cd tests/desktop && npm ci`).
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '..');
process.env.TESSAVARON_BUILD ??= path.join(repoRoot, 'build');

const { By, until } = await import('../tests/desktop/node_modules/selenium-webdriver/index.js');
const { openTab, programPath, skipOnboarding, startApp } = await import('../tests/desktop/support/app.js');
const { startTrickleServer } = await import('../tests/desktop/support/trickle_server.js');

const CALLS = 20;
// A call still unanswered after this is counted as such; the download's own time-out is 60 s.
const CALL_LIMIT_MS = 90_000;

const programArg = process.argv.indexOf('--program');
const binary = programArg > 0 ? path.resolve(process.argv[programArg + 1]) : programPath();

// In the page: presses the URL box's Open button, waits a second, then calls the command again
// and again, one call at a time, each timed from its request to its reply; meanwhile it keeps the
// longest gap between two animation frames. A window held for the whole download answers once,
// after it: then there is no point in asking again.
function duringDownload(cmd, calls, limitMs, done) {
  let last = performance.now();
  let longestGap = 0;
  let running = true;
  const frame = (now) => {
    longestGap = Math.max(longestGap, now - last);
    last = now;
    if (running) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  const times = [];
  const finish = (unanswered) => {
    running = false;
    done({ times, unanswered, longestGap });
  };
  const callOnce = () => {
    const id = Math.floor(Math.random() * 1e9);
    const started = performance.now();
    const timer = setTimeout(() => finish(1), limitMs);
    const onReply = (event) => {
      const reply = JSON.parse(event.detail);
      if (reply.id !== id) return;
      document.removeEventListener('tessavaron:reply', onReply);
      clearTimeout(timer);
      const ms = performance.now() - started;
      times.push(ms);
      if (times.length >= calls || ms > 5000) finish(0);
      else setTimeout(callOnce, 50);
    };
    document.addEventListener('tessavaron:reply', onReply);
    document.dispatchEvent(new CustomEvent('tessavaron:invoke', { detail: JSON.stringify({ id, cmd, args: {} }) }));
  };
  const open = [...document.querySelectorAll('button')].find((button) => button.textContent.trim() === 'Open');
  open.click();
  setTimeout(callOnce, 1000);
}

const trickle = await startTrickleServer();
const app = await startApp({ binary });
try {
  const { driver } = app;
  await driver.manage().setTimeouts({ script: CALL_LIMIT_MS + 10_000 });
  await skipOnboarding(driver);
  await openTab(driver, 'Slides');
  const box = await driver.wait(until.elementLocated(By.css('input[placeholder="Paste a URL or file path to open..."]')), 10000);
  await box.sendKeys(trickle.url());
  const { times, unanswered, longestGap } = await driver.executeAsyncScript(
    duringDownload,
    'get_recent_files',
    CALLS,
    CALL_LIMIT_MS,
  );
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  console.log(`program: ${binary}`);
  console.log(`download requests seen by the server: ${trickle.requests()}`);
  console.log(
    `get_recent_files while the download runs: ${times.length} answered, ${unanswered} unanswered; ` +
      (sorted.length ? `median ${at(0.5).toFixed(1)} ms, max ${sorted.at(-1).toFixed(1)} ms` : 'no answer'),
  );
  console.log(`longest gap between animation frames meanwhile: ${longestGap.toFixed(1)} ms`);
} finally {
  await trickle.close();
  await app.stop();
}
