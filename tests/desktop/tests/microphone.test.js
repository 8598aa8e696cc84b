// The microphone in the real web view: the front-end records from the engine's mock capture
// device (the program is started with "--automation"), while a deck framed in the main window and
// the audience window are refused.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { invoke, repoRoot, startApp } from "../support/app.js";
import { enterAudienceWindow, enterFramedDeck, serveDeckPage } from "../support/deck_windows.js";

// Asks for the microphone in the page under test; resolves what came of it.
function askForMicrophone(done) {
  if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
    done({ outcome: "no-interface", recorder: typeof MediaRecorder });
    return;
  }
  const timer = setTimeout(() => done({ outcome: "no-answer" }), 8000);
  navigator.mediaDevices.getUserMedia({ audio: true }).then(
    (stream) => {
      clearTimeout(timer);
      stream.getTracks().forEach((track) => track.stop());
      done({ outcome: "granted" });
    },
    (error) => {
      clearTimeout(timer);
      done({ outcome: "refused", name: error.name });
    },
  );
}

// Records about a second from the microphone in the page the way the recorder card does: the
// stream into Web Audio, samples taken by an audio worklet loaded from a Blob URL, written as a
// 16-bit WAV; then decodes that file.
function recordASecond(done) {
  (async () => {
    const source = `
      class Tap extends AudioWorkletProcessor {
        process(inputs) {
          const channel = inputs[0] && inputs[0][0];
          if (channel) this.port.postMessage(channel.slice());
          return true;
        }
      }
      registerProcessor("tap", Tap);`;
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    const context = new AudioContext();
    const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
    await context.audioWorklet.addModule(url);
    URL.revokeObjectURL(url);
    const node = new AudioWorkletNode(context, "tap", { channelCount: 1, channelCountMode: "explicit" });
    const blocks = [];
    // A second of samples, however long a busy machine takes to deliver it.
    const aSecond = new Promise((resolve, reject) => {
      let taken = 0;
      const limit = setTimeout(() => reject(new Error(`${taken} samples within 20 s`)), 20000);
      node.port.onmessage = (event) => {
        blocks.push(event.data);
        taken += event.data.length;
        if (taken >= context.sampleRate) {
          clearTimeout(limit);
          resolve();
        }
      };
    });
    context.createMediaStreamSource(stream).connect(node);
    node.connect(context.destination);
    await aSecond;
    node.disconnect();
    stream.getTracks().forEach((track) => track.stop());
    const frames = blocks.reduce((sum, block) => sum + block.length, 0);
    const peak = blocks.reduce((max, block) => block.reduce((m, v) => Math.max(m, Math.abs(v)), max), 0);
    const wav = new DataView(new ArrayBuffer(44 + frames * 2));
    const ascii = (at, text) => [...text].forEach((c, i) => wav.setUint8(at + i, c.charCodeAt(0)));
    ascii(0, "RIFF");
    wav.setUint32(4, 36 + frames * 2, true);
    ascii(8, "WAVE");
    ascii(12, "fmt ");
    wav.setUint32(16, 16, true);
    wav.setUint16(20, 1, true);
    wav.setUint16(22, 1, true);
    wav.setUint32(24, context.sampleRate, true);
    wav.setUint32(28, context.sampleRate * 2, true);
    wav.setUint16(32, 2, true);
    wav.setUint16(34, 16, true);
    ascii(36, "data");
    wav.setUint32(40, frames * 2, true);
    let at = 44;
    for (const block of blocks) {
      for (const value of block) {
        wav.setInt16(at, Math.max(-32768, Math.min(32767, Math.trunc(value * 32767))), true);
        at += 2;
      }
    }
    const decoded = await context.decodeAudioData(wav.buffer);
    await context.close();
    return { rate: context.sampleRate, frames, peak, seconds: decoded.duration };
  })().then(done, (error) => done({ error: `${error.name}: ${error.message}` }));
}

describe("microphone", () => {
  let app;
  let deckPage;
  before(async () => {
    app = await startApp();
    deckPage = await serveDeckPage("A deck that listens");
  });
  after(async () => {
    await app?.stop();
    deckPage?.server.close();
  });

  test("the front-end records from the mock device", async (t) => {
    const result = await app.driver.executeAsyncScript(recordASecond);
    t.diagnostic(JSON.stringify(result));
    assert.equal(result.error, undefined, result.error);
    assert.ok(result.frames > result.rate * 0.5, `${result.frames} samples at ${result.rate} Hz`);
    assert.ok(result.peak > 0, "the mock device is heard, not silence");
    assert.ok(result.seconds > 0.5 && result.seconds < 3, `decoded ${result.seconds} s`);
  });

  test("a deck framed in the main window is refused the microphone", async () => {
    const { driver } = app;
    await enterFramedDeck(driver, "listening-deck", `http://127.0.0.1:${deckPage.port}/deck.html`);
    const asked = await driver.executeAsyncScript(askForMicrophone);
    await driver.switchTo().defaultContent();
    await driver.executeScript("document.getElementById('listening-deck').remove()");
    assert.notEqual(asked.outcome, "granted", JSON.stringify(asked));
    assert.notEqual(asked.outcome, "no-answer", JSON.stringify(asked));
  });

  test("the audience window has no microphone", async () => {
    const { driver } = app;
    const deck = path.join(repoRoot, "samples", "introducing-tessavaron.html");
    const started = await invoke(driver, "start_presentation", { filePath: deck, port: 0 }, 20000);
    assert.equal(started.ok, true, JSON.stringify(started));
    const opened = await invoke(driver, "open_audience_window", { port: started.value.port }, 20000);
    assert.equal(opened.ok, true, JSON.stringify(opened));
    const main = await enterAudienceWindow(driver);
    const asked = await driver.executeAsyncScript(askForMicrophone);
    await driver.switchTo().window(main);
    await invoke(driver, "close_audience_window", {}, 10000);
    await invoke(driver, "stop_presentation", {}, 10000);
    assert.ok(["no-interface", "refused"].includes(asked.outcome), JSON.stringify(asked));
  });
});
