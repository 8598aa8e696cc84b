// Speaker notes and narration in the real window: a note typed on the sample deck's first slide
// outlives a slide change and a restart; a take recorded from the engine's mock microphone shows
// its length, puts the badge on its thumbnail and is stored as a WAV that decodes to its stored
// length, take after take; continuing it stores one WAV of the summed length, which plays and
// seeks.
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By, until } from "selenium-webdriver";
import { invoke, repoRoot, startApp, tempHome, waitFor } from "../support/app.js";

const NOTE = "Remember the live demo";

// Opens the sample deck in the presenter view from the library.
async function presentSample(driver) {
  const sample = await driver.wait(
    until.elementLocated(By.xpath("//button[contains(normalize-space(.), 'Try a Sample')]")),
    20000,
  );
  await sample.click();
  await driver.wait(async () => (await driver.getCurrentUrl()).includes("/present"), 20000);
  await driver.wait(until.elementLocated(By.css("[data-slot=speaker-notes] .tiptap[contenteditable=true]")), 20000);
  return new URL(await driver.getCurrentUrl()).searchParams.get("file");
}

async function editorText(driver) {
  return driver.findElement(By.css("[data-slot=speaker-notes] .tiptap")).getText();
}

async function statusText(driver) {
  return driver.findElement(By.css("[data-slot=audio-status]")).getText();
}

// The deck's audio folder is named by the SHA-256 of its path as the front-end passes it.
function deckKey(deck) {
  return crypto.createHash("sha256").update(deck).digest("hex");
}

// The layout of a stored WAV, read from our own 44-byte header.
function wavOf(bytes) {
  assert.equal(bytes.toString("latin1", 0, 4), "RIFF");
  assert.equal(bytes.toString("latin1", 8, 12), "WAVE");
  const channels = bytes.readUInt16LE(22);
  const rate = bytes.readUInt32LE(24);
  const dataBytes = bytes.readUInt32LE(40);
  assert.equal(bytes.length, 44 + dataBytes, "the header's data size is the file's");
  return { channels, rate, frames: dataBytes / (channels * 2) };
}

// Loads slide 0's take through the bridge and decodes it in the page, as playback would.
async function decodedTake(driver, deck) {
  return driver.executeAsyncScript(
    function (deck, done) {
      const id = Math.floor(Math.random() * 1e9);
      const onReply = async (event) => {
        const reply = JSON.parse(event.detail);
        if (reply.id !== id) return;
        document.removeEventListener("tessavaron:reply", onReply);
        try {
          const binary = atob(reply.value.data);
          const bytes = new Uint8Array(binary.length);
          for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
          const context = new AudioContext();
          const buffer = await context.decodeAudioData(bytes.buffer);
          await context.close();
          done({ ms: Math.round(buffer.duration * 1000) });
        } catch (error) {
          done({ error: `${error.name}: ${error.message}` });
        }
      };
      document.addEventListener("tessavaron:reply", onReply);
      document.dispatchEvent(
        new CustomEvent("tessavaron:invoke", {
          detail: JSON.stringify({ id, cmd: "load_audio", args: { filePath: deck, slideIndex: 0 } }),
        }),
      );
    },
    deck,
  );
}

async function clickTitled(driver, title) {
  await driver.wait(until.elementLocated(By.css(`button[title="${title}"]`)), 10000);
  await driver.findElement(By.css(`button[title="${title}"]`)).click();
}

describe("notes and narration in the presenter view", () => {
  let home;
  let app;
  before(() => {
    home = tempHome();
    fs.mkdirSync(path.join(home, ".tessavaron"), { recursive: true });
    fs.writeFileSync(path.join(home, ".tessavaron", "onboarding.done"), "");
  });
  after(async () => {
    await app?.stop();
    fs.rmSync(home, { recursive: true, force: true });
  });

  test("a typed note outlives a slide change and a restart", async () => {
    app = await startApp({ cwd: repoRoot, home });
    const { driver } = app;
    await presentSample(driver);
    const surface = await driver.findElement(By.css("[data-slot=speaker-notes] .tiptap"));
    await surface.click();
    await driver.executeScript("arguments[0].editor.commands.clearContent(true)", surface);
    // Letters that are presenter hotkeys and a space: none of them may act while typing.
    await surface.sendKeys(NOTE);
    assert.equal(await editorText(driver), NOTE);
    await new Promise((resolve) => setTimeout(resolve, 600));
    assert.equal(await statusText(driver), "No recording", "typing an r started no recording");
    await clickTitled(driver, "Next slide");
    await waitFor(async () => (await editorText(driver)) !== NOTE, 5000, "the next slide's note");
    await clickTitled(driver, "Previous slide");
    await waitFor(async () => (await editorText(driver)) === NOTE, 5000, "the note back");

    await app.stop();
    app = await startApp({ cwd: repoRoot, home });
    await presentSample(app.driver);
    await waitFor(async () => (await editorText(app.driver)) === NOTE, 10000, "the note after a restart");
  });

  test("takes recorded in a row each decode to their stored length, and continuing one stores one WAV of the summed length", async (t) => {
    if (!app) app = await startApp({ cwd: repoRoot, home });
    const { driver } = app;
    const deck = new URL(await driver.getCurrentUrl()).searchParams.get("file");
    const takeFile = path.join(home, ".tessavaron", "audio", deckKey(deck), "0.wav");
    await waitFor(async () => (await statusText(driver)) === "No recording", 10000, "no recording");
    // Counts the audio worklet nodes the card makes, to show that the worklet loads here.
    await driver.executeScript(`
      const Original = window.AudioWorkletNode;
      window.workletNodesMade = 0;
      window.AudioWorkletNode = class extends Original {
        constructor(...args) { super(...args); window.workletNodesMade += 1; }
      };`);

    // A fresh take, then two more over it with "Re-record": each one is stored whole.
    let entry = null;
    for (const [round, button] of ["Record (R)", "Re-record", "Re-record"].entries()) {
      await clickTitled(driver, button);
      await waitFor(async () => (await statusText(driver)).startsWith("REC 00:01"), 10000, `take ${round} recording`);
      await clickTitled(driver, "Stop recording");
      // The card is idle again once the take is stored (or has failed).
      await driver.wait(until.elementLocated(By.css('button[title="Continue recording (R)"]')), 15000);
      assert.deepEqual(await driver.findElements(By.css("[data-slot=audio-error]")), [], "no error shown");
      const listed = await invoke(driver, "list_audio_slides", { filePath: deck });
      entry = listed.value["0"];
      t.diagnostic(`take ${round}: ${JSON.stringify(entry)}`);
      assert.equal(entry.ext, "wav");
      assert.ok(entry.duration_ms >= 900 && entry.duration_ms < 4000, `${entry.duration_ms} ms`);
      const file = wavOf(fs.readFileSync(takeFile));
      assert.equal(file.channels, 1);
      assert.equal(Math.round((file.frames / file.rate) * 1000), entry.duration_ms, "stored length = sample count");
      const decoded = await decodedTake(driver, deck);
      assert.equal(decoded.error, undefined, decoded.error);
      assert.ok(Math.abs(decoded.ms - entry.duration_ms) <= 25, `decodes to ${decoded.ms} ms of ${entry.duration_ms}`);
    }
    const badge = await driver.findElements(By.xpath("//*[@data-slide-index='0']//*[@data-icon-name='mic']"));
    assert.equal(badge.length, 1, "the first thumbnail carries the microphone badge");
    assert.equal(await driver.executeScript("return window.workletNodesMade"), 3, "each take through the worklet");

    const earlierFile = fs.readFileSync(takeFile);
    const earlier = wavOf(earlierFile);
    await clickTitled(driver, "Continue recording (R)");
    await waitFor(async () => (await statusText(driver)).startsWith("REC+"), 10000, "continuing");
    await waitFor(async () => /^REC\+ 00:0[3-9]/.test(await statusText(driver)), 8000, "another second");
    await clickTitled(driver, "Stop recording");
    const joined = await waitFor(async () => {
      const listed = await invoke(driver, "list_audio_slides", { filePath: deck });
      return listed.ok && listed.value["0"].duration_ms > entry.duration_ms ? listed.value["0"] : null;
    }, 20000, "the joined take");
    t.diagnostic(`joined take: ${JSON.stringify(joined)}`);
    assert.equal(joined.ext, "wav");
    const joinedFile = fs.readFileSync(takeFile);
    const file = wavOf(joinedFile);
    assert.equal(file.rate, earlier.rate);
    assert.ok(file.frames > earlier.frames + earlier.rate * 0.7, "the continued part adds its samples");
    assert.equal(Math.round((file.frames / file.rate) * 1000), joined.duration_ms);
    assert.ok(
      joinedFile.subarray(44, 44 + earlier.frames * 2).equals(earlierFile.subarray(44, 44 + earlier.frames * 2)),
      "the earlier take's samples come first, unchanged",
    );
    const decoded = await decodedTake(driver, deck);
    assert.ok(Math.abs(decoded.ms - joined.duration_ms) <= 25, `decodes to ${decoded.ms} ms of ${joined.duration_ms}`);
    await waitFor(async () => /^00:0[3-9]/.test(await statusText(driver)), 10000, "the joined length");

    // Playback, and a click at three quarters of the bar moves there. Once in over a dozen runs
    // the first play of the joined take never started within 10 s, with nothing on the error
    // stream: the page's errors are kept and written out, and the play is asked for once more.
    await driver.executeScript(`
      window.playErrors = [];
      const original = console.error;
      console.error = (...args) => {
        window.playErrors.push(args.map(String).join(" "));
        original.apply(console, args);
      };`);
    const playing = () => driver.findElements(By.css('button[title="Pause"]')).then((found) => found.length > 0);
    await clickTitled(driver, "Play");
    if (!(await waitFor(playing, 10000, "playback").catch(() => false))) {
      t.diagnostic(`no playback 10 s after Play; the page's errors: ${JSON.stringify(await driver.executeScript("return window.playErrors"))}`);
      await clickTitled(driver, "Play");
      await waitFor(playing, 10000, "playback after a second Play");
    }
    const bar = await driver.findElement(By.css("[data-slot=audio-progress]"));
    const { width } = await bar.getRect();
    await driver.actions().move({ origin: bar, x: Math.round(width / 4) }).click().perform();
    const seconds = joined.duration_ms / 1000;
    const position = await waitFor(async () => {
      const now = await driver.executeScript(
        "return Number(document.querySelector('[data-slot=audio-progress]').getAttribute('aria-valuenow'))",
      );
      const fill = await driver.executeScript(
        "return parseFloat(document.querySelector('[data-slot=audio-progress-fill]').style.width)",
      );
      return fill >= 60 ? { now, fill } : null;
    }, 5000, "the position after the click");
    t.diagnostic(`after the click: ${JSON.stringify(position)} of ${seconds} s`);
    // A picture of the presenter with its side column while the take plays, for a look by eye.
    const shots = process.env.TESSAVARON_SCREENSHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "tessavaron-narration-"));
    fs.mkdirSync(shots, { recursive: true });
    fs.writeFileSync(path.join(shots, "presenter-side-column.png"), await driver.takeScreenshot(), "base64");
    t.diagnostic(`screenshot in ${shots}`);
    await clickTitled(driver, "Stop playback");
  });
});

// In the page, before the presenter view is shown: a log of the audio contexts made, the worklet
// code loaded, the microphone asked for and the capture nodes made, in order; and the console's
// errors.
function installAudioLog() {
  window.audioLog = [];
  window.consoleErrors = [];
  const log = (entry) => window.audioLog.push(entry);
  const OriginalContext = window.AudioContext;
  window.AudioContext = class extends OriginalContext {
    constructor(...args) {
      super(...args);
      log("context");
    }
  };
  const addModule = AudioWorklet.prototype.addModule;
  AudioWorklet.prototype.addModule = function (...args) {
    log("add-module");
    return addModule.apply(this, args).then((value) => {
      log("module-loaded");
      return value;
    });
  };
  const devices = navigator.mediaDevices;
  const ask = devices.getUserMedia.bind(devices);
  devices.getUserMedia = (constraints) => {
    log("microphone");
    return ask(constraints);
  };
  const OriginalNode = window.AudioWorkletNode;
  window.AudioWorkletNode = class extends OriginalNode {
    constructor(...args) {
      super(...args);
      log("node");
    }
  };
  const error = console.error.bind(console);
  console.error = (...args) => {
    window.consoleErrors.push(args.map((arg) => (arg instanceof Error ? `${arg.name}: ${arg.message}` : String(arg))).join(" "));
    error(...args);
  };
}

// In the page: every audio context runs at 96 kHz, as on a device whose default rate is that, and
// the capture's worklet node hears `seconds` of a tone at once, in the real processor's blocks.
function installFastTakeAt96k(seconds) {
  const OriginalContext = window.AudioContext;
  window.AudioContext = class extends OriginalContext {
    constructor(options) {
      super({ ...(options || {}), sampleRate: 96000 });
    }
  };
  const OriginalNode = window.AudioWorkletNode;
  window.AudioWorkletNode = class extends OriginalNode {
    constructor(context, name, options) {
      super(context, name, options);
      const port = { onmessage: null };
      port.postMessage = (message) => {
        if (message === "flush") setTimeout(() => port.onmessage?.({ data: { samples: new Int16Array(0), last: true } }), 0);
      };
      Object.defineProperty(this, "port", { value: port });
      const template = Int16Array.from({ length: 8192 }, (_, i) => Math.round(Math.sin(i * 0.06) * 8000));
      let left = Math.round(seconds * context.sampleRate);
      const feed = () => {
        for (let n = 0; n < 400 && left > 0; n += 1) {
          const block = template.slice(0, Math.min(template.length, left));
          left -= block.length;
          port.onmessage?.({ data: { samples: block, last: false } });
        }
        if (left > 0) setTimeout(feed, 0);
      };
      setTimeout(feed, 0);
    }
  };
}

describe("takes in the real window: ready before the press, kept over an unreadable take, stored at any device rate", () => {
  const deck = path.join(repoRoot, "samples", "introducing-tessavaron.html");
  let home;
  let app;
  let takeFolder;
  before(async () => {
    home = tempHome();
    fs.mkdirSync(path.join(home, ".tessavaron"), { recursive: true });
    fs.writeFileSync(path.join(home, ".tessavaron", "onboarding.done"), "");
    app = await startApp({ cwd: repoRoot, home });
    takeFolder = path.join(home, ".tessavaron", "audio", deckKey(deck));
  });
  after(async () => {
    await app?.stop();
    fs.rmSync(home, { recursive: true, force: true });
  });

  // The library (by the console's own Back: the window loads no page the program did not ask
  // for), `script` run in it, then the sample deck in the presenter view.
  async function presentSampleAfter(driver, script, ...args) {
    const back = await driver.findElements(By.xpath("//header//button[contains(normalize-space(.), 'Back')]"));
    if (back.length > 0) {
      await back[0].click();
    }
    await driver.wait(until.elementLocated(By.xpath("//button[contains(normalize-space(.), 'Try a Sample')]")), 20000);
    await driver.executeScript(`(${script})(...arguments)`, ...args);
    const shown = await presentSample(driver);
    assert.equal(shown, deck, "the sample deck is the one these tests store takes for");
  }

  // The card idle again after a take, with the take stored and no error shown.
  async function idleWithoutError(driver, timeoutMs = 20000) {
    await driver.wait(
      until.elementLocated(By.css('button[title="Record (R)"], button[title="Continue recording (R)"]')),
      timeoutMs,
    );
    const errors = await driver.findElements(By.css("[data-slot=audio-error]"));
    assert.equal(errors.length ? await errors[0].getText() : "", "", "no error shown");
    assert.equal((await driver.findElements(By.css('button[title="Continue recording (R)"]'))).length, 1, "the slide has a take");
  }

  test("the audio context and the worklet's code are made when the card shows; a press only opens the microphone", async () => {
    const { driver } = app;
    await invoke(driver, "delete_audio", { filePath: deck, slideIndex: 0 });
    await presentSampleAfter(driver, installAudioLog);
    await waitFor(
      async () => (await driver.executeScript("return window.audioLog")).includes("module-loaded"),
      15000,
      "the worklet's code loaded before any press",
    );
    const beforePress = await driver.executeScript("return window.audioLog");
    assert.deepEqual(beforePress, ["context", "add-module", "module-loaded"], "nothing but the context and its code");

    for (const title of ["Record (R)", "Re-record"]) {
      const at = (await driver.executeScript("return window.audioLog")).length;
      await clickTitled(driver, title);
      await waitFor(async () => (await statusText(driver)).startsWith("REC 00:01"), 10000, `recording from "${title}"`);
      await clickTitled(driver, "Stop recording");
      await idleWithoutError(driver);
      const pressed = (await driver.executeScript("return window.audioLog")).slice(at);
      assert.deepEqual(pressed, ["microphone", "node"], `after "${title}": the microphone and a capture node, in the prepared context`);
    }
    const entry = (await invoke(driver, "list_audio_slides", { filePath: deck })).value["0"];
    assert.ok(entry.duration_ms >= 900 && entry.duration_ms < 4000, `${entry.duration_ms} ms`);
    const decoded = await decodedTake(driver, deck);
    assert.ok(Math.abs(decoded.ms - entry.duration_ms) <= 25, `decodes to ${decoded.ms} ms of ${entry.duration_ms}`);
  });

  test("continuing a take this engine cannot decode saves the new part alone, and the next continue joins onto it", async (t) => {
    const { driver } = app;
    // An older recorder take: an mp4 box header and nothing a decoder can read.
    const unreadable = Buffer.concat([Buffer.from([0, 0, 0, 24]), Buffer.from("ftypisom"), Buffer.alloc(4000, 0x5a)]);
    const stored = await invoke(driver, "save_audio", {
      filePath: deck,
      slideIndex: 0,
      audioBase64: unreadable.toString("base64"),
      durationMs: 4000,
      ext: "mp4",
    });
    assert.equal(stored.ok, true, JSON.stringify(stored));
    await presentSampleAfter(driver, installAudioLog);
    await waitFor(async () => /^00:04/.test(await statusText(driver)), 10000, "the stored take's length");

    await clickTitled(driver, "Continue recording (R)");
    await waitFor(async () => /^REC\+ 00:0[5-9]/.test(await statusText(driver)), 10000, "a second continued");
    await clickTitled(driver, "Stop recording");
    // The web view's decoder now and then gives no answer for such bytes; the join gives up on
    // it after 10 s.
    await idleWithoutError(driver, 40000);
    const entry = (await invoke(driver, "list_audio_slides", { filePath: deck })).value["0"];
    t.diagnostic(`the new part alone: ${JSON.stringify(entry)}`);
    assert.equal(entry.ext, "wav");
    assert.ok(entry.duration_ms >= 900 && entry.duration_ms < 4000, `the new part's own length: ${entry.duration_ms} ms`);
    assert.equal(fs.existsSync(path.join(takeFolder, "0.mp4")), false, "the unreadable take is replaced");
    const file = wavOf(fs.readFileSync(path.join(takeFolder, "0.wav")));
    assert.equal(Math.round((file.frames / file.rate) * 1000), entry.duration_ms);
    const errors = await driver.executeScript("return window.consoleErrors");
    assert.ok(
      errors.some((line) => line.startsWith("Failed to merge audio, saving new recording only: ")),
      JSON.stringify(errors),
    );

    await clickTitled(driver, "Continue recording (R)");
    await waitFor(async () => /^REC\+ 00:0[2-9]/.test(await statusText(driver)), 10000, "continuing the new part");
    await waitFor(async () => /^REC\+ 00:0[3-9]/.test(await statusText(driver)), 10000, "another second");
    await clickTitled(driver, "Stop recording");
    await idleWithoutError(driver);
    const joined = (await invoke(driver, "list_audio_slides", { filePath: deck })).value["0"];
    assert.ok(joined.duration_ms > entry.duration_ms + 700, `${joined.duration_ms} ms after ${entry.duration_ms}`);
    const decoded = await decodedTake(driver, deck);
    assert.ok(Math.abs(decoded.ms - joined.duration_ms) <= 25, `decodes to ${decoded.ms} ms of ${joined.duration_ms}`);
  });

  test("the longest fresh take from a 96 kHz device is stored, within the store's limit", async (t) => {
    const { driver } = app;
    await invoke(driver, "delete_audio", { filePath: deck, slideIndex: 0 });
    await presentSampleAfter(driver, installFastTakeAt96k, 600);
    await clickTitled(driver, "Record (R)");
    await waitFor(async () => (await statusText(driver)) !== "No recording", 10000, "the take under way");
    // The take stops itself at ten minutes, then is written and stored.
    await idleWithoutError(driver, 120000);
    const entry = (await invoke(driver, "list_audio_slides", { filePath: deck })).value["0"];
    t.diagnostic(JSON.stringify(entry));
    assert.equal(entry.ext, "wav");
    assert.equal(entry.duration_ms, 600000);
    const bytes = fs.readFileSync(path.join(takeFolder, "0.wav"));
    const file = wavOf(bytes);
    assert.ok(bytes.length <= 100 * 1024 * 1024, `${bytes.length} bytes`);
    assert.equal(file.channels, 1);
    assert.ok(file.rate <= 48000, `stored at ${file.rate} Hz`);
    assert.equal(Math.round((file.frames / file.rate) * 1000), 600000);
  });
});
