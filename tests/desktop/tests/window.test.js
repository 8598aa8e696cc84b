import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fixtureDecks, invoke, startApp } from "../support/app.js";
import { enterAudienceWindow } from "../support/deck_windows.js";

// A display of its own with one screen of the given size; resolves to {display, stop}.
function startDisplay(width, height) {
  return new Promise((resolve, reject) => {
    const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    let number = "";
    const timer = setTimeout(() => reject(new Error("Xvfb did not start")), 15000);
    server.once("error", reject);
    server.stdio[3].on("data", (chunk) => {
      number += chunk;
      if (!number.includes("\n")) return;
      clearTimeout(timer);
      resolve({ display: `:${number.trim()}`, stop: () => server.kill("SIGTERM") });
    });
  });
}

describe("the main window", () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(async () => app?.stop());

  test("shows the embedded front-end from the app scheme", async () => {
    const url = await app.driver.getCurrentUrl();
    assert.equal(url, "tessavaron://localhost/");
    assert.equal(await app.driver.getTitle(), "Tessavaron");
    const root = await app.driver.executeScript("return document.getElementById('root') !== null");
    assert.equal(root, true);
  });

  test("opens at 1200 x 800 and is never smaller than 900 x 600", async () => {
    const inner = await app.driver.executeScript("return [window.innerWidth, window.innerHeight]");
    assert.deepEqual(inner, [1200, 800]);
    try {
      await app.driver.manage().window().setRect({ width: 500, height: 400 });
    } catch {
      // the driver may not resize; the size checked below is what counts
    }
    await new Promise((r) => setTimeout(r, 500));
    const [width, height] = await app.driver.executeScript("return [window.innerWidth, window.innerHeight]");
    assert.ok(width >= 900 && height >= 600, `window shrank to ${width} x ${height}`);
  });

  test("without a GPU the program's own process loads no GL driver, its web process keeps one", async (t) => {
    const dri = fs.existsSync("/dev/dri") ? fs.readdirSync("/dev/dri") : [];
    if (dri.some((name) => name.startsWith("renderD"))) return t.skip("this machine has a GPU");
    // The program and its WebKit processes are the ones started with this test's home folder.
    const ours = fs
      .readdirSync("/proc")
      .filter((entry) => /^\d+$/.test(entry))
      .flatMap((pid) => {
        try {
          const environ = fs.readFileSync(`/proc/${pid}/environ`, "latin1").split("\0");
          if (!environ.includes(`HOME=${app.home}`)) return [];
          const comm = fs.readFileSync(`/proc/${pid}/comm`, "latin1").trim();
          return [{ comm, maps: fs.readFileSync(`/proc/${pid}/maps`, "latin1") }];
        } catch {
          return []; // gone, or not ours to read
        }
      });
    const glDriver = /swrast_dri|libEGL_mesa|libGLX_mesa|libLLVM/;
    const program = ours.find((p) => p.comm === "tessavaron");
    const web = ours.find((p) => p.comm.startsWith("WebKitWebProces"));
    assert.ok(program && web, `processes found: ${ours.map((p) => p.comm).join(", ")}`);
    assert.equal(glDriver.test(program.maps), false, "the program mapped a GL driver");
    // WebGL in a deck still has its driver.
    assert.equal(glDriver.test(web.maps), true, "the web process has no GL driver");
  });

  test("start-up creates no data folder", async () => {
    assert.equal(fs.existsSync(path.join(app.home, ".tessavaron")), false);
  });

  test("a command round-trips with its result and an unknown one with its error text", async () => {
    assert.deepEqual(await invoke(app.driver, "plugin:app|version"), { ok: true, value: "0.9.1" });
    assert.deepEqual(await invoke(app.driver, "plugin:app|identifier"), { ok: true, value: "com.tessavaron.desktop" });
    assert.deepEqual(await invoke(app.driver, "plugin:app|name"), { ok: true, value: "Tessavaron" });
    assert.deepEqual(await invoke(app.driver, "no_such_command"), {
      ok: false,
      value: "Command no_such_command not found",
    });
    const onboarding = await invoke(app.driver, "get_onboarding_complete");
    assert.equal(onboarding.ok, true);
    assert.equal(typeof onboarding.value, "boolean");
    const badArgs = await invoke(app.driver, "validate_presentation", { path: 5 });
    assert.equal(badArgs.ok, false);
    assert.match(badArgs.value, /`path`/);
  });

  test("built-in commands are checked against the window's grants", async () => {
    const refused = await invoke(app.driver, "plugin:window|close");
    assert.equal(refused.ok, false);
    assert.match(refused.value, /not allowed/);
    const outOfScope = await invoke(app.driver, "plugin:opener|open_url", { url: "file:///etc/passwd" });
    assert.equal(outOfScope.ok, false);
    assert.match(outOfScope.value, /Not allowed to open url/);
    const listener = await invoke(app.driver, "plugin:event|listen", { event: "drag-drop://drop", handler: 1 });
    assert.equal(listener.ok, true);
    assert.equal(typeof listener.value, "number");
    const unlisten = await invoke(app.driver, "plugin:event|unlisten", {
      event: "drag-drop://drop",
      eventId: listener.value,
    });
    assert.deepEqual(unlisten, { ok: true, value: null });
  });

  test("events emitted by the page reach its listeners", async () => {
    const payload = await app.driver.executeAsyncScript(function (done) {
      const id = 424242;
      document.addEventListener("tessavaron:event", (event) => {
        const message = JSON.parse(event.detail);
        if (message.event === "test://ping") done(message.payload);
      });
      document.addEventListener("tessavaron:reply", (event) => {
        const reply = JSON.parse(event.detail);
        if (reply.id === id) {
          document.dispatchEvent(
            new CustomEvent("tessavaron:invoke", {
              detail: JSON.stringify({ id: id + 1, cmd: "plugin:event|emit", args: { event: "test://ping", payload: { n: 7 } } }),
            }),
          );
        }
      });
      document.dispatchEvent(
        new CustomEvent("tessavaron:invoke", {
          detail: JSON.stringify({ id, cmd: "plugin:event|listen", args: { event: "test://ping" } }),
        }),
      );
      setTimeout(() => done("no event"), 5000);
    });
    assert.deepEqual(payload, { n: 7 });
  });

  test("a link for a new window goes to the opener and the view stays where it was", async () => {
    const { driver } = app;
    await driver.executeScript(`
      const link = document.createElement('a');
      link.id = 'outward';
      link.href = 'https://tessavaron.invalid/guide';
      link.target = '_blank';
      link.textContent = 'Guide';
      link.style = 'position:fixed;left:10px;top:10px;z-index:99999;padding:8px;background:#fff';
      document.body.appendChild(link);
      window.__clickSeen = null;
      window.addEventListener('click', (event) => { window.__clickSeen = event.defaultPrevented; });`);
    await driver.findElement({ id: "outward" }).click();
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal(await driver.getCurrentUrl(), "tessavaron://localhost/");
    assert.equal((await driver.getAllWindowHandles()).length, 1);
    // The relay took the click: it was cancelled in the web view.
    assert.equal(await driver.executeScript("return window.__clickSeen"), true);
    await driver.executeScript("document.getElementById('outward').remove()");
  });

  test("the page's own script world has no message handler", async () => {
    const exposed = await app.driver.executeScript(
      "return !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc)",
    );
    assert.equal(exposed, false);
  });
});

describe("the main window on a small screen", () => {
  // No window manager shrinks the window here, as on some desktops: the window must fit itself.
  for (const [screen, expected] of [
    [[1366, 768], [1200, 768]],
    [[1024, 700], [1024, 700]],
    [[800, 500], [900, 600]],
  ]) {
    test(`opens at ${expected.join(" x ")} on a ${screen.join(" x ")} screen`, async (t) => {
      const display = await startDisplay(...screen);
      t.after(() => display.stop());
      const app = await startApp({ env: { DISPLAY: display.display } });
      t.after(() => app.stop());
      const inner = await app.driver.executeScript("return [window.innerWidth, window.innerHeight]");
      assert.deepEqual(inner, expected);
    });
  }
});

describe("the audience window's size", () => {
  // 1920 x 1080 where the screen has room, else the screen's work area, as for the main window.
  for (const [screen, expected] of [
    [[2400, 1400], [1920, 1080]],
    [[1600, 1000], [1600, 1000]],
  ]) {
    test(`opens at ${expected.join(" x ")} on a ${screen.join(" x ")} screen`, async (t) => {
      const display = await startDisplay(...screen);
      t.after(() => display.stop());
      const app = await startApp({ env: { DISPLAY: display.display } });
      t.after(() => app.stop());
      const { driver } = app;
      const deck = path.join(fixtureDecks, "own-format.html");
      const started = await invoke(driver, "start_presentation", { filePath: deck, port: 0 }, 20000);
      assert.equal(started.ok, true, JSON.stringify(started));
      const opened = await invoke(driver, "open_audience_window", { port: started.value.port }, 20000);
      assert.deepEqual(opened, { ok: true, value: null });
      await enterAudienceWindow(driver);
      const inner = await driver.executeScript("return [window.innerWidth, window.innerHeight]");
      assert.deepEqual(inner, expected);
    });
  }
});
