// Whether WebKitGTK's media player (the engine of the audience window) needs byte ranges to play
// and seek a video beside a deck: a 60 s, ~20 MB WebM is played and sought in MiniBrowser, driven by
// WebKitWebDriver, once from a server that ignores Range (every answer 200, whole) and once from
// the real presentation server (tessavaron_test_server), by its relative name. Loopback only;
// bounded. Needs gst-launch-1.0 (gstreamer1.0-tools) to make the video, xvfb-run, and
// `npm ci` in tests/desktop (selenium-webdriver).
//
//   xvfb-run -a node bench/webkit_video_seek.mjs [build folder]        (default: build)
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const build = path.resolve(process.argv[2] ?? 'build');
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const { Builder } = await import(path.join(here, '../tests/desktop/node_modules/selenium-webdriver/index.js'));

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tessavaron-webkit-video-'));
fs.mkdirSync(path.join(work, 'media'));
const video = path.join(work, 'media', 'talk.webm');
execFileSync('gst-launch-1.0', [
  '-q', 'videotestsrc', 'num-buffers=600', 'pattern=snow', '!', 'video/x-raw,width=640,height=360,framerate=10/1',
  '!', 'vp8enc', 'keyframe-max-dist=10', 'target-bitrate=2000000', 'deadline=1', '!', 'webmmux', '!', 'filesink', `location=${video}`,
]);
const deck = '<!DOCTYPE html><html><head><meta name="generator" content="tessavaron"></head><body>' +
  '<div class="slide"><video id="v" src="media/talk.webm" muted preload="auto"></video></div></body></html>';
fs.writeFileSync(path.join(work, 'deck.html'), deck);
console.log(`video: ${(fs.statSync(video).size / 1048576).toFixed(1)} MiB, 60 s`);

// A server that answers every request whole, as the presentation server did before ranges.
const plain = http.createServer((request, response) => {
  if (request.url === '/') {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end(deck);
    return;
  }
  const bytes = fs.readFileSync(video);
  response.writeHead(200, { 'Content-Type': 'video/webm', 'Content-Length': bytes.length });
  response.end(bytes);
});
await new Promise((resolve) => plain.listen(0, '127.0.0.1', resolve));

const server = spawn(path.join(build, 'tessavaron_test_server'), [], { stdio: ['pipe', 'pipe', 'inherit'] });
const started = new Promise((resolve) => readline.createInterface({ input: server.stdout }).once('line', (line) => resolve(JSON.parse(line))));
server.stdin.write(`${JSON.stringify({ id: 1, cmd: 'start_presentation', args: { filePath: path.join(work, 'deck.html'), port: 0 } })}\n`);
const { value } = await started;

const driverPort = 4400 + Math.floor(Math.random() * 500);
const driverProcess = spawn('WebKitWebDriver', [`--port=${driverPort}`], { stdio: 'ignore' });
let driver;
try {
  for (let tries = 0; tries < 50 && !driver; tries++) {
    try {
      driver = await new Builder()
        .usingServer(`http://127.0.0.1:${driverPort}`)
        .withCapabilities({ browserName: 'MiniBrowser', 'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] } })
        .build();
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }
  for (const [name, port] of [['a server without ranges', plain.address().port], ['the presentation server', value.port]]) {
    await driver.get(`http://127.0.0.1:${port}/`);
    const report = await driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      (async () => {
        const v = document.getElementById('v');
        const when = (event) => new Promise((ok) => {
          const timer = setTimeout(() => ok('no ' + event), 8000);
          v.addEventListener(event, () => { clearTimeout(timer); ok(event); }, { once: true });
        });
        if (v.readyState < 1) await when('loadedmetadata');
        const played = await v.play().then(() => 'playing', (error) => String(error));
        await new Promise((ok) => setTimeout(ok, 1000));
        const at = v.currentTime;
        const seeked = when('seeked');
        v.currentTime = 45;
        const sought = await seeked;
        return { played, at, duration: v.duration, sought, landed: v.currentTime, error: v.error && v.error.code };
      })().then(done, (error) => done(String(error)));`);
    console.log(`${name}: ${JSON.stringify(report)}`);
  }
} finally {
  await driver?.quit();
  driverProcess.kill();
  plain.close();
  server.stdin.end();
  fs.rmSync(work, { recursive: true, force: true });
}
