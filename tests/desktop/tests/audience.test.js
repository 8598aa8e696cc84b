// The audience window is a WebKitGTK page like the preview frame: its viewer script connects to
// "/ws", follows the presenter's navigation and shows annotations there, and asking for it twice
// leaves one window.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By } from "selenium-webdriver";
import { fixtureDecks, invoke, programPath, repoRoot, startApp, waitFor } from "../support/app.js";

const deck = path.join(repoRoot, "samples/introducing-tessavaron.html");

// The index of the slide the deck shows in the viewport, by the deck's own "active" class or,
// failing that, by the slide nearest the top of the window.
function shownSlide() {
  const slides = Array.from(document.querySelectorAll(".slide"));
  const active = slides.findIndex((slide) => slide.classList.contains("active"));
  if (active >= 0) return active;
  let best = -1;
  let distance = Infinity;
  slides.forEach((slide, index) => {
    const top = Math.abs(slide.getBoundingClientRect().top);
    if (top < distance) {
      distance = top;
      best = index;
    }
  });
  return best;
}

// How many pixels of the annotation canvas are painted (0 when there is none).
function paintedPixels() {
  const canvas = document.getElementById("annotation-canvas");
  if (!canvas || canvas.width === 0) return 0;
  const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
  let painted = 0;
  for (let i = 3; i < data.length; i += 4) if (data[i] !== 0) painted++;
  return painted;
}

describe("the audience window", () => {
  let app;
  let port;
  let main;
  before(async () => {
    app = await startApp();
    main = await app.driver.getWindowHandle();
    const started = await invoke(app.driver, "start_presentation", { filePath: deck, port: 0 }, 20000);
    assert.equal(started.ok, true, JSON.stringify(started));
    port = started.value.port;
  });
  after(async () => {
    await app?.stop();
  });

  async function audienceHandle() {
    const { driver } = app;
    const handles = await waitFor(async () => {
      const all = await driver.getAllWindowHandles();
      return all.length === 2 ? all : null;
    }, 10000, "the audience window");
    return handles.find((handle) => handle !== main);
  }

  // Switches into the deck frame of the audience window.
  async function enterDeckFrame(handle) {
    const { driver } = app;
    await driver.switchTo().window(handle);
    await waitFor(async () => (await driver.getCurrentUrl()).endsWith("/audience"), 10000, "the audience page");
    const frame = await waitFor(() => driver.findElement(By.id("s")), 10000, "the deck frame");
    await driver.switchTo().frame(frame);
    await waitFor(
      async () => (await driver.executeScript("return document.querySelectorAll('.slide').length")) > 2,
      10000,
      "the deck's slides",
    );
  }

  test("connects to /ws, follows navigate_slide and shows an annotation", async () => {
    const { driver } = app;
    const opened = await invoke(driver, "open_audience_window", { port }, 20000);
    assert.deepEqual(opened, { ok: true, value: null });
    const audience = await audienceHandle();
    await enterDeckFrame(audience);
    await driver.switchTo().window(main);

    // The viewer reports its slide count over the socket once it is connected.
    await waitFor(async () => {
      const state = await invoke(driver, "get_presentation_state");
      return state.ok && state.value.slide_count > 2;
    }, 15000, "the audience viewer's report over /ws");

    assert.deepEqual(await invoke(driver, "navigate_slide", { index: 2 }), { ok: true, value: null });
    await enterDeckFrame(audience);
    await waitFor(async () => (await driver.executeScript(shownSlide)) === 2, 10000, "slide 2 in the audience window");
    assert.equal(await driver.executeScript(paintedPixels), 0);

    await driver.switchTo().window(main);
    for (const msg of [
      { type: "draw", action: "start", color: "#ff0000", width: 0.01, opacity: 1, x: 0.1, y: 0.5 },
      { type: "draw", action: "move", x: 0.9, y: 0.5 },
      { type: "draw", action: "end" },
    ]) {
      assert.deepEqual(await invoke(driver, "broadcast_draw", { msg: JSON.stringify(msg) }), { ok: true, value: null });
    }
    await enterDeckFrame(audience);
    await waitFor(async () => (await driver.executeScript(paintedPixels)) > 100, 10000, "the stroke in the audience window");
    await driver.switchTo().window(main);
  });

  // The audience window's web process starts while the server runs and is given the program's
  // open descriptors: had it kept the server's listener, the port would stay taken and the
  // window's reload would land on a listener nobody answers.
  test("a deck started again on its port while it is open reaches it", async () => {
    const { driver } = app;
    await driver.switchTo().window(main);
    const other = path.join(fixtureDecks, "own-format.html");
    const restarted = await invoke(driver, "start_presentation", { filePath: other, port }, 20000);
    assert.equal(restarted.ok, true, JSON.stringify(restarted));
    assert.equal(restarted.value.port, port);
    const audience = await audienceHandle();
    await driver.switchTo().window(audience);
    const frame = await waitFor(() => driver.findElement(By.id("s")), 10000, "the deck frame");
    await driver.switchTo().frame(frame);
    await waitFor(
      async () => (await driver.executeScript("return document.title")) === "Own Format Fixture",
      20000,
      "the new deck in the audience window",
    );
    await driver.switchTo().window(main);
  });

  test("opening it again leaves one real audience window", async () => {
    const { driver } = app;
    await driver.switchTo().window(main);
    const again = await invoke(driver, "open_audience_window", { port }, 20000);
    assert.deepEqual(again, { ok: true, value: null });
    // Give a second window the moment it would need to appear, then count.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const handles = await driver.getAllWindowHandles();
    assert.equal(handles.length, 2, `windows: ${handles.length}`);
    const audience = handles.find((handle) => handle !== main);
    await enterDeckFrame(audience);
    await driver.switchTo().window(main);

    assert.equal((await invoke(driver, "close_audience_window", {}, 10000)).ok, true);
    await waitFor(async () => (await driver.getAllWindowHandles()).length === 1, 10000, "the audience window to close");
    await invoke(driver, "stop_presentation", {}, 10000);
  });
});

// The program started with this home folder: its process id, or null once it has ended (a process
// that has ended but is not yet reaped by the driver counts as ended).
function programProcess(home) {
  for (const pid of fs.readdirSync("/proc").filter((entry) => /^\d+$/.test(entry))) {
    try {
      if (fs.readFileSync(`/proc/${pid}/comm`, "latin1").trim() !== "tessavaron") continue;
      if (!fs.readFileSync(`/proc/${pid}/environ`, "latin1").split("\0").includes(`HOME=${home}`)) continue;
      const state = fs.readFileSync(`/proc/${pid}/stat`, "latin1").split(") ")[1]?.[0];
      if (state !== "Z") return Number(pid);
    } catch {
      // gone, or not ours to read
    }
  }
  return null;
}

function portAnswers(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: "127.0.0.1", port }, () => {
      socket.destroy();
      resolve(true);
    });
    socket.on("error", () => resolve(false));
  });
}

describe("closing the main window", () => {
  let app;
  after(async () => app?.stop());

  test("with the audience window open ends the program: both windows, the show and the server", async () => {
    app = await startApp();
    const { driver, home } = app;
    const deck = path.join(fixtureDecks, "own-format.html");
    const started = await invoke(driver, "start_presentation", { filePath: deck, port: 0 }, 20000);
    assert.equal(started.ok, true, JSON.stringify(started));
    const { port } = started.value;
    assert.deepEqual(await invoke(driver, "open_audience_window", { port }, 20000), { ok: true, value: null });
    await waitFor(async () => (await driver.getAllWindowHandles()).length === 2, 10000, "the audience window");
    await waitFor(async () => {
      const state = await invoke(driver, "get_presentation_state");
      return state.ok && state.value.slide_count === 6;
    }, 15000, "the audience viewer's report over /ws");
    const pid = programProcess(home);
    assert.ok(pid, "the program runs");
    assert.equal(await portAnswers(port), true, "the server listens");

    // What the window manager's close button sends: a close request to the main window alone.
    const closer = path.join(path.dirname(programPath()), "tessavaron_close_request");
    assert.equal(execFileSync(closer, ["Tessavaron", String(pid)], { encoding: "utf8" }).trim(), "1");
    await waitFor(() => programProcess(home) === null, 10000, "the program to end");
    // A process reads as gone a moment before the kernel has closed its sockets.
    await waitFor(async () => !(await portAnswers(port)), 5000, "the server to close");
  });
});
