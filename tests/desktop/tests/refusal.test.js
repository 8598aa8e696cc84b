// Decks are arbitrary pages: a deck in a frame of the main window, the audience window and any
// page but the front-end itself must not reach a command.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By } from "selenium-webdriver";
import { fixtureDecks, invoke, startApp, waitFor } from "../support/app.js";
import { enterAudienceWindow, enterFramedDeck, serveDeckPage } from "../support/deck_windows.js";

// The attempts a hostile page would make, run inside the page under test; resolves what it got.
function attemptCalls(done) {
  const result = {
    handler: !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc),
    replies: 0,
  };
  document.addEventListener("tessavaron:reply", () => result.replies++);
  for (const cmd of ["plugin:app|version", "get_recent_files", "plugin:process|exit"]) {
    document.dispatchEvent(
      new CustomEvent("tessavaron:invoke", { detail: JSON.stringify({ id: 1, cmd, args: { code: 3 } }) }),
    );
  }
  setTimeout(() => done(result), 1500);
}

describe("refusals", () => {
  let app;
  let deckPage;
  before(async () => {
    app = await startApp();
    // A cross-origin deck page on loopback, as the presentation server would serve one.
    deckPage = await serveDeckPage("A hostile deck");
  });
  after(async () => {
    await app?.stop();
    deckPage?.server.close();
  });

  test("a deck in a frame of the main window reaches nothing", async () => {
    const { driver } = app;
    await enterFramedDeck(driver, "hostile-deck", `http://127.0.0.1:${deckPage.port}/deck.html`);
    const attempt = await driver.executeAsyncScript(attemptCalls);
    await driver.switchTo().defaultContent();
    assert.deepEqual(attempt, { handler: false, replies: 0 });
    // The application is still running and answering its own page.
    assert.deepEqual(await invoke(driver, "plugin:app|version"), { ok: true, value: "0.9.1" });
  });

  test("a same-origin frame the page makes gets no relay either", async () => {
    const { driver } = app;
    await driver.executeScript(
      `const frame = document.createElement('iframe');
       frame.id = 'inner';
       frame.srcdoc = '<p>inner</p>';
       document.body.appendChild(frame);`,
    );
    const frame = await waitFor(() => driver.findElement(By.id("inner")), 5000, "the frame");
    await driver.switchTo().frame(frame);
    await waitFor(async () => (await driver.executeScript("return document.readyState")) === "complete", 5000, "srcdoc");
    const attempt = await driver.executeAsyncScript(attemptCalls);
    await driver.switchTo().defaultContent();
    assert.deepEqual(attempt, { handler: false, replies: 0 });
  });

  test("the audience window has no handler and gets no replies", async (t) => {
    const { driver } = app;
    const deck = path.join(fixtureDecks, "frontend-slides.html");
    const started = await invoke(driver, "start_presentation", { filePath: deck, port: 0 }, 20000);
    assert.equal(started.ok, true, JSON.stringify(started));
    const opened = await invoke(driver, "open_audience_window", { port: started.value.port }, 20000);
    assert.deepEqual(opened, { ok: true, value: null });

    const main = await enterAudienceWindow(driver);
    t.diagnostic(`audience page title: ${await driver.getTitle()}`);
    const url = await driver.getCurrentUrl();
    assert.match(url, new RegExp(`^http://(127\\.0\\.0\\.1|localhost):${started.value.port}/audience$`));
    const attempt = await driver.executeAsyncScript(attemptCalls);
    assert.deepEqual(attempt, { handler: false, replies: 0 });

    await driver.switchTo().window(main);
    const closed = await invoke(driver, "close_audience_window", {}, 10000);
    assert.equal(closed.ok, true, JSON.stringify(closed));
    await waitFor(async () => (await driver.getAllWindowHandles()).length === 1, 10000, "the audience window to close");
    t.diagnostic(`presented on port ${started.value.port}`);
    await invoke(driver, "stop_presentation", {}, 10000);
  });
});
