// A deck whose script never returns: the presenter's slide keys still reach the viewers, and the
// console says that the deck stopped answering and reloads without the deck's scripts.
//
// Keys are typed with xdotool on the Xvfb display: the driver itself waits for the page to take
// each key, which a page that loops never does.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fixtureDecks, waitFor } from "../support/app.js";
import { lines, presenting, screenshotOfDisplay, stageFrame, stopPresenting, typeKeys } from "../support/stopped_pages.js";

const HANGING = path.join(fixtureDecks, "hang-on-request.html");

describe("a deck that never returns from its script", () => {
  let app;
  let viewer;
  before(async () => {
    ({ app, viewer } = await presenting(HANGING));
    await waitFor(async () => {
      await app.driver.switchTo().frame(await app.driver.findElement(stageFrame));
      try {
        return (await app.driver.executeScript("return document.querySelectorAll('.slide').length")) === 5;
      } finally {
        await app.driver.switchTo().defaultContent();
      }
    }, 15000, "the deck in the stage");
  });
  after(() => stopPresenting({ app, viewer }));

  test("keeps the slide keys: every key reaches a viewer within a second while the deck loops", async () => {
    // The console takes the first two keys itself; the second shows the slide that loops.
    await typeKeys(app, "Right", "Right");
    await waitFor(() => viewer.heard.some((entry) => entry.slide === 2), 10000, "the third slide");
    await new Promise((resolve) => setTimeout(resolve, 500));
    const delays = [];
    for (const [key, slide] of [["Right", 3], ["Next", 4], ["Home", 0], ["space", 1], ["End", 4], ["Prior", 3]]) {
      const before = viewer.heard.length;
      const pressed = await typeKeys(app, key);
      const entry = await waitFor(
        () => viewer.heard.slice(before).find((heard) => heard.slide === slide),
        5000,
        `slide ${slide} after ${key}`,
      );
      delays.push(entry.at - pressed);
      assert.deepEqual(viewer.heard.slice(before).map((heard) => heard.slide), [slide], `${key} moved once`);
    }
    console.log(`# key to viewer while the deck loops: ${delays.join(", ")} ms`);
    assert.ok(delays.every((delay) => delay < 1000), `every key within a second: ${delays.join(", ")} ms`);
    // A page slowed down by a busy machine may have been taken for a stopped one before.
    assert.ok(lines(app, /The presenter's page stopped answering/).length >= 1);
    await screenshotOfDisplay("stopped-answering");
  });

  // The driver gives up its session when a page's web process ends (the reload replaces it):
  // from here on the viewer and the display tell what the console does.
  test("the notice's reload brings the console back on that slide, with the slide pages", async () => {
    const before = viewer.heard.length;
    await typeKeys(app, "alt+r");
    await waitFor(() => lines(app, /Reloading the presenter's page on slide 4/).length === 1, 10000, "the reload");
    // The console, loaded anew, tells the viewers its slide once it is up.
    await waitFor(() => viewer.heard.slice(before).some((entry) => entry.slide === 3), 30000, "the console on slide 4");
    const stops = lines(app, /stopped answering/).length;
    // The looping slide shows as its page now, without the deck's script: the console takes its
    // own keys there and goes on answering.
    const back = viewer.heard.length;
    await typeKeys(app, "Left");
    await waitFor(() => viewer.heard.length > back, 5000, "the third slide");
    await new Promise((resolve) => setTimeout(resolve, 3000));
    await typeKeys(app, "Left");
    await waitFor(() => viewer.heard.length > back + 1, 5000, "the second slide");
    assert.deepEqual(viewer.heard.slice(back).map((entry) => entry.slide), [2, 1]);
    assert.equal(lines(app, /stopped answering/).length, stops, "the console answers on the looping slide");
    await screenshotOfDisplay("reloaded-with-slide-pages");
  });
});
