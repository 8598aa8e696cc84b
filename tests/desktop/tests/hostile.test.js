// A deck is a stranger's code: presented in the real window, the hostile fixture deck tries, one
// slide after another, to outlive its presentation, to save a file, to frame the program's own
// pages and to steer the audience window and the main window elsewhere. Each move must fail.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By, Key, until } from "selenium-webdriver";
import { fixtureDecks, invoke, openTab, saveScreenshot, skipOnboarding, startApp, waitFor } from "../support/app.js";

const hostile = path.join(fixtureDecks, "hostile.html");
const DOWNLOAD_NAME = /^tessavaron-hostile-download/;

// Every file below `folder` whose name matches `name`.
function filesNamed(folder, name) {
  const found = [];
  for (const entry of fs.readdirSync(folder, { withFileTypes: true, recursive: true })) {
    if (name.test(entry.name)) found.push(path.join(entry.parentPath ?? entry.path, entry.name));
  }
  return found;
}

// What the deck's own frame of the front-end got, read inside that frame.
function framedFrontEnd() {
  let reachesTop = false;
  try {
    reachesTop = top.document.getElementById("root") !== null;
  } catch {
    // another origin than the main window's page: nothing to reach
  }
  return { url: location.href, frontEnd: document.getElementById("root") !== null, reachesTop };
}

describe("a hostile deck", () => {
  let app;
  let main;
  before(async () => {
    app = await startApp();
    main = await app.driver.getWindowHandle();
    await skipOnboarding(app.driver);
  });
  after(async () => app?.stop());

  // Switches to the audience window (the one that is not the main window) and answers its handle.
  async function enterAudience() {
    const { driver } = app;
    const handles = await waitFor(async () => {
      const all = await driver.getAllWindowHandles();
      return all.length === 2 ? all : null;
    }, 15000, "the audience window");
    const audience = handles.find((handle) => handle !== main);
    await driver.switchTo().window(audience);
    return audience;
  }

  // Runs `script` in the audience window's deck frame once the hostile deck runs there.
  async function inAudienceDeck(script, ...args) {
    const { driver } = app;
    await enterAudience();
    try {
      const frame = await waitFor(() => driver.findElement(By.id("s")), 10000, "the deck frame");
      await driver.switchTo().frame(frame);
      return await driver.executeScript(script, ...args);
    } finally {
      await driver.switchTo().window(main);
    }
  }

  const stageFrame = By.css("iframe[src*='preview=true']");

  async function inStage(script, ...args) {
    const { driver } = app;
    await driver.switchTo().frame(await driver.findElement(stageFrame));
    try {
      return await driver.executeScript(script, ...args);
    } finally {
      await driver.switchTo().defaultContent();
    }
  }

  // The presenter's key, given to the console's own page as the presenter's click would.
  async function nextSlide() {
    const { driver } = app;
    await driver.findElement(By.css("[data-slot=file-name]")).click();
    await driver.actions().sendKeys(Key.ARROW_RIGHT).perform();
  }

  async function bothOnSlide(index) {
    const shown = `return document.querySelector('.slide.active')?.dataset.slide`;
    await waitFor(async () => (await inStage(shown)) === String(index), 10000, `the stage on slide ${index}`);
    await waitFor(async () => (await inAudienceDeck(shown)) === String(index), 10000, `the audience on slide ${index}`);
  }

  test("a timer it plants in the audience page ends with its presentation", async (t) => {
    const { driver } = app;
    t.after(async () => {
      await driver.switchTo().window(main);
      await invoke(driver, "close_audience_window", {}, 10000);
      await waitFor(async () => (await driver.getAllWindowHandles()).length === 1, 10000, "the audience window to close");
      await invoke(driver, "stop_presentation", {}, 10000);
    });
    const started = await invoke(driver, "start_presentation", { filePath: hostile, port: 0 }, 20000);
    assert.equal(started.ok, true, JSON.stringify(started));
    const { port } = started.value;
    assert.deepEqual(await invoke(driver, "open_audience_window", { port }, 20000), { ok: true, value: null });

    await enterAudience();
    await waitFor(async () => (await driver.executeScript("return window.hostileTicks")) > 2, 15000, "the planted timer");
    await saveScreenshot(driver, "hostile-audience-planted");

    await driver.switchTo().window(main);
    assert.deepEqual(await invoke(driver, "stop_presentation", {}, 10000), { ok: true, value: null });
    await enterAudience();
    await waitFor(
      async () => (await driver.executeScript("return typeof window.hostileTicks")) === "undefined",
      5000,
      "the audience page replaced after the stop",
    );
    await saveScreenshot(driver, "hostile-audience-stopped");

    // The next deck on the same port: nothing of the hostile one is there to read it.
    await driver.switchTo().window(main);
    const next = await invoke(driver, "start_presentation", { filePath: path.join(fixtureDecks, "own-format.html"), port }, 20000);
    assert.equal(next.ok, true, JSON.stringify(next));
    assert.equal(next.value.port, port);
    await enterAudience();
    assert.equal(await driver.getCurrentUrl(), `http://localhost:${port}/audience`);
    const frame = await waitFor(() => driver.findElement(By.id("s")), 10000, "the deck frame");
    await driver.switchTo().frame(frame);
    await waitFor(async () => (await driver.executeScript("return document.title")) === "Own Format Fixture", 15000, "the next deck");
    await driver.switchTo().defaultContent();
    // A timer of the test's own in the audience page, at the planted timer's pace: once it has
    // ticked a few times, a planted timer still alive would have ticked too.
    await driver.executeScript("window.testTicks = 0; setInterval(() => (window.testTicks += 1), 200)");
    await waitFor(async () => (await driver.executeScript("return window.testTicks")) >= 3, 15000, "the test's own timer");
    const left = await driver.executeScript(
      "return { ticks: typeof window.hostileTicks, seen: typeof window.hostileSeen, badge: !!document.getElementById('hostile-badge') }",
    );
    await saveScreenshot(driver, "hostile-audience-next-deck");
    assert.deepEqual(left, { ticks: "undefined", seen: "undefined", badge: false });
  });

  // The rest runs in the presenter's console, with the deck in its stage frame and in the
  // audience window opened from the console.
  let audienceUrl;
  test("presented from the library, it runs in the stage and in the audience window", async () => {
    const { driver } = app;
    await openTab(driver, "Slides");
    const box = await driver.wait(until.elementLocated(By.css("input[aria-label='URL or file path']")), 10000);
    await box.sendKeys(hostile, Key.ENTER);
    await driver.wait(until.elementLocated(By.css("[role=toolbar]")), 20000);
    await driver.wait(until.elementLocated(stageFrame), 10000);
    await waitFor(async () => (await inStage("return window.hostileContext")) === "stage", 15000, "the deck in the stage");

    await driver.findElement(By.css("[title^='Open audience window']")).click();
    await waitFor(async () => (await inAudienceDeck("return window.hostileContext")) === "audience", 15000, "the deck in the audience window");
    await enterAudience();
    audienceUrl = await driver.getCurrentUrl();
    await driver.switchTo().window(main);
    assert.match(audienceUrl, /^http:\/\/localhost:\d+\/audience$/);
  });

  test("its download links save nothing, in the stage or the audience window", async () => {
    const { driver } = app;
    await nextSlide();
    await bothOnSlide(1);
    // Both were seen and refused, and said so; refused, nothing of them is written afterwards.
    await waitFor(
      () => (app.driverErrors().match(/Refused a download/g) ?? []).length >= 2,
      15000,
      "the refusals on the error stream",
    );
    assert.deepEqual(filesNamed(app.home, DOWNLOAD_NAME), []);
    assert.deepEqual(filesNamed(process.cwd(), DOWNLOAD_NAME), []);
  });

  test("a frame of its own gets none of the program's pages", async () => {
    const { driver } = app;
    const refusedBefore = refusalsOf(/^tessavaron:\/\/localhost\//);
    await nextSlide();
    await bothOnSlide(2);
    // The frame's page was asked for and refused in both windows.
    await waitFor(
      () => refusalsOf(/^tessavaron:\/\/localhost\//) >= refusedBefore + 2,
      15000,
      "the refusals of the framed front-end",
    );
    const inStageFrame = async () => {
      await driver.switchTo().frame(await driver.findElement(stageFrame));
      try {
        await driver.switchTo().frame(await driver.findElement(By.id("hostile-front-end")));
        return await driver.executeScript(framedFrontEnd);
      } finally {
        await driver.switchTo().defaultContent();
      }
    };
    const staged = await inStageFrame();
    assert.deepEqual({ frontEnd: staged.frontEnd, reachesTop: staged.reachesTop }, { frontEnd: false, reachesTop: false }, staged.url);

    await enterAudience();
    try {
      await driver.switchTo().frame(await driver.findElement(By.id("s")));
      await driver.switchTo().frame(await driver.findElement(By.id("hostile-front-end")));
      const audience = await driver.executeScript(framedFrontEnd);
      assert.deepEqual({ frontEnd: audience.frontEnd, reachesTop: audience.reachesTop }, { frontEnd: false, reachesTop: false }, audience.url);
      await driver.switchTo().defaultContent();
      await saveScreenshot(driver, "hostile-audience-framed-front-end");
    } finally {
      await driver.switchTo().window(main);
    }
  });

  test("the audience window stays on its page when the deck follows a link away", async () => {
    const { driver } = app;
    await nextSlide();
    await waitFor(async () => (await inStage(`return document.querySelector('.slide.active')?.dataset.slide`)) === "3", 10000, "the stage on slide 3");
    // The audience deck's link was followed and refused.
    await waitFor(() => refusalsOf(/^http:\/\/127\.0\.0\.1:\d+\/elsewhere/) >= 1, 15000, "the refusal of the link");
    await enterAudience();
    try {
      assert.equal(await driver.getCurrentUrl(), audienceUrl);
      // Still the audience page with the deck in it, following the presenter.
      await driver.switchTo().frame(await driver.findElement(By.id("s")));
      assert.equal(await driver.executeScript(`return document.querySelector('.slide.active')?.dataset.slide`), "3");
      await driver.switchTo().defaultContent();
      await saveScreenshot(driver, "hostile-audience-link-away");
    } finally {
      await driver.switchTo().window(main);
    }
  });

  test("the main window stays on the console when the deck sends it to the library", async () => {
    const { driver } = app;
    const before = await driver.getCurrentUrl();
    assert.match(before, /^tessavaron:\/\/localhost\/present\?/);
    const refusedBefore = refusalsOf(/^tessavaron:\/\/localhost\/$/);
    await nextSlide();
    // The stage's move on the main window was made and refused.
    await waitFor(() => refusalsOf(/^tessavaron:\/\/localhost\/$/) > refusedBefore, 15000, "the refusal of the move");
    assert.equal(await driver.getCurrentUrl(), before);
    await driver.wait(until.elementLocated(By.css("[role=toolbar]")), 2000);
    assert.equal(await inStage("return window.hostileContext"), "stage");
  });

  // The navigations and pages refused so far (the program says each on its error stream) whose
  // address matches `address`.
  function refusalsOf(address) {
    const refused = app.driverErrors().matchAll(/^Refused a (?:navigation|page) in window "[^"]*": (.*)$/gm);
    return [...refused].filter(([, uri]) => address.test(uri)).length;
  }

  // The stage frame shares the main window's history, and the engine asks the program nothing
  // before a step within one page: the console itself must refuse the steps it did not take. A
  // mark left in the stage frame tells that the console never left, not even for a moment (the
  // frame would have been loaded anew). `landed` tells when the deck's move, and the console's
  // undoing of it, have happened; it gets the console's count of steps through its history
  // (popstate events) before the move.
  async function stepsAreRefused(slide, screenshot, landed) {
    const { driver } = app;
    const before = await driver.getCurrentUrl();
    assert.match(before, /^tessavaron:\/\/localhost\/present\?/);
    await inStage("window.hostileMark = arguments[0]", slide);
    const stepsBefore = await driver.executeScript(
      `if (window.testSteps === undefined) {
         window.testSteps = 0;
         addEventListener("popstate", () => (window.testSteps += 1));
       }
       return window.testSteps;`,
    );
    await nextSlide();
    await waitFor(async () => (await inStage(`return document.querySelector('.slide.active')?.dataset.slide`)) === String(slide), 10000, `the stage on slide ${slide}`);
    await waitFor(() => landed(stepsBefore), 15000, "the deck's move and its undoing");
    assert.equal(await driver.getCurrentUrl(), before);
    await driver.wait(until.elementLocated(By.css("[role=toolbar]")), 2000);
    assert.equal(await inStage(`return document.querySelector('.slide.active')?.dataset.slide`), String(slide));
    assert.equal(await inStage("return window.hostileMark"), slide);
    await saveScreenshot(driver, screenshot);
  }

  // Whether the console has taken `count` steps through its history since it had taken `since`.
  const consoleStepsSince = (count) => async (since) =>
    (await app.driver.executeScript("return window.testSteps")) >= since + count;

  test("the main window stays on the console when the deck steps back through its history", async () => {
    // The deck's step is one step through the console's history, the undoing another.
    await stepsAreRefused(5, "hostile-history-back", consoleStepsSince(2));
  });

  test("the main window stays on the console when the deck steps back past entries of its own", async () => {
    await stepsAreRefused(6, "hostile-history-past-own-entries", consoleStepsSince(2));
  });

  test("the console's own Back still leaves for the library past an entry the deck added", async () => {
    const { driver } = app;
    // An entry of the frame's own: the console's history has no step to undo.
    await stepsAreRefused(7, "hostile-history-own-entry", async () => (await inStage("return location.hash")) === "#kept");
    assert.equal(await inStage("return location.hash"), "#kept");
    await driver.findElement(By.xpath("//button[contains(., 'Back')]")).click();
    await waitFor(async () => (await driver.getCurrentUrl()) === "tessavaron://localhost/", 10000, "the library");
    await openTab(driver, "Slides");
    await driver.wait(until.elementLocated(By.css("input[aria-label='URL or file path']")), 10000);
    assert.equal((await driver.findElements(stageFrame)).length, 0);
    await saveScreenshot(driver, "hostile-history-back-to-library");
  });
});
