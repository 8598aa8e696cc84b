// Latency of a pen stroke from the presenter's stage to an audience page: the time from a pointer
// move on the stage to that point's pixels on a viewer's canvas, over several hundred moves.
//
//   node bench/stage_latency.mjs --app       the real application (under xvfb-run), its presenter
//                                             view driven through WebKitWebDriver
//   node bench/stage_latency.mjs             the stage on a page of its own in Chromium, its
//                                             commands going to tessavaron_test_server
//
// TESSAVARON_BUILD names the build folder (default build/). The audience is the deck page in
// headless Chromium on the presentation server. Every move is fired 34 ms after the last one, so
// that each passes the stage's 33 ms throttle and reaches the viewers; the moves draw rows of
// short segments, each ending on pixels no earlier segment touched.
//
// Four times per move, all on the machine's clock (both browsers run here):
//   stage      the stage's own handling of the pointer event: drawing it and making the call
//   delivered  the viewer's socket received the move
//   drawn      the point's pixels are on the viewer's canvas (checked right after the viewer's
//              own handler ran)
//   frame      the first animation frame of the viewer page that shows them
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, '..');
process.env.TESSAVARON_BUILD ??= path.join(repoRoot, 'build');

const { launchBrowser } = await import('../tests/browser/support/browser.js');
const { fireStrokesInPage, openStage, serveStageHarness } = await import('../tests/browser/support/stage.js');

const ROWS = [0.15, 0.25, 0.35, 0.45, 0.55, 0.65, 0.75, 0.85];
const MOVES_PER_ROW = 72;
const FIRST_X = 0.05;
const STEP_X = 0.0125;
const MOVE_GAP_MS = 34;
// Each row one stroke of short segments, left to right.
const STROKES = ROWS.map((y) => ({ from: [FIRST_X, y], to: [FIRST_X + MOVES_PER_ROW * STEP_X, y], events: MOVES_PER_ROW }));

// Runs in the viewer page before its script: notes each move the socket brings, when its pixels
// are on the canvas, and the first frame that shows them.
function watchMoves() {
  const clock = () => performance.timeOrigin + performance.now();
  const moves = [];
  const waiting = [];
  window.__moves = moves;
  const painted = (move) => {
    const canvas = document.getElementById('annotation-canvas');
    if (!canvas) return false;
    const ratio = canvas.width / window.innerWidth;
    const px = Math.min(canvas.width - 1, Math.round(move.x * window.innerWidth * ratio));
    const py = Math.min(canvas.height - 1, Math.round(move.y * window.innerHeight * ratio));
    return canvas.getContext('2d').getImageData(px, py, 1, 1).data[3] > 0;
  };
  const frame = () => {
    const now = clock();
    for (let i = waiting.length - 1; i >= 0; i--) {
      if (painted(waiting[i])) {
        waiting[i].frame = now;
        waiting.splice(i, 1);
      }
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  // A message port's task runs after the socket's message task, so after the viewer's handler.
  const channel = new MessageChannel();
  const afterHandler = [];
  channel.port1.onmessage = () => {
    const move = afterHandler.shift();
    if (move && painted(move)) move.drawn = clock();
  };
  const Original = window.WebSocket;
  window.WebSocket = function (url, protocols) {
    const ws = protocols === undefined ? new Original(url) : new Original(url, protocols);
    ws.addEventListener('message', (event) => {
      const delivered = clock();
      let message;
      try {
        message = JSON.parse(event.data);
      } catch {
        return;
      }
      if (message.type !== 'draw' || message.action !== 'move') return;
      const move = { x: message.x, y: message.y, delivered, drawn: null, frame: null };
      moves.push(move);
      waiting.push(move);
      afterHandler.push(move);
      channel.port2.postMessage(null);
    });
    return ws;
  };
  Object.assign(window.WebSocket, Original);
  window.WebSocket.prototype = Original.prototype;
}

function percentile(sorted, p) {
  if (sorted.length === 0) return NaN;
  const rank = Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1));
  return sorted[rank];
}

function summary(name, values) {
  const sorted = [...values].sort((a, b) => a - b);
  const f = (v) => v.toFixed(1).padStart(7);
  return `${name.padEnd(10)} n=${String(sorted.length).padStart(4)}  p50 ${f(percentile(sorted, 50))} ms  p90 ${f(percentile(sorted, 90))} ms  p99 ${f(percentile(sorted, 99))} ms  max ${f(sorted.at(-1))} ms`;
}

// Pairs every received move with the fired move at its point. A page may report pointer
// positions in whole pixels, so a point matches within half a step; a move that overtook
// another on the way is still paired with its own pointer event.
function pairMoves(sent, received) {
  const tolerance = STEP_X / 2;
  const pairs = [];
  let overtaken = 0;
  let unmatched = 0;
  let next = 0;
  for (const b of received) {
    const index = sent.findIndex((a) => Math.abs(a.x - b.x) < tolerance && Math.abs(a.y - b.y) < tolerance);
    if (index < 0) {
      unmatched++;
      continue;
    }
    if (index < next) overtaken++;
    next = Math.max(next, index + 1);
    pairs.push({ a: sent[index], b });
  }
  return { pairs, overtaken, unmatched };
}

function report(sent, received, label) {
  const { pairs, overtaken, unmatched } = pairMoves(sent, received);
  console.log(`${label}: ${sent.length} moves fired, one every ${MOVE_GAP_MS} ms`);
  console.log(`${received.length} reached the viewer, ${overtaken} of them after a later one, ${unmatched} at no fired point`);
  const missingFrame = pairs.filter(({ b }) => b.frame === null).length;
  if (missingFrame) console.log(`${missingFrame} moves never showed on a frame`);
  console.log(summary('stage', sent.map((a) => a.handled - a.time)));
  console.log(summary('delivered', pairs.map(({ a, b }) => b.delivered - a.time)));
  console.log(summary('drawn', pairs.filter(({ b }) => b.drawn !== null).map(({ a, b }) => b.drawn - a.time)));
  console.log(summary('frame', pairs.filter(({ b }) => b.frame !== null).map(({ a, b }) => b.frame - a.time)));
  if (process.env.BENCH_SLOW) {
    const start = sent[0]?.time ?? 0;
    const slow = pairs.filter(({ a, b }) => b.delivered - a.time > Number(process.env.BENCH_SLOW));
    for (const { a, b } of slow) console.log(`  slow: move at ${(a.time - start).toFixed(0)} ms took ${(b.delivered - a.time).toFixed(1)} ms`);
  }
}

async function openAudience(browser, port) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  await context.route(/^https?:\/\/(?!127\.0\.0\.1[:/]|localhost[:/])/, (route) => route.abort('internetdisconnected'));
  const page = await context.newPage();
  await page.addInitScript(watchMoves);
  await page.goto(`http://127.0.0.1:${port}/`, { waitUntil: 'load' });
  return { context, page };
}

async function runHarness(browser) {
  const { TestServer } = await import('../tests/browser/support/test_server.js');
  const [server, harness] = await Promise.all([TestServer.start(), serveStageHarness()]);
  const cleanups = [];
  const t = { after: (fn) => cleanups.push(fn) };
  try {
    const { port } = await server.present(path.join(repoRoot, 'samples/introducing-tessavaron.html'));
    const audience = await openAudience(browser, port);
    cleanups.push(() => audience.context.close());
    const stage = await openStage(t, browser, server, harness, port, {
      store: { laserPointerEnabled: true, currentTool: 'pen' },
      width: 1280,
      height: 720,
    });
    await audience.page.waitForTimeout(500);
    const sent = await stage.page.evaluate(fireStrokesInPage, { strokes: STROKES, gap: MOVE_GAP_MS });
    await audience.page.waitForTimeout(1000);
    report(sent, await audience.page.evaluate(() => window.__moves), 'stage in Chromium, commands through tessavaron_test_server');
  } finally {
    for (const fn of cleanups.reverse()) await fn();
    await Promise.all([server.stop(), harness.close()]);
  }
}

async function runApp(browser) {
  const { By, until } = await import('../tests/desktop/node_modules/selenium-webdriver/index.js');
  const { startApp } = await import('../tests/desktop/support/app.js');
  const app = await startApp({ cwd: repoRoot });
  let audience;
  try {
    const { driver } = app;
    const skip = await driver.wait(until.elementLocated(By.xpath("//button[normalize-space(.)='Skip']")), 20000);
    await skip.click();
    const sample = await driver.wait(until.elementLocated(By.xpath("//button[contains(normalize-space(.), 'Try a Sample')]")), 10000);
    await sample.click();
    await driver.wait(async () => (await driver.getCurrentUrl()).includes('/present'), 20000);
    const frame = await driver.wait(until.elementLocated(By.css('iframe[src*="preview=true"]')), 20000);
    const port = Number(new URL(await frame.getAttribute('src')).port);
    audience = await openAudience(browser, port);
    // The pen by its key turns the tools on.
    await driver.findElement(By.css('body')).sendKeys('p');
    await driver.wait(until.elementLocated(By.css('[data-slot="tool-overlay"]')), 10000);
    await driver.sleep(1500);
    await driver.manage().setTimeouts({ script: 180000 });
    const sent = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       (${fireStrokesInPage.toString()})(arguments[0]).then(done, (error) => done({ error: String(error) }));`,
      { strokes: STROKES, gap: MOVE_GAP_MS },
    );
    if (!Array.isArray(sent)) throw new Error(`the stage page failed: ${sent.error}`);
    await audience.page.waitForTimeout(1000);
    report(sent, await audience.page.evaluate(() => window.__moves), 'the real application (WebKitGTK presenter view), audience in Chromium');
  } finally {
    await audience?.context.close();
    await app.stop();
  }
}

const browser = await launchBrowser();
try {
  if (process.argv.includes('--app')) await runApp(browser);
  else await runHarness(browser);
} finally {
  await browser.close();
}
