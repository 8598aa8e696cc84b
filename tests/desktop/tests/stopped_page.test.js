// A deck whose script never returns: the presenter's slide keys still reach the viewers, and the
// console says that the deck stopped answering and reloads without the deck's scripts.
//
// Keys are typed with xdotool on the Xvfb display: the driver itself waits for the page to take
// each key, which a page that loops never does.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fixtureDecks, waitFor } from "../support/app.js";
import { inStage, lines, presenting, pressKeys, screenshotOfDisplay, stopPresenting, typeKeys } from "../support/stopped_pages.js";

const HANGING = path.join(fixtureDecks, "hang-on-request.html");

describe("a deck that never returns from its script", () => {
  let app;
  let viewer;
  before(async () => {
    ({ app, viewer } = await presenting(HANGING));
    await waitFor(async () => (await inStage(app.driver, "return document.querySelectorAll('.slide').length")) === 5, 15000, "the deck in the stage");
  });
  after(() => stopPresenting({ app, viewer }));

  test("keeps the slide keys: every key reaches a viewer while the deck loops", async () => {
    // A deck that loaded slowly on a busy machine may have been noticed before: only the notices
    // from here on are this stop's.
    const notices = lines(app, /The presenter's page stopped answering/).length;
    // The console takes the first two keys itself; the second shows the slide that loops.
    await typeKeys(app, "Right", "Right");
    await waitFor(() => viewer.heard.some((entry) => entry.slide === 2), 10000, "the third slide");
    // A key given to the page as it stops is the page's, and a page that never answers again
    // never takes it: the keys below are pressed once the program says it stopped answering.
    await waitFor(() => lines(app, /The presenter's page stopped answering/).length === notices + 1, 15000, "the notice");
    const delays = [];
    for (const [key, slide] of [["Right", 3], ["Next", 4], ["Home", 0], ["space", 1], ["End", 4], ["Prior", 3]]) {
      const before = viewer.heard.length;
      const pressed = await typeKeys(app, key);
      const entry = await waitFor(
        () => viewer.heard.slice(before).find((heard) => heard.slide === slide),
        10000,
        `slide ${slide} after ${key}`,
      );
      delays.push(entry.at - pressed);
      assert.deepEqual(viewer.heard.slice(before).map((heard) => heard.slide), [slide], `${key} moved once`);
    }
    console.log(`# key to viewer while the deck loops: ${delays.join(", ")} ms`);
    assert.equal(lines(app, /The presenter's page stopped answering/).length, notices + 1, "one notice for the one stop");
    await screenshotOfDisplay("stopped-answering");
  });

  // The driver gives up its session when a page's web process ends (the reload replaces it):
  // from here on the viewer and the display tell what the console does.
  test("the notice's reload brings the console back on the session's slide, keys pressed meanwhile included", async () => {
    const before = viewer.heard.length;
    const reloads = lines(app, /takes the slide keys again/).length;
    await typeKeys(app, "alt+r");
    await waitFor(() => lines(app, /Reloading the presenter's page on slide 4/).length === 1, 10000, "the reload");
    // Keys right after the reload: the program's while the new console loads, the console's once
    // it listens; either way each moves the slides once, and none is undone.
    const times = await pressKeys(app, "Left", "Left");
    await waitFor(() => viewer.heard.length >= before + 2, 10000, "the keys after the reload");
    const delays = viewer.heard.slice(before).map((entry, i) => entry.at - times[i]);
    await waitFor(() => lines(app, /takes the slide keys again/).length > reloads, 30000, "the console loaded anew");
    console.log(`# key to viewer right after the reload: ${delays.join(", ")} ms`);
    const stalls = lines(app, /stopped answering|does not answer/).length;
    // The looping slide shows as its page now, without the deck's script: the console takes its
    // own keys there (a page that stopped would lose them, or leave them to the program, which
    // says so) and goes on answering.
    const back = viewer.heard.length;
    await typeKeys(app, "Right");
    await waitFor(() => viewer.heard.length > back, 10000, "the third slide");
    await typeKeys(app, "Left", "Left");
    await waitFor(() => viewer.heard.length > back + 2, 10000, "the first slide");
    assert.deepEqual(viewer.heard.slice(before).map((entry) => entry.slide), [2, 1, 2, 1, 0], "each key once, no step back");
    assert.equal(lines(app, /stopped answering|does not answer/).length, stalls, "the console answers on the looping slide");
    await screenshotOfDisplay("reloaded-with-slide-pages");
  });
});
