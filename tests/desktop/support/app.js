// Starts the real program through WebKitWebDriver (which passes "--automation") and offers the
// page-side helpers the tests share. Every child process is stopped by the caller's `after`.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Builder, By, until } from "selenium-webdriver";
import { freePort } from "../../support/free_port.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "../../..");
// The fixture decks of the repository, one of each kind the program reads.
export const fixtureDecks = path.join(repoRoot, "tests/decks");

export function programPath() {
  const build = process.env.TESSAVARON_BUILD ?? path.join(repoRoot, "build");
  const program = path.join(build, "src/shell/tessavaron");
  if (!fs.existsSync(program)) throw new Error(`the program is not built: ${program}`);
  return program;
}

async function waitFor(check, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch {
      // not there yet
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

export function tempHome() {
  return fs.mkdtempSync(path.join(os.tmpdir(), "tessavaron-desktop-home-"));
}

// The packaged sample deck, as the repository holds it.
export const SAMPLE_DECK = "introducing-tessavaron.html";

// A fresh working directory whose "samples" folder holds a copy of the sample deck alone, so that
// what the program writes beside the deck (pictures of image slots) lands in the test's folder.
export function sampleWorkFolder(prefix) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  fs.mkdirSync(path.join(work, "samples"));
  fs.copyFileSync(path.join(repoRoot, "samples", SAMPLE_DECK), path.join(work, "samples", SAMPLE_DECK));
  return work;
}

// How long the driver and the program's first page may take to come up: only a broken program
// takes this long, while a loaded machine took over the twenty seconds once allowed.
const START_LIMIT_MS = 90000;

// One driver and one session of the real program, with HOME pointed at a fresh folder.
// `cwd`: the program's working directory (the sample deck is found in its "samples" folder).
// `home`: a HOME to use instead, kept when the session stops (for a restart on the same data).
// `binary`: another program file than the build's; `env`: further environment variables.
export async function startApp({ cwd, home: givenHome, binary = programPath(), env = {} } = {}) {
  const home = givenHome ?? tempHome();
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
    cwd,
    env: { ...process.env, HOME: home, XDG_RUNTIME_DIR: home, XDG_CONFIG_HOME: path.join(home, ".config"), ...env },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let driverErrors = "";
  driverProcess.stderr.on("data", (chunk) => (driverErrors += chunk));
  let driver;
  const stop = async () => {
    try {
      // A driver whose session ended with a page's web process may never answer the quit.
      if (driver) await Promise.race([driver.quit(), new Promise((resolve) => setTimeout(resolve, 10000))]);
    } catch {
      // the app may already have ended
    }
    driverProcess.kill("SIGTERM");
    if (!givenHome) fs.rmSync(home, { recursive: true, force: true });
  };
  // A start that fails stops what it started: a driver left running keeps the test file's
  // process alive until its time limit.
  try {
    await waitFor(async () => (await fetch(`http://127.0.0.1:${port}/status`)).ok, START_LIMIT_MS, "WebKitWebDriver");
    driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: "tessavaron",
        "webkitgtk:browserOptions": { binary, args: ["--automation"] },
      })
      .build();
    await waitFor(
      async () => (await driver.executeScript("return document.readyState")) === "complete",
      START_LIMIT_MS,
      "the main page",
    );
  } catch (error) {
    await stop();
    throw error;
  }
  // driverPid: the driver's process, whose child is the program.
  return { driver, home, stop, driverErrors: () => driverErrors, driverPid: driverProcess.pid };
}

// Calls a command the way the front-end does (PROTOCOL.md); resolves {ok, value}, or
// {timedOut: true} when no reply came within `timeoutMs`.
export async function invoke(driver, cmd, args = {}, timeoutMs = 10000) {
  return driver.executeAsyncScript(
    function (cmd, args, timeoutMs, done) {
      const id = Math.floor(Math.random() * 1e9);
      const timer = setTimeout(() => done({ timedOut: true }), timeoutMs);
      const onReply = (event) => {
        const reply = JSON.parse(event.detail);
        if (reply.id !== id) return;
        document.removeEventListener("tessavaron:reply", onReply);
        clearTimeout(timer);
        done({ ok: reply.ok, value: reply.value });
      };
      document.addEventListener("tessavaron:reply", onReply);
      document.dispatchEvent(new CustomEvent("tessavaron:invoke", { detail: JSON.stringify({ id, cmd, args }) }));
    },
    cmd,
    args,
    timeoutMs,
  );
}

export { waitFor };

// A script answering whether the page it runs in has settled: its fonts are in and no animation
// or transition that ends is still running (a deck's fade of its first slide, a hover look going);
// one that runs for ever is part of the look.
export const PAGE_SETTLED = `return document.fonts.status === "loaded" &&
  document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getComputedTiming().endTime === Infinity);`;

// Resolves once the console has taken every message that the frame `frame` (a locator in the
// console's page) posted to it so far. One frame's messages arrive in the order it posted them,
// so a probe posted now is taken after all of them: what they would change has changed by then.
export async function frameMessagesTaken(driver, frame) {
  const probe = `probe-${Math.random()}`;
  await driver.executeScript(
    `const probe = arguments[0];
     window.takenProbes ??= new Set();
     addEventListener("message", function taken(event) {
       if (event.data?.type !== "desktop-test-probe" || event.data.probe !== probe) return;
       window.takenProbes.add(probe);
       removeEventListener("message", taken);
     });`,
    probe,
  );
  await driver.switchTo().frame(await driver.findElement(frame));
  try {
    await driver.executeScript(`parent.postMessage({ type: "desktop-test-probe", probe: arguments[0] }, "*")`, probe);
  } finally {
    await driver.switchTo().defaultContent();
  }
  await waitFor(
    () => driver.executeScript("return window.takenProbes.has(arguments[0])", probe),
    20000,
    "the console to take the frame's messages",
  );
}

// Where the desktop tests leave their screenshots.
export const artifactsDir = path.join(os.tmpdir(), "tessavaron-desktop-artifacts");

export async function saveScreenshot(driver, name) {
  fs.mkdirSync(artifactsDir, { recursive: true });
  const file = path.join(artifactsDir, `${name}.png`);
  // The driver's screenshot waits for the page's next paint, and a page drawn without a compositor
  // paints only when something changes: a one-pixel, all but transparent mark brings that paint.
  await driver.executeScript(`
    const mark = document.createElement("div");
    mark.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;background:rgba(0,0,0,0.004);pointer-events:none";
    setTimeout(() => document.body.append(mark), 50);
    setTimeout(() => mark.remove(), 1000);
  `);
  fs.writeFileSync(file, await driver.takeScreenshot(), "base64");
  return file;
}

// Selects a tab of the library's sidebar by its title.
export async function openTab(driver, title) {
  const button = await driver.findElement(By.css(`nav[aria-label="Library"] [title="${title}"]`));
  await button.click();
}

// Closes the first-start onboarding when it shows.
export async function skipOnboarding(driver) {
  const skip = await driver.wait(until.elementLocated(By.xpath("//button[normalize-space(.)='Skip']")), 20000);
  await skip.click();
  await driver.wait(async () => (await driver.findElements(By.css("[role=dialog]"))).length === 0, 10000);
}
