// A deck's service worker, in the real window: the worker-beside fixture registers the worker
// script beside it in the presenter's stage and in the audience window. A worker on the server's
// origin would answer for the next deck shown there, so WebKit's registration must fail in both,
// and the next deck on the same port must come from the server.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By, Key, until } from "selenium-webdriver";
import { fixtureDecks, invoke, openTab, saveScreenshot, skipOnboarding, startApp, waitFor } from "../support/app.js";
import { enterAudienceWindow } from "../support/deck_windows.js";

const workerDeck = path.join(fixtureDecks, "worker-beside/deck.html");
const stageFrame = By.css("iframe[src*='preview=true']");
const outcome = "return window.workerOutcome && window.workerOutcome.done ? window.workerOutcome : null";

describe("a deck's service worker", () => {
  let app;
  before(async () => {
    app = await startApp();
    await skipOnboarding(app.driver);
  });
  after(async () => app?.stop());

  async function inStage(script) {
    const { driver } = app;
    await driver.switchTo().frame(await driver.findElement(stageFrame));
    try {
      return await driver.executeScript(script);
    } finally {
      await driver.switchTo().defaultContent();
    }
  }

  // Runs `script` in the audience window's deck frame; back in the main window afterwards.
  async function inAudienceDeck(script) {
    const { driver } = app;
    const main = await enterAudienceWindow(driver);
    try {
      await driver.switchTo().frame(await waitFor(() => driver.findElement(By.id("s")), 10000, "the deck frame"));
      return await driver.executeScript(script);
    } finally {
      await driver.switchTo().window(main);
    }
  }

  test("registers in neither the stage nor the audience window, and the next deck is the server's", async (t) => {
    const { driver } = app;
    await openTab(driver, "Slides");
    const box = await driver.wait(until.elementLocated(By.css("input[aria-label='URL or file path']")), 10000);
    await box.sendKeys(workerDeck, Key.ENTER);
    await driver.wait(until.elementLocated(stageFrame), 20000);
    const staged = await waitFor(() => inStage(outcome), 15000, "the deck's registration in the stage");
    t.diagnostic(`stage: ${JSON.stringify(staged)}`);

    await driver.findElement(By.css("[title^='Open audience window']")).click();
    const shown = await waitFor(() => inAudienceDeck(outcome), 15000, "the deck's registration in the audience window");
    t.diagnostic(`audience window: ${JSON.stringify(shown)}`);

    for (const [where, seen] of [["stage", staged], ["audience window", shown]]) {
      // The engine offers workers to a loopback page, and the script itself is served as a file.
      assert.equal(seen.supported, true, where);
      assert.equal(seen.fetched, 200, where);
      assert.equal(seen.registered, false, `${where}: registered with scope ${seen.scope}`);
    }
    const registered = "return navigator.serviceWorker.getRegistrations().then((list) => list.length)";
    assert.equal(await inAudienceDeck(registered), 0);

    const main = await enterAudienceWindow(driver);
    const port = new URL(await driver.getCurrentUrl()).port;
    await saveScreenshot(driver, "service-worker-refused-audience");
    await driver.switchTo().window(main);

    // The next deck on the same port: the audience window reloads its frame from the server.
    const next = await invoke(driver, "start_presentation", { filePath: path.join(fixtureDecks, "own-format.html"), port: Number(port) }, 20000);
    assert.equal(next.ok, true, JSON.stringify(next));
    await waitFor(async () => (await inAudienceDeck("return document.title")) === "Own Format Fixture", 15000, "the next deck in the audience window");
  });
});
