import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By, Key, until } from "selenium-webdriver";
import { openTab, repoRoot, saveScreenshot, skipOnboarding, startApp } from "../support/app.js";

const PLACEHOLDER = "Enter folder path, e.g. ~/presentations";

// Watched folders managed from the Settings tab of the real window, stored by the real commands.
describe("the Settings tab's watched folders", () => {
  let app;
  let decks;
  before(async () => {
    decks = fs.mkdtempSync(path.join(os.tmpdir(), "tessavaron-watched-"));
    fs.copyFileSync(
      path.join(repoRoot, "samples/introducing-tessavaron.html"),
      path.join(decks, "quarterly-review.html"),
    );
    app = await startApp({ cwd: decks });
    await skipOnboarding(app.driver);
  });
  after(async () => {
    await app?.stop();
    fs.rmSync(decks, { recursive: true, force: true });
  });

  const folderCard = (driver) => driver.findElement(By.css('section[aria-label="Monitor Folders"]'));
  // Each row's display form and the stored text it keeps for removal.
  const listedFolders = (driver) =>
    driver.executeScript(() =>
      Array.from(document.querySelectorAll('[data-slot="watched-folders"] li span[title]'), (span) => [
        span.textContent,
        span.title,
      ]),
    );
  const isListed = async (driver, folder) =>
    (await listedFolders(driver)).some(([shown, stored]) => shown === folder && stored === folder);
  const input = (driver) => driver.findElement(By.css(`input[placeholder="${PLACEHOLDER}"]`));

  test("a typed folder is added, listed, feeds the Home tab and is removed again", async (t) => {
    const { driver } = app;
    t.after(async () => {
      if (t.passed === false) await saveScreenshot(driver, "settings-folders-failure");
    });
    await openTab(driver, "Settings");
    await driver.wait(until.elementLocated(By.css('section[aria-label="Monitor Folders"]')), 10000);
    const before = await listedFolders(driver);
    assert.equal(await isListed(driver, decks), false);

    await input(driver).sendKeys(`  ${decks}  `);
    await (await folderCard(driver)).findElement(By.xpath(".//button[normalize-space(.)='Add']")).click();
    await driver.wait(() => isListed(driver, decks), 10000);
    assert.equal(await input(driver).getAttribute("value"), "");
    const stored = JSON.parse(fs.readFileSync(path.join(app.home, ".tessavaron", "folders.json"), "utf8"));
    assert.ok(stored.includes(decks), JSON.stringify(stored));
    await saveScreenshot(driver, "settings-folders");

    await openTab(driver, "Home");
    await driver.wait(until.elementLocated(By.xpath("//*[normalize-space(.)='quarterly-review.html']")), 10000);

    await openTab(driver, "Settings");
    const row = await driver.wait(
      until.elementLocated(By.xpath(`//li[.//span[@title='${decks}']]`)),
      10000,
    );
    await row.findElement(By.css('[title="Remove folder"]')).click();
    await driver.wait(async () => !(await isListed(driver, decks)), 10000);
    assert.deepEqual(await listedFolders(driver), before);
  });

  test("a path that is no folder leaves the list and the input as they were", async () => {
    const { driver } = app;
    await openTab(driver, "Settings");
    await driver.wait(until.elementLocated(By.css(`input[placeholder="${PLACEHOLDER}"]`)), 10000);
    const before = await listedFolders(driver);
    const notAFolder = path.join(decks, "quarterly-review.html");
    // Enter submits the box (a typed newline character would not).
    await input(driver).sendKeys(notAFolder, Key.ENTER);
    // Once the refusal shows, the answer has been taken in: nothing else is coming.
    const refusal = await driver.wait(until.elementLocated(By.css("[data-slot=folder-error]")), 10000);
    assert.equal(await refusal.getText(), `'${notAFolder}' is not a valid directory`);
    assert.equal(await input(driver).getAttribute("value"), notAFolder);
    assert.deepEqual(await listedFolders(driver), before);
  });

  test("a typed folder that does not exist shows the refusal beside the box", async (t) => {
    const { driver } = app;
    t.after(async () => {
      if (t.passed === false) await saveScreenshot(driver, "settings-folder-refusal-failure");
    });
    await openTab(driver, "Settings");
    await driver.wait(until.elementLocated(By.css(`input[placeholder="${PLACEHOLDER}"]`)), 10000);
    const missing = path.join(decks, "no-such-folder");
    await input(driver).clear();
    await input(driver).sendKeys(missing, Key.ENTER);
    const refusal = await driver.wait(until.elementLocated(By.css("[data-slot=folder-error]")), 10000);
    assert.equal(await refusal.getText(), `'${missing}' is not a valid directory`);
    assert.equal(await input(driver).getAttribute("value"), missing);
    await saveScreenshot(driver, "settings-folder-refusal");
  });
});
