// The library in the real window while a download crawls: the window keeps answering and painting,
// the box says the download is under way, and every refusal of the box shows in Help.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { By, Key, until } from "selenium-webdriver";
import { invoke, openTab, saveScreenshot, skipOnboarding, startApp, waitFor } from "../support/app.js";
import { startTrickleServer } from "../support/trickle_server.js";

const BOX = 'input[placeholder="Paste a URL or file path to open..."]';
const openError = (driver) => driver.findElement(By.css("[data-slot=open-error]")).getText();

describe("the URL or path box", () => {
  let app;
  let trickle;
  before(async () => {
    app = await startApp();
    await skipOnboarding(app.driver);
    trickle = await startTrickleServer();
  });
  after(async () => {
    await trickle?.close();
    await app?.stop();
  });

  test("a download from a server sending 8 bytes a second leaves the window answering", async (t) => {
    const { driver } = app;
    t.after(async () => {
      if (t.passed === false) await saveScreenshot(driver, "download-trickle-failure");
    });
    await openTab(driver, "Slides");
    const box = await driver.wait(until.elementLocated(By.css(BOX)), 10000);
    await box.sendKeys(trickle.url(), Key.ENTER);
    await waitFor(() => trickle.requests() === 1, 10000, "the download's request");
    const loading = await driver.wait(until.elementLocated(By.xpath("//button[normalize-space(.)='Loading...']")), 5000);
    assert.equal(await loading.isEnabled(), false);

    // Another command, one that reads the data folder, answers meanwhile.
    const recent = await invoke(driver, "get_recent_files", {}, 5000);
    assert.deepEqual(recent, { ok: true, value: [] });
    await saveScreenshot(driver, "download-under-way");

    // The presenter goes on: another tab paints, and coming back the download is still shown.
    await openTab(driver, "Help");
    await driver.wait(until.elementLocated(By.xpath("//h2[normalize-space(.)='Getting Started']")), 5000);
    await openTab(driver, "Slides");
    await driver.wait(until.elementLocated(By.xpath("//button[normalize-space(.)='Loading...']")), 5000);
    assert.equal(trickle.requests(), 1);

    // The server drops the connection half-way: the box's refusal shows in Help.
    await trickle.close();
    await driver.wait(until.elementLocated(By.css("[data-slot=open-error]")), 15000);
    assert.match(await openError(driver), /^Failed to (fetch URL|read response): /);
    await openTab(driver, "Slides");
    assert.equal(await driver.findElement(By.css(BOX)).getAttribute("value"), trickle.url());
  });

  test("a local path that does not open shows its cause in Help and stays in the box", async (t) => {
    const { driver } = app;
    t.after(async () => {
      if (t.passed === false) await saveScreenshot(driver, "path-refusal-failure");
    });
    await openTab(driver, "Slides");
    const box = await driver.wait(until.elementLocated(By.css(BOX)), 10000);
    await box.clear();
    const typo = "/tmp/tessavaron-no-such-folder/tlak.html";
    await box.sendKeys(typo, Key.ENTER);
    await driver.wait(until.elementLocated(By.css("[data-slot=open-error]")), 10000);
    assert.equal(await openError(driver), `File not found: ${typo}`);
    await saveScreenshot(driver, "path-refusal");
    await openTab(driver, "Slides");
    assert.equal(await driver.findElement(By.css(BOX)).getAttribute("value"), typo);
  });
});
