#!/usr/bin/env node
// Memory and start-up of the real program under a display (run it under xvfb-run):
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/window_memory.mjs [--runs 3] [--build DIR]
//
// Each run starts the program through WebKitWebDriver (as tests/desktop does) with a fresh home
// folder whose onboarding is done, and prints the proportional set size (PSS, from
// /proc/PID/smaps_rollup) of the program and of every WebKit process it started, for three
// states: the idle library, a 31-slide deck presented (a generated lesson, or `--deck FILE`), and
// the same with the audience window open.
// It also prints the time from starting the program to the library's first paint (the front-end's
// "tessavaron:first-paint" mark), and from `start_presentation` of a generated 10 MB deck to the
// first contentful paint of its deck page in the audience window, opened right after the command
// as the presenter's button does (and to that page's DOMContentLoaded, from which on its viewer
// script follows the presenter). Medians over the runs come last.
//
// The start-up figure is taken twice. First as a user pays it: the program started directly,
// without the driver, in a desktop-like session (a session bus of the benchmark's own, whose
// accessibility bus one unmeasured start has already brought up, as a desktop session has). The
// program started with "--automation" prints one line of its start-up steps (src/shell/
// startup_timing.hpp) and the page's own timeline, which the benchmark breaks down. Then, as
// before, the first paint of the driver's session (no session bus, the driver launching the
// program), which is what the memory states below are measured in.
import { spawn } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { freePort } from "../tests/support/free_port.mjs";
import { lessonDeck, writeRealisticDeck } from "./realistic_deck.mjs";
import {
  descendants,
  DIRECT_STEPS,
  directStart,
  printDirect,
  processName,
  startSessionBus,
} from "./support/direct_start.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, "..");
// The desktop tests' selenium-webdriver: the benchmark adds no project of its own.
const require = createRequire(
  path.join(repoRoot, "tests/desktop/package.json"),
);
const { Builder, By, Key, until } = require("selenium-webdriver");

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 && at + 1 < process.argv.length
    ? process.argv[at + 1]
    : fallback;
}

const runs = Number(option("runs", "3"));
// A folder for screenshots of each state (the first run's), to compare what the screens show.
const screenshots = option("screenshots", "");
const settleMs = Number(option("settle", "5")) * 1000;
const buildDir = path.resolve(
  option("build", process.env.TESSAVARON_BUILD ?? path.join(repoRoot, "build")),
);
const program = path.join(buildDir, "src/shell/tessavaron");
// The presented deck: `--deck FILE`, else a generated 31-slide lesson (bench/realistic_deck.mjs).
const givenDeck = option("deck", "");

if (!process.env.DISPLAY) throw new Error("no DISPLAY: run under xvfb-run");
if (!fs.existsSync(program))
  throw new Error(`the program is not built: ${program}`);
if (givenDeck && !fs.existsSync(givenDeck))
  throw new Error(`the deck is missing: ${givenDeck}`);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(check, timeoutMs, what, intervalMs = 20) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      // not there yet
      if (process.env.BENCH_DEBUG)
        console.error(
          `${what}: ${error.name}: ${String(error.message).split("\n")[0]}`,
        );
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(intervalMs);
  }
}

// ---- memory

function rollup(pid) {
  const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const field = (name) =>
    Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0) /
    1024;
  return {
    pss: field("Pss"),
    anon: field("Pss_Anon"),
    file: field("Pss_File"),
    shmem: field("Pss_Shmem"),
    // What this process alone holds: unlike PSS, it does not fall when other programs map the
    // same libraries (other WebKit programs running on the machine halve the file part).
    private: field("Private_Clean") + field("Private_Dirty"),
  };
}

// PSS of the program and each process below it, by name (two web processes are "web process 2").
function memory(programPid) {
  const rows = [];
  const seen = new Map();
  for (const pid of [programPid, ...descendants(programPid)]) {
    try {
      const comm = processName(pid);
      const base =
        pid === programPid
          ? "program"
          : comm.startsWith("WebKitWebProces")
            ? "web process"
            : comm.startsWith("WebKitNetworkPr")
              ? "network process"
              : comm;
      const count = (seen.get(base) ?? 0) + 1;
      seen.set(base, count);
      rows.push({
        name: count > 1 ? `${base} ${count}` : base,
        pid,
        ...rollup(pid),
      });
    } catch {
      // gone meanwhile
    }
  }
  const total = rows.reduce((sum, row) => sum + row.pss, 0);
  const privateTotal = rows.reduce((sum, row) => sum + row.private, 0);
  return { rows, total, privateTotal };
}

function printMemory(label, sample) {
  console.log(
    `  ${label}: ${sample.total.toFixed(0)} MB PSS (private ${sample.privateTotal.toFixed(0)} MB)`,
  );
  for (const row of sample.rows) {
    console.log(
      `    ${row.name.padEnd(16)} ${row.pss.toFixed(0).padStart(4)} MB  (anon ${row.anon.toFixed(0)}, file ${row.file.toFixed(0)}, shmem ${row.shmem.toFixed(0)}; private ${row.private.toFixed(0)})`,
    );
  }
}

// The port the program's presentation server listens on (the presenter view knows it from its
// store; the benchmark reads it from the program's sockets). Under the driver the program also
// listens for the driver's inspector connection, so the port is the one whose "/audience" is the
// audience page.
async function presentationPort(pid) {
  const inodes = new Set();
  for (const fd of fs.readdirSync(`/proc/${pid}/fd`)) {
    try {
      const match = /^socket:\[(\d+)\]$/.exec(
        fs.readlinkSync(`/proc/${pid}/fd/${fd}`),
      );
      if (match) inodes.add(match[1]);
    } catch {
      // closed meanwhile
    }
  }
  const ports = [];
  for (const line of fs
    .readFileSync("/proc/net/tcp", "utf8")
    .split("\n")
    .slice(1)) {
    const fields = line.trim().split(/\s+/);
    if (fields.length > 9 && fields[3] === "0A" && inodes.has(fields[9])) {
      ports.push(parseInt(fields[1].split(":")[1], 16));
    }
  }
  for (const port of ports) {
    try {
      const page = await fetch(`http://127.0.0.1:${port}/audience`, {
        signal: AbortSignal.timeout(5000),
      });
      if ((await page.text()).includes('<iframe id="s"')) return port;
    } catch {
      // not the presentation server
    }
  }
  throw new Error(`no presentation server among the program's ports ${ports}`);
}

// ---- the program

// Starts the driver and, through it, the program. A wrapper notes the time and the pid just before
// the program itself runs (exec keeps the pid), so the start time is the program's own.
async function startProgram(home, scratch) {
  const wrapper = path.join(scratch, "tessavaron-wrapper.sh");
  fs.writeFileSync(
    wrapper,
    `#!/bin/sh\ndate +%s%N > "${scratch}/start"\necho $$ > "${scratch}/pid"\nexec "${program}" "$@"\n`,
    { mode: 0o755 },
  );
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
    cwd: scratch,
    env: {
      ...process.env,
      HOME: home,
      XDG_RUNTIME_DIR: home,
      XDG_CONFIG_HOME: path.join(home, ".config"),
    },
    stdio: ["ignore", "ignore", "ignore"],
  });
  await waitFor(
    async () => (await fetch(`http://127.0.0.1:${port}/status`)).ok,
    15000,
    "WebKitWebDriver",
    50,
  );
  const driver = await new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities({
      browserName: "tessavaron",
      "webkitgtk:browserOptions": { binary: wrapper, args: ["--automation"] },
    })
    .build();
  const startNs = BigInt(
    fs.readFileSync(path.join(scratch, "start"), "utf8").trim(),
  );
  const pid = Number(fs.readFileSync(path.join(scratch, "pid"), "utf8").trim());
  const stop = async () => {
    try {
      await driver.quit();
    } catch {
      // the program may already have ended
    }
    driverProcess.kill("SIGTERM");
  };
  return { driver, pid, startMs: Number(startNs / 1000000n), stop };
}

// Calls a command through the page relay, as the front-end does (src/shell/PROTOCOL.md).
async function invoke(driver, cmd, args = {}, timeoutMs = 30000) {
  if (process.env.BENCH_DEBUG) console.error(`invoke ${cmd} ${Date.now()}`);
  const reply = await driver.executeAsyncScript(
    function (cmd, args, timeoutMs, done) {
      const id = Math.floor(Math.random() * 1e9);
      const timer = setTimeout(() => done({ timedOut: true }), timeoutMs);
      const onReply = (event) => {
        const answer = JSON.parse(event.detail);
        if (answer.id !== id) return;
        document.removeEventListener("tessavaron:reply", onReply);
        clearTimeout(timer);
        done({ ok: answer.ok, value: answer.value, sentAt: sentAt });
      };
      document.addEventListener("tessavaron:reply", onReply);
      const sentAt = Date.now();
      document.dispatchEvent(
        new CustomEvent("tessavaron:invoke", {
          detail: JSON.stringify({ id, cmd, args }),
        }),
      );
    },
    cmd,
    args,
    timeoutMs,
  );
  if (!reply.ok)
    throw new Error(`${cmd} failed: ${JSON.stringify(reply.value ?? reply)}`);
  return reply;
}

async function firstPaintEpoch(driver) {
  return waitFor(
    () =>
      driver.executeScript(() => {
        const mark = performance.getEntriesByName("tessavaron:first-paint")[0];
        return mark ? performance.timeOrigin + mark.startTime : null;
      }),
    30000,
    "the library's first paint",
  );
}

// The epoch times of the first contentful paint in the audience window's deck frame, once a deck
// document newer than `after` has painted there, and, with `parsed`, of its DOMContentLoaded:
// the viewer script runs, and the window follows the presenter, only once the deck is parsed.
async function audienceTimes(
  driver,
  mainHandle,
  after,
  { parsed = false, timeoutMs = 60000 } = {},
) {
  const value = await waitFor(
    async () => {
      const handles = await driver.getAllWindowHandles();
      const audience = handles.find((handle) => handle !== mainHandle);
      if (!audience) return null;
      await driver.switchTo().window(audience);
      await driver.switchTo().defaultContent();
      const frame = await driver.findElement(By.id("s"));
      await driver.switchTo().frame(frame);
      const seen = await driver.executeScript(() => ({
        origin: performance.timeOrigin,
        paint: performance
          .getEntriesByType("paint")
          .map((entry) => [entry.name, entry.startTime]),
        parsed:
          performance.getEntriesByType("navigation")[0]
            ?.domContentLoadedEventStart ?? 0,
        slide: document.querySelector(".slide") !== null,
        url: location.href,
      }));
      if (process.env.BENCH_DEBUG)
        console.error(JSON.stringify({ after, ...seen, now: Date.now() }));
      if (seen.origin < after || !seen.slide) return null;
      const paint = seen.paint.find(
        ([name]) => name === "first-contentful-paint",
      );
      if (!paint || (parsed && !(seen.parsed > 0))) return null;
      return {
        paint: seen.origin + paint[1],
        parsed: seen.parsed > 0 ? seen.origin + seen.parsed : NaN,
      };
    },
    timeoutMs,
    "the audience window's first slide",
  );
  await driver.switchTo().window(mainHandle);
  return value;
}

async function closeAudience(driver, mainHandle) {
  await invoke(driver, "close_audience_window");
  await waitFor(
    async () => (await driver.getAllWindowHandles()).length === 1,
    20000,
    "the audience window to close",
  );
  await driver.switchTo().window(mainHandle);
}

// The whole X screen, as a person sees it. Not the driver's screenshot: without compositing, WebKit
// answers it only after the page paints again, which an idle page never does.
async function screenshot(run, name) {
  if (!screenshots || run !== 1) return;
  fs.mkdirSync(screenshots, { recursive: true });
  await new Promise((resolve) => {
    const grab = spawn(
      "import",
      ["-window", "root", path.join(screenshots, `${name}.png`)],
      {
        stdio: "ignore",
      },
    );
    grab.on("exit", resolve);
    grab.on("error", resolve);
  });
}

async function oneRun(run, bigDeck, sessionBus) {
  console.log(`run ${run}:`);
  const result = {};
  result.direct = await directStart(program, sessionBus);
  printDirect("the program's own start, no driver", result.direct);
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "tessavaron-bench-"));
  const home = path.join(scratch, "home");
  fs.mkdirSync(path.join(home, ".tessavaron"), { recursive: true });
  fs.writeFileSync(path.join(home, ".tessavaron", "onboarding.done"), "");
  const app = await startProgram(home, scratch);
  const { driver } = app;
  try {
    const mainHandle = await driver.getWindowHandle();
    result.firstPaintMs = (await firstPaintEpoch(driver)) - app.startMs;
    result.navigationMs =
      (await driver.executeScript(() => performance.timeOrigin)) - app.startMs;
    console.log(
      `  through WebKitWebDriver: first paint of the library ${result.firstPaintMs.toFixed(0)} ms after the program started (its page's navigation began at ${result.navigationMs.toFixed(0)} ms)`,
    );
    await sleep(settleMs);
    result.idle = memory(app.pid);
    await screenshot(run, "idle");
    printMemory("idle library", result.idle);

    // The 31-slide deck, opened as a user does: the Slides tab's box, Enter.
    await driver
      .findElement(
        By.xpath("//nav//button[contains(normalize-space(.), 'Slides')]"),
      )
      .click();
    const box = await driver.wait(
      until.elementLocated(By.css("input[placeholder^='Paste a URL']")),
      10000,
    );
    await box.sendKeys(`file://${deck31}`, Key.ENTER);
    await driver.wait(
      async () => (await driver.getCurrentUrl()).includes("/present"),
      20000,
    );
    await sleep(settleMs);
    result.presenting = memory(app.pid);
    await screenshot(run, "presenting");
    printMemory("presenting (31 slides)", result.presenting);

    await invoke(driver, "open_audience_window", {
      port: await presentationPort(app.pid),
    });
    try {
      await audienceTimes(driver, mainHandle, 0);
    } catch (error) {
      console.log(`  (${error.message}; measured all the same)`);
      await driver.switchTo().window(mainHandle);
    }
    await sleep(settleMs);
    result.audience = memory(app.pid);
    await screenshot(run, "audience");
    printMemory("presenting with the audience window", result.audience);

    // The 10 MB deck started, then the audience window opened at once.
    await closeAudience(driver, mainHandle);
    const start = await invoke(driver, "start_presentation", {
      filePath: bigDeck,
    });
    if (process.env.BENCH_DEBUG)
      console.error(`started ${Date.now() - start.sentAt} ms`);
    await invoke(driver, "open_audience_window", { port: start.value.port });
    try {
      const times = await audienceTimes(driver, mainHandle, start.sentAt, {
        parsed: true,
        timeoutMs: 120000,
      });
      result.openMs = times.paint - start.sentAt;
      result.parsedMs = times.parsed - start.sentAt;
    } catch (error) {
      result.openMs = NaN;
      result.parsedMs = NaN;
      console.log(`  10 MB deck: ${error.message}`);
    }
    console.log(
      `  10 MB deck, audience window opened after the start: first slide ${result.openMs.toFixed(0)} ms after start_presentation (deck parsed, viewer script running: ${result.parsedMs.toFixed(0)} ms)`,
    );
  } finally {
    await app.stop();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  return result;
}

function median(values) {
  const sorted = values
    .filter((value) => !Number.isNaN(value))
    .sort((a, b) => a - b);
  if (sorted.length === 0) return NaN;
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2
    ? sorted[middle]
    : (sorted[middle - 1] + sorted[middle]) / 2;
}

const scratchDeck = fs.mkdtempSync(
  path.join(os.tmpdir(), "tessavaron-bench-deck-"),
);
const bigDeck = writeRealisticDeck(
  path.join(scratchDeck, "realistic-10mb.html"),
);
const deck31 = path.resolve(givenDeck || path.join(scratchDeck, "lesson-31.html"));
if (!givenDeck) fs.writeFileSync(deck31, lessonDeck(31));
console.log(`program: ${program}`);
console.log(
  `load before: ${fs.readFileSync("/proc/loadavg", "utf8").trim()} (nproc ${os.cpus().length})`,
);
const sessionBus = await startSessionBus();
console.log(
  sessionBus
    ? "session bus: the benchmark's own, for the program's own start"
    : process.env.DBUS_SESSION_BUS_ADDRESS
      ? "session bus: the environment's"
      : "session bus: none (dbus-daemon is missing)",
);
const results = [];
try {
  // Brings up what a desktop session already runs (the accessibility bus); not counted.
  printDirect("warm-up start (not counted)", await directStart(program, sessionBus));
  for (let run = 1; run <= runs; run++)
    results.push(await oneRun(run, bigDeck, sessionBus));
} finally {
  sessionBus?.stop();
  fs.rmSync(scratchDeck, { recursive: true, force: true });
}
console.log(`load after: ${fs.readFileSync("/proc/loadavg", "utf8").trim()}`);
const per = (pick) => median(results.map(pick)).toFixed(0);
const names = (state) => [
  ...new Set(results.flatMap((r) => r[state].rows.map((row) => row.name))),
];
console.log(`medians of ${results.length} runs:`);
const directRuns = results.filter((r) => r.direct);
if (directRuns.length > 0) {
  const directSteps = DIRECT_STEPS.map(
    ([key, name]) =>
      `${name} ${median(directRuns.map((r) => r.direct[key])).toFixed(0)}`,
  ).join(", ");
  console.log(
    `  the program's own start, no driver: first paint of the library ${median(directRuns.map((r) => r.direct.firstPaint)).toFixed(0)} ms after the exec (${directSteps})`,
  );
}
console.log(
  `  through WebKitWebDriver: first paint of the library ${per((r) => r.firstPaintMs)} ms (navigation began at ${per((r) => r.navigationMs)} ms)`,
);
for (const [state, label] of [
  ["idle", "idle library"],
  ["presenting", "presenting (31 slides)"],
  ["audience", "presenting with the audience window"],
]) {
  const parts = names(state).map(
    (name) =>
      `${name} ${per((r) => r[state].rows.find((row) => row.name === name)?.pss ?? 0)}`,
  );
  console.log(
    `  ${label}: ${per((r) => r[state].total)} MB PSS (${parts.join(", ")}); private ${per((r) => r[state].privateTotal)} MB`,
  );
}
console.log(
  `  10 MB deck, audience window opened after the start: ${per((r) => r.openMs)} ms to the first slide (${per((r) => r.parsedMs)} ms to the deck parsed, the viewer script running)`,
);
