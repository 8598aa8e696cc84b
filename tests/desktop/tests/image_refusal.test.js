// A picture for an image slot that the deck's folder cannot take (here its "assets" is a file, so
// no folder of that name can be made): the presenter is told why, and the slot stays as it was.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By, Key, until } from "selenium-webdriver";
import {
  SAMPLE_DECK,
  sampleWorkFolder,
  saveScreenshot,
  skipOnboarding,
  startApp,
} from "../support/app.js";
import { pastePicture } from "../support/paste.js";

const SAMPLE = SAMPLE_DECK;
// The sample's one image slot, on its ninth slide.
const SLOT = "intro-photo";
const SLOT_SLIDE = 8;

describe("an image slot whose picture cannot be stored", () => {
  let app;
  let work;
  before(async () => {
    work = sampleWorkFolder("tessavaron-image-refusal-");
    fs.writeFileSync(path.join(work, "samples", "assets"), "not a folder");
    app = await startApp({ cwd: work });
    await skipOnboarding(app.driver);
  });
  after(async () => {
    await app?.stop();
    if (work) fs.rmSync(work, { recursive: true, force: true });
  });

  test("shows the presenter the cause", async (t) => {
    const { driver } = app;
    t.after(async () => {
      if (t.passed === false) await saveScreenshot(driver, "image-refusal-failure");
    });
    await driver.wait(until.elementLocated(By.xpath("//button[contains(., 'Try a Sample')]")), 10000).click();
    await driver.wait(until.elementLocated(By.css("[role=toolbar]")), 20000);
    const position = await driver.findElement(By.css("[data-slot=slide-of]"));
    for (let slide = 1; slide <= SLOT_SLIDE; slide++) {
      await driver.findElement(By.css("[data-slot=file-name]")).click();
      await driver.actions().sendKeys(Key.ARROW_RIGHT).perform();
      await driver.wait(async () => (await position.getText()) === `Slide ${slide + 1} of 11`, 5000);
    }
    await driver.wait(until.elementLocated(By.css(`[title='Upload image "${SLOT}"']`)), 10000);

    const pasted = await pastePicture(driver, { size: 16 });
    assert.equal(pasted, true, "the view took the paste");
    const refusal = await driver.wait(until.elementLocated(By.css("[data-slot=image-error]")), 10000);
    // The icons' ligature names are text too; the message sits between them.
    assert.match(await refusal.getText(), /Image could not be stored: Failed to create assets dir: .+\(os error \d+\)/);
    assert.equal((await driver.findElements(By.css(`[title='Upload image "${SLOT}"']`))).length, 1);
    await saveScreenshot(driver, "image-refusal");
  });
});
