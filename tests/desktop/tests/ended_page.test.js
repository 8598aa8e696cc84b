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
import {
  connectViewer,
  launched,
  lines,
  presenting,
  screenshotOfDisplay,
  stopPresenting,
  typeKeys,
  webProcesses,
} from "../support/stopped_pages.js";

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
    shown.consoleKnown = known;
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
    // Once WebKit has heard from it: one killed at its start takes the whole program with it.
    const second = await waitFor(
      () => webProcesses(app).find((pid) => !known.has(pid) && pid !== first && launched(pid)),
      10000,
      "the audience's new web process",
    );
    audienceProcesses.add(second);
    // The presenter's own page kept its process.
    assert.deepEqual(consoleProcesses(), [...known]);
    await screenshotOfDisplay("audience-after-crash");
  });

  test("after its second end the audience window is left on its empty page", async () => {
    const { app, consoleKnown } = shown;
    // Every web process but the console's: the audience page's, whichever WebKit gave it.
    const audience = await waitFor(
      () => {
        const pids = webProcesses(app).filter((pid) => !consoleKnown.has(pid));
        return pids.length > 0 && pids.every(launched) ? pids : null;
      },
      10000,
      "the audience's web processes past their start",
    );
    for (const pid of audience) process.kill(pid, "SIGKILL");
    await waitFor(
      () => lines(app, /The audience page ended \(it crashed\): it ended before in this presentation, so it is left empty/).length === 1,
      10000,
      "the empty audience page",
    );
    assert.equal(lines(app, /The audience page ended \(it crashed\): loading it again/).length, 1, "no second reload with the deck's scripts");
    await screenshotOfDisplay("audience-after-second-crash");
  });

});

describe("a console page whose web process ends", () => {
  const shown = presentation();

  test("the console comes back on its slide, then without the deck's scripts, then the library shows", async () => {
    const { app, viewer, consoleProcesses } = shown;
    await typeKeys(app, "Right", "Right", "Right");
    await waitFor(() => viewer.heard.some((entry) => entry.slide === 3), 5000, "the fourth slide");
    for (const pid of consoleProcesses()) process.kill(pid, "SIGKILL");
    await waitFor(
      () => lines(app, /The presenter's page ended \(it crashed\): loading it again on slide 4$/).length === 1,
      10000,
      "the console reload",
    );
    await waitFor(() => lines(app, /takes the slide keys again, on slide 4/).length === 1, 30000, "the console on slide 4");
    await screenshotOfDisplay("console-after-crash");
    // Its keys move the presentation on from there.
    let before = viewer.heard.length;
    await typeKeys(app, "Right");
    await waitFor(() => viewer.heard.slice(before).some((entry) => entry.slide === 4), 5000, "the fifth slide");

    // The second end in this presentation, however late: the slide pages in place of the deck.
    for (const pid of consoleProcesses()) process.kill(pid, "SIGKILL");
    await waitFor(
      () => lines(app, /The presenter's page ended \(it crashed\): loading it again on slide 5, with the slide pages in place of the deck/).length === 1,
      10000,
      "the console without the deck's scripts",
    );
    await waitFor(() => lines(app, /takes the slide keys again, on slide 5/).length === 1, 30000, "the console on slide 5");
    before = viewer.heard.length;
    await typeKeys(app, "Left");
    await waitFor(() => viewer.heard.slice(before).some((entry) => entry.slide === 3), 5000, "the fourth slide");

    // An end with the slide pages: the library, which takes no slide key.
    for (const pid of consoleProcesses()) process.kill(pid, "SIGKILL");
    await waitFor(
      () => lines(app, /The presenter's page ended \(it crashed\): the slide pages ended too, so the library is shown/).length === 1,
      10000,
      "the library",
    );
    before = viewer.heard.length;
    await typeKeys(app, "Right");
    // A viewer that connects now hears the session's slide: the key before it moved nothing.
    const late = await connectViewer(shown.port);
    try {
      const first = await waitFor(() => late.heard[0], 10000, "the late viewer's slide");
      assert.equal(first.slide, 3, "the session stays on the fourth slide");
    } finally {
      late.close();
    }
    assert.equal(viewer.heard.length, before, "the library takes no slide key");
    assert.equal(lines(app, /The presenter's page ended/).length, 3, "no loop of reloads");
    await screenshotOfDisplay("library-after-third-crash");
  });
});
