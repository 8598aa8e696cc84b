// Speaker notes and narration in the real window: a note typed on the sample deck's first slide
// outlives a slide change and a restart; a take recorded from the engine's mock microphone shows
// its length, puts the badge on its thumbnail and is stored with its extension; continuing it
// stores one WAV of about the summed length.
import assert from "node:assert/strict";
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
  await driver.wait(until.elementLocated(By.css("[data-slot=speaker-notes] .tiptap")), 20000);
  return new URL(await driver.getCurrentUrl()).searchParams.get("file");
}

async function editorText(driver) {
  return driver.findElement(By.css("[data-slot=speaker-notes] .tiptap")).getText();
}

async function statusText(driver) {
  return driver.findElement(By.css("[data-slot=audio-status]")).getText();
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

  test("a recorded take shows its length and badge, and continuing it stores one WAV", async (t) => {
    if (!app) app = await startApp({ cwd: repoRoot, home });
    const { driver } = app;
    const deck = new URL(await driver.getCurrentUrl()).searchParams.get("file");
    await waitFor(async () => (await statusText(driver)) === "No recording", 10000, "no recording");
    await clickTitled(driver, "Record (R)");
    await waitFor(async () => (await statusText(driver)).startsWith("REC 00:01"), 10000, "recording");
    await waitFor(async () => (await statusText(driver)).startsWith("REC 00:02"), 5000, "two seconds");
    await clickTitled(driver, "Stop recording");
    await waitFor(async () => /^00:0[23]/.test(await statusText(driver)), 15000, "the take's length");
    await driver.wait(until.elementLocated(By.css('button[title="Continue recording (R)"]')), 5000);
    const badge = await driver.findElements(By.xpath("//*[@data-slide-index='0']//*[@data-icon-name='mic']"));
    assert.equal(badge.length, 1, "the first thumbnail carries the microphone badge");

    const first = await invoke(driver, "list_audio_slides", { filePath: deck });
    t.diagnostic(`first take: ${JSON.stringify(first.value)}`);
    assert.equal(first.ok, true);
    const entry = first.value["0"];
    assert.ok(["mp4", "webm", "ogg"].includes(entry.ext), entry.ext);
    assert.ok(entry.duration_ms >= 1900 && entry.duration_ms < 5000, `${entry.duration_ms} ms`);

    await clickTitled(driver, "Continue recording (R)");
    await waitFor(async () => (await statusText(driver)).startsWith("REC+"), 10000, "continuing");
    await waitFor(async () => {
      const text = await statusText(driver);
      return /^REC\+ 00:0[3-9]/.test(text);
    }, 8000, "another second");
    await clickTitled(driver, "Stop recording");
    const joined = await waitFor(async () => {
      const listed = await invoke(driver, "list_audio_slides", { filePath: deck });
      return listed.ok && listed.value["0"].ext === "wav" ? listed.value["0"] : null;
    }, 20000, "the joined take");
    t.diagnostic(`joined take: ${JSON.stringify(joined)}`);
    const added = joined.duration_ms - entry.duration_ms;
    assert.ok(added >= 700 && added < 4000, `the continued part adds ${added} ms`);
    await waitFor(async () => /^00:0[3-9]/.test(await statusText(driver)), 10000, "the joined length");
    // A picture of the presenter with its side column, for a look by eye.
    const shots = process.env.TESSAVARON_SCREENSHOTS || fs.mkdtempSync(path.join(os.tmpdir(), "tessavaron-narration-"));
    fs.mkdirSync(shots, { recursive: true });
    fs.writeFileSync(path.join(shots, "presenter-side-column.png"), await driver.takeScreenshot(), "base64");
    t.diagnostic(`screenshot in ${shots}`);
  });
});
