// Memory of the real window's web process with a deck of 60 slides (or as many as the second
// argument says) in the presenter view: once with the thumbnail column shown and scrolled from
// top to bottom, once with the column hidden. The thumbnails are live slide pages, and only the
// visible ones and two neighbours each side may carry one; the goal is that the shown column
// costs under 1.5 times the hidden one.
//
//   cd tests/desktop && TESSAVARON_BUILD=$PWD/../../build \
//     xvfb-run -a -s "-screen 0 1600x1000x24" node ../../bench/presenter_memory.mjs [runs] [slides]
//
// PSS (proportional set size, from /proc/PID/smaps_rollup) counts shared pages by their share,
// so two processes are not charged twice for one library. Every WebKitWebProcess of the program
// is summed; the program is found by the HOME it was started with.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";
import { startApp, waitFor } from "../tests/desktop/support/app.js";

// The driver's client is a package of the desktop tests; this file lives outside them.
const desktopTests = new URL("../tests/desktop/package.json", import.meta.url);
const selenium = createRequire(desktopTests).resolve("selenium-webdriver");
const { By, Key, until } = await import(pathToFileURL(selenium).href);

const runs = Number(process.argv[2] ?? 3);
const SLIDES = Number(process.argv[3] ?? 60);
const SETTLE_MS = 6000;

// A 1600 x 900 picture per slide, as photo slides carry: a small file that decodes to 5.5 MiB.
function writePicture(file, seed) {
  const width = 1600;
  const height = 900;
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++) {
    const row = y * (width * 3 + 1);
    for (let x = 0; x < width; x++) {
      raw[row + 1 + x * 3] = (x + seed * 37) & 255;
      raw[row + 2 + x * 3] = (y + seed * 11) & 255;
      raw[row + 3 + x * 3] = ((x ^ y) + seed) & 255;
    }
  }
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  fs.writeFileSync(
    file,
    Buffer.concat([
      Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
      chunk("IHDR", header),
      chunk("IDAT", zlib.deflateSync(raw)),
      chunk("IEND", Buffer.alloc(0)),
    ]),
  );
}

function writeDeck(dir) {
  fs.mkdirSync(path.join(dir, "pictures"));
  for (let i = 0; i < SLIDES; i++) writePicture(path.join(dir, "pictures", `p${i}.png`), i);
  const palette = ["#0f172a", "#1e293b", "#312e81", "#3f1d38", "#052e16", "#422006"];
  const slides = Array.from({ length: SLIDES }, (_, i) => {
    const items = Array.from({ length: 5 }, (_, j) => `<li>Point ${j + 1} of slide ${i + 1}: a line of ordinary talk text</li>`).join("");
    return `<section class="slide${i === 0 ? " active" : ""}" style="background:linear-gradient(135deg,${palette[i % 6]},#000)">
  <h1>Slide ${i + 1}</h1><ul>${items}</ul>
  <svg width="400" height="160" viewBox="0 0 400 160"><rect x="0" y="${160 - (i % 8) * 18}" width="60" height="${(i % 8) * 18}" fill="#9fff24"/>
  <circle cx="300" cy="80" r="${30 + (i % 5) * 8}" fill="#3b82f6" opacity="0.7"/></svg>
  <img src="pictures/p${i}.png" alt="" style="position:absolute;right:60px;bottom:60px;width:640px;height:360px"></section>`;
  }).join("\n");
  const html = `<!DOCTYPE html><html><head><meta charset="utf-8"><meta name="generator" content="tessavaron">
<style>html,body{margin:0;height:100%;background:#000;color:#fff;font-family:sans-serif}
.slide{position:absolute;inset:0;padding:60px;display:none}.slide.active{display:block}
h1{font-size:64px}li{font-size:28px;margin:8px 0}</style></head>
<body><div class="deck">${slides}</div>
<script>var i=0;function goTo(n){var s=document.querySelectorAll('.slide');s[i].classList.remove('active');i=n;s[i].classList.add('active');}</script>
</body></html>`;
  const file = path.join(dir, "sixty.html");
  fs.writeFileSync(file, html);
  return file;
}

function processesWithHome(home) {
  const found = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const environ = fs.readFileSync(`/proc/${entry}/environ`, "latin1").split("\0");
      if (!environ.includes(`HOME=${home}`)) continue;
      const name = fs.readFileSync(`/proc/${entry}/comm`, "utf8").trim();
      found.push({ pid: Number(entry), name });
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

function pssKiB(pid) {
  const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  return Number(/^Pss:\s+(\d+) kB/m.exec(rollup)[1]);
}

function webProcessPss(home) {
  const web = processesWithHome(home).filter((p) => p.name.startsWith("WebKitWebProces"));
  return { count: web.length, kib: web.reduce((sum, p) => sum + pssKiB(p.pid), 0) };
}

async function presentDeck(driver, deck) {
  await driver.wait(until.elementLocated(By.xpath("//button[normalize-space(.)='Skip']")), 20000).click();
  await driver.findElement(By.css("nav[aria-label=Library] [title=Slides]")).click();
  const box = await driver.wait(until.elementLocated(By.css("input[placeholder^='Paste a URL']")), 10000);
  await box.sendKeys(`file://${deck}`, Key.ENTER);
  await driver.wait(until.elementLocated(By.css("[role=toolbar]")), 20000);
  await driver.wait(until.elementLocated(By.css("iframe[src*='preview=true']")), 10000);
}

// For reference only: what a column that framed every slide would cost. Frames of the same kind
// (laid out at the stage's size, as the thumbnails lay out theirs) are placed by hand in a grid
// over the window, all in view, so that every one is painted as a visible thumbnail is (pictures
// are decoded only once painted).
async function frameEverySlide(driver) {
  await driver.executeScript(
    `const port = new URL(document.querySelector("iframe[src*='preview=true']").src).port;
     const holder = document.createElement('div');
     holder.style = 'position:fixed;inset:0;z-index:99;display:flex;flex-wrap:wrap;align-content:flex-start;background:#000';
     for (let i = 0; i < arguments[0]; i++) {
       const box = document.createElement('div');
       box.style = 'width:120px;height:67px;overflow:hidden';
       const frame = document.createElement('iframe');
       frame.src = 'http://localhost:' + port + '/slide/' + i;
       frame.sandbox = 'allow-same-origin';
       frame.style = 'width:1920px;height:1080px;border:0;transform:scale(0.0625);transform-origin:0 0';
       box.appendChild(frame);
       holder.appendChild(box);
     }
     document.body.appendChild(holder);`,
    SLIDES,
  );
}

async function measure(deck, withThumbnails, everySlide = false) {
  const app = await startApp();
  try {
    const { driver } = app;
    await presentDeck(driver, deck);
    let framedMax = 0;
    if (withThumbnails) {
      // Walk the column from the top to the bottom as a presenter scrolling it would.
      for (let top = 0; ; top += 400) {
        const state = await driver.executeScript(
          `const list = document.querySelector('[data-slot=slide-thumbnails]');
           list.scrollTop = arguments[0];
           return [list.scrollTop + list.clientHeight >= list.scrollHeight - 1,
                   list.querySelectorAll('iframe').length];`,
          top,
        );
        await driver.sleep(400);
        framedMax = Math.max(framedMax, state[1]);
        if (state[0]) break;
      }
    } else {
      await driver.findElement(By.css("[title='Toggle slide panel']")).click();
      await waitFor(async () => (await driver.findElements(By.css("[data-slide-index]"))).length === 0, 5000, "no thumbnails");
      if (everySlide) await frameEverySlide(driver);
    }
    await driver.sleep(SETTLE_MS);
    const framed = (await driver.findElements(By.css("[data-slide-index] iframe"))).length;
    if (everySlide) {
      // Make sure the hand-made frames did load their slides before the figure counts.
      const frames = await driver.findElements(By.css("iframe[src*='/slide/']"));
      await driver.switchTo().frame(frames[frames.length - 1]);
      const text = await driver.executeScript("return document.body.innerText.length");
      await driver.switchTo().defaultContent();
      if (!(frames.length === SLIDES && text > 0)) throw new Error(`${frames.length} reference frames, last empty`);
    }
    return { ...webProcessPss(app.home), framed, framedMax };
  } finally {
    await app.stop();
  }
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tessavaron-memory-"));
try {
  const deck = writeDeck(dir);
  const rows = [];
  for (let run = 0; run < runs; run++) {
    for (const withThumbnails of [false, true]) {
      const result = await measure(deck, withThumbnails);
      rows.push({ withThumbnails, ...result });
      console.log(
        `run ${run + 1} ${withThumbnails ? "thumbnails shown  " : "thumbnails hidden "}: ` +
          `${(result.kib / 1024).toFixed(1)} MiB PSS in ${result.count} web process(es), ` +
          `${result.framed} frames at the end, at most ${result.framedMax} while scrolling`,
      );
    }
  }
  const every = await measure(deck, false, true);
  console.log(`reference, all ${SLIDES} slides framed: ${(every.kib / 1024).toFixed(1)} MiB PSS in ${every.count} web process(es)`);
  const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const hidden = median(rows.filter((r) => !r.withThumbnails).map((r) => r.kib));
  const shown = median(rows.filter((r) => r.withThumbnails).map((r) => r.kib));
  const ratio = shown / hidden;
  console.log(`median: hidden ${(hidden / 1024).toFixed(1)} MiB, shown ${(shown / 1024).toFixed(1)} MiB, ratio ${ratio.toFixed(2)} (goal < 1.5)`);
  process.exitCode = ratio < 1.5 ? 0 : 1;
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
