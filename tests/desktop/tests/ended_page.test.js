// Web processes that end: an audience page or a console page whose process ended comes back by
// itself, the console on its slide; one that keeps ending gets the library.
//
// The driver gives up its session when a page's web process ends: from then on the viewer on
// "/ws", the program's error stream and keys typed with xdotool tell what the windows do.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By } from "selenium-webdriver";
import { fixtureDecks, waitFor } from "../support/app.js";
import { lines, presenting, screenshotOfDisplay, stopPresenting, typeKeys, webProcesses } from "../support/stopped_pages.js";

const PLAIN = path.join(fixtureDecks, "own-format.html");

// A presentation of the plain deck for the tests of one suite, with the web processes of its
// audience window (the first one and the one after its reload) and the console's.
function presentation() {
  const shown = { audienceProcesses: new Set() };
  before(async () => Object.assign(shown, await presenting(PLAIN)));
  after(() => stopPresenting(shown));
  shown.consoleProcesses = () => webProcesses(shown.app).filter((pid) => !shown.audienceProcesses.has(pid));
  return shown;
}

describe("an audience page whose web process ends", () => {
  const shown = presentation();

  test("the audience window loads its page again", async () => {
    const { app, audienceProcesses, consoleProcesses } = shown;
    const { driver } = app;
    const main = await driver.getWindowHandle();
    const known = new Set(webProcesses(app));
    await driver.findElement(By.css("[title^='Open audience window']")).click();
    const audience = await waitFor(
      async () => (await driver.getAllWindowHandles()).find((handle) => handle !== main),
      10000,
      "the audience window",
    );
    await driver.switchTo().window(audience);
    await waitFor(
      async () => (await driver.getCurrentUrl()).endsWith("/audience") && (await driver.executeScript("return document.readyState")) === "complete",
      15000,
      "the audience page",
    );
    await driver.switchTo().window(main);
    const first = await waitFor(() => webProcesses(app).find((pid) => !known.has(pid)), 10000, "the audience's web process");
    audienceProcesses.add(first);
    process.kill(first, "SIGKILL");
    await waitFor(() => lines(app, /The audience page ended \(it crashed\): loading it again/).length === 1, 10000, "the audience reload");
    const second = await waitFor(
      () => webProcesses(app).find((pid) => !known.has(pid) && pid !== first),
      10000,
      "the audience's new web process",
    );
    audienceProcesses.add(second);
    // The presenter's own page kept its process.
    assert.deepEqual(consoleProcesses(), [...known]);
    await new Promise((resolve) => setTimeout(resolve, 3000));
    await screenshotOfDisplay("audience-after-crash");
  });

});

describe("a console page whose web process ends", () => {
  const shown = presentation();

  test("the console comes back on its slide, and after a second end within a minute the library shows", async () => {
    const { app, viewer, consoleProcesses } = shown;
    await typeKeys(app, "Right", "Right", "Right");
    await waitFor(() => viewer.heard.some((entry) => entry.slide === 3), 5000, "the fourth slide");
    let before = viewer.heard.length;
    for (const pid of consoleProcesses()) process.kill(pid, "SIGKILL");
    await waitFor(
      () => lines(app, /The presenter's page ended \(it crashed\): loading it again on slide 4/).length === 1,
      10000,
      "the console reload",
    );
    await waitFor(() => viewer.heard.slice(before).some((entry) => entry.slide === 3), 30000, "the console on slide 4");
    await screenshotOfDisplay("console-after-crash");
    // Its keys move the presentation on from there.
    before = viewer.heard.length;
    await typeKeys(app, "Right");
    await waitFor(() => viewer.heard.slice(before).some((entry) => entry.slide === 4), 5000, "the fifth slide");

    for (const pid of consoleProcesses()) process.kill(pid, "SIGKILL");
    await waitFor(
      () => lines(app, /The presenter's page ended again within a minute \(it crashed\): showing the library/).length === 1,
      10000,
      "the library",
    );
    await new Promise((resolve) => setTimeout(resolve, 8000));
    before = viewer.heard.length;
    await typeKeys(app, "Right");
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.equal(viewer.heard.length, before, "the library takes no slide key");
    assert.equal(lines(app, /The presenter's page ended/).length, 2, "no loop of reloads");
    await screenshotOfDisplay("library-after-second-crash");
  });
});
