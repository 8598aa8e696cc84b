// The desktop tests of pages that stop answering or whose web process ends: a viewer on "/ws",
// the program's web processes, keys typed on the display, pictures of the display.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { promisify } from "node:util";
import { By, Key, until } from "selenium-webdriver";
import { artifactsDir, openTab, skipOnboarding, startApp } from "./app.js";

export const run = promisify(execFile);
export const stageFrame = By.css("[data-slot=stage] iframe");

// Runs a script in the console's stage frame and answers its value.
export async function inStage(driver, script) {
  await driver.switchTo().frame(await driver.findElement(stageFrame));
  try {
    return await driver.executeScript(script);
  } finally {
    await driver.switchTo().defaultContent();
  }
}

// A viewer on "/ws" as a browser tab would be: it records each navigate it hears, and when.
export async function connectViewer(port) {
  const socket = net.connect({ host: "127.0.0.1", port });
  await new Promise((resolve, reject) => socket.once("connect", resolve).once("error", reject));
  socket.write(
    `GET /ws HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n` +
      `Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: ${crypto.randomBytes(16).toString("base64")}\r\n\r\n`,
  );
  const heard = [];
  let buffer = Buffer.alloc(0);
  let upgraded = false;
  socket.on("data", (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    if (!upgraded) {
      const end = buffer.indexOf("\r\n\r\n");
      if (end < 0) return;
      assert.match(buffer.subarray(0, end).toString("latin1"), /^HTTP\/1\.1 101/);
      buffer = buffer.subarray(end + 4);
      upgraded = true;
    }
    // The server's frames are unmasked; only whole text frames are read.
    for (;;) {
      if (buffer.length < 2) return;
      let length = buffer[1] & 0x7f;
      let offset = 2;
      if (length === 126) {
        if (buffer.length < 4) return;
        length = buffer.readUInt16BE(2);
        offset = 4;
      } else if (length === 127) {
        if (buffer.length < 10) return;
        length = Number(buffer.readBigUInt64BE(2));
        offset = 10;
      }
      if (buffer.length < offset + length) return;
      const opcode = buffer[0] & 0x0f;
      const payload = buffer.subarray(offset, offset + length).toString("utf8");
      buffer = buffer.subarray(offset + length);
      if (opcode !== 1) continue;
      const message = JSON.parse(payload);
      if (message.type === "navigate") heard.push({ slide: message.slide, at: Date.now() });
    }
  });
  return { heard, close: () => socket.destroy() };
}

// The running program (the driver's child) and its web processes.
function childrenOf(pid) {
  const children = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (parent === pid) children.push({ pid: Number(entry), name });
    } catch {
      // the process has gone
    }
  }
  return children;
}
export function programPid(app) {
  const program = childrenOf(app.driverPid).find((child) => child.name === "tessavaron");
  assert.ok(program, "the program runs under the driver");
  return program.pid;
}
export const webProcesses = (app) =>
  childrenOf(programPid(app))
    .filter((child) => child.name.startsWith("WebKitWebProc"))
    .map((child) => child.pid);

// Whether WebKit has heard from the web process it launched. The process's last argument is the
// socket on which it sends its own pid first thing, and closes at once; a process killed before
// that makes WebKit abort the whole program ("readPIDFromPeer: Unexpected short read"), as any
// auxiliary process that dies at its start would, so a test ends only processes past that point.
export function launched(pid) {
  try {
    const args = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").filter(Boolean);
    if (args.length < 4) return true;
    const socket = fs.readlinkSync(`/proc/${pid}/fd/${args[3]}`);
    // The number is high, far above the ones the process opens next: one in place of the socket
    // is not it.
    return !socket.startsWith("socket:");
  } catch (error) {
    return error.code === "ENOENT" && fs.existsSync(`/proc/${pid}`);
  }
}

async function mainWindow(app) {
  const { stdout } = await run("xdotool", ["search", "--pid", String(programPid(app)), "--onlyvisible", "--name", "^Tessavaron$"]);
  const window = stdout.trim().split("\n")[0];
  // Above the audience window, which covers the screen.
  await run("xdotool", ["windowraise", window]);
  await run("xdotool", ["windowfocus", "--sync", window]);
  return window;
}

// Types the keys (xdotool's names) one by one into the main window as it is, its focus where it
// is; answers the time each key was sent.
export async function pressKeys(app, ...keys) {
  await mainWindow(app);
  const times = [];
  for (const key of keys) {
    times.push(Date.now());
    await run("xdotool", ["key", "--clearmodifiers", key]);
  }
  return times;
}

// Gives the main window the keyboard and types the keys (xdotool's names) one by one; answers
// when the last key was sent.
export async function typeKeys(app, ...keys) {
  const window = await mainWindow(app);
  // A click on the top bar's file name hands the keyboard to the page, as the presenter's own
  // click would (a page loaded anew has not had it yet).
  await run("xdotool", ["mousemove", "--window", window, "150", "22", "click", "1"]);
  const times = await pressKeys(app, ...keys);
  return times.at(-1);
}

export async function screenshotOfDisplay(name) {
  fs.mkdirSync(artifactsDir, { recursive: true });
  const file = path.join(artifactsDir, `${name}.png`);
  await run("import", ["-window", "root", file]);
  return file;
}

export const lines = (app, pattern) => app.driverErrors().split("\n").filter((line) => pattern.test(line));

export async function openDeck(driver, deck) {
  await openTab(driver, "Slides");
  const box = await driver.wait(until.elementLocated(By.css("input[aria-label='URL or file path']")), 10000);
  await box.sendKeys(deck, Key.ENTER);
  await driver.wait(until.elementLocated(By.css("[role=toolbar]")), 20000);
  const frame = await driver.wait(until.elementLocated(stageFrame), 10000);
  return Number(new URL(await frame.getAttribute("src")).port);
}


// A program presenting `deck`, with a viewer on its server and the server's port.
export async function presenting(deck) {
  const app = await startApp();
  await skipOnboarding(app.driver);
  const port = await openDeck(app.driver, deck);
  const viewer = await connectViewer(port);
  return { app, viewer, port };
}

// Ends what `presenting` started. The driver may have lost its session with a page's process:
// the program, with its windows over the display, is ended here.
export async function stopPresenting({ app, viewer }) {
  viewer?.close();
  try {
    process.kill(programPid(app), "SIGTERM");
  } catch {
    // already gone
  }
  await app?.stop();
}
