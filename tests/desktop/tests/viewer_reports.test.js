// A deck that speaks the viewers' protocol itself, from the stage: its slide counts (0, then a
// million) change nothing of the presenter's, its navigate outside the deck is ignored, and the
// one inside it moves the console with the audience. When it then hangs, the slide keys still
// reach the viewers, End goes to the deck's last slide, and the notice's reload works.
//
// Keys are typed with xdotool on the Xvfb display: the driver itself waits for the page to take
// each key, which a page that loops never does.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fixtureDecks, invoke, waitFor } from "../support/app.js";
import { lines, presenting, screenshotOfDisplay, stopPresenting, typeKeys } from "../support/stopped_pages.js";

const DECK = path.join(fixtureDecks, "hostile-reports.html");
const SLIDES = 12;
const HANGS = 3; // the slide, counted from 0, whose script never returns

describe("a deck that reports to the server itself", () => {
  let app;
  let viewer;
  before(async () => {
    ({ app, viewer } = await presenting(DECK));
  });
  after(() => stopPresenting({ app, viewer }));

  const consoleSays = async (text) =>
    (await app.driver.executeScript("return document.body.innerText")).includes(text);

  test("moves every view, the console included, only to a slide the deck has", async () => {
    await waitFor(() => consoleSays(`Slide 8 of ${SLIDES}`), 20000, "the console on slide 8");
    await waitFor(() => viewer.heard.some((entry) => entry.slide === 7), 5000, "the viewers on slide 8");
    assert.ok(!viewer.heard.some((entry) => entry.slide >= SLIDES), "no slide past the deck's last");
    const state = await invoke(app.driver, "get_presentation_state");
    assert.deepEqual(state, { ok: true, value: { current_slide: 7, slide_count: SLIDES } });
  });

  test("keeps the keys and the deck's own last slide while the deck hangs, and reloads without it", async () => {
    await typeKeys(app, "Home");
    await waitFor(() => viewer.heard.at(-1)?.slide === 0, 10000, "the first slide");
    const notices = lines(app, /The presenter's page stopped answering/).length;
    await typeKeys(app, ...Array(HANGS).fill("Right"));
    await waitFor(() => viewer.heard.at(-1)?.slide === HANGS, 10000, "the slide that hangs");
    // Once the program has seen the page stop, it moves the slides itself.
    await waitFor(() => lines(app, /The presenter's page stopped answering/).length > notices, 15000, "the notice");
    let before = viewer.heard.length;
    await typeKeys(app, "Right");
    await waitFor(() => viewer.heard.slice(before).some((entry) => entry.slide === HANGS + 1), 10000, "the slide after it");
    before = viewer.heard.length;
    await typeKeys(app, "End");
    await waitFor(() => viewer.heard.slice(before).some((entry) => entry.slide === SLIDES - 1), 10000, "the last slide");
    assert.ok(!viewer.heard.some((entry) => entry.slide >= SLIDES), "no slide past the deck's last");
    await screenshotOfDisplay("hostile-reports-stopped");

    const reloads = lines(app, /takes the slide keys again/).length;
    await typeKeys(app, "alt+r");
    await waitFor(() => lines(app, /Reloading the presenter's page on slide 12/).length === 1, 10000, "the reload");
    // The console, loaded anew on the deck's last slide, takes the keys again.
    await waitFor(() => lines(app, /takes the slide keys again/).length > reloads, 30000, "the console loaded anew");
    assert.match(lines(app, /takes the slide keys again/).at(-1), /on slide 12\b/);
    await screenshotOfDisplay("hostile-reports-reloaded");
  });
});
