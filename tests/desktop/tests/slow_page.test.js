// A deck whose slides keep the page busy for a while (0.3 to 3 s, as a heavy slide on a loaded
// machine does): every slide key moves every view exactly once, in order, whoever takes it (the
// console's page, or the program while the page does not answer), and keys typed into the notes
// move nothing.
//
// Keys are typed with xdotool on the Xvfb display: the driver itself would wait for the page.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By } from "selenium-webdriver";
import { fixtureDecks, waitFor } from "../support/app.js";
import { inStage, presenting, pressKeys, stopPresenting, typeKeys } from "../support/stopped_pages.js";

const SLOW = path.join(fixtureDecks, "slow-slides.html");
// Each slow slide's stall and the keys pressed during it, as the deck lays them out.
const STALLS = [
  [300, 1],
  [700, 2],
  [1500, 3],
  [3000, 4],
  [700, 1],
  [1000, 2],
  [1300, 3],
  [700, 4],
];
const SLIDES = 29;

// The slide each view of the console shows: its top bar and its stage (1-based in the bar).
async function consoleViews(driver) {
  const bar = await driver.findElement(By.css("[data-slot=slide-of]")).getText();
  const stage = await inStage(
    driver,
    "return [...document.querySelectorAll('.slide')].findIndex((slide) => slide.classList.contains('active'))",
  );
  return { bar: Number(/Slide (\d+)/.exec(bar)?.[1]) - 1, stage };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

describe("a deck whose slides keep the page busy for a while", () => {
  let app;
  let viewer;
  before(async () => {
    ({ app, viewer } = await presenting(SLOW));
    await waitFor(async () => (await inStage(app.driver, "return document.querySelectorAll('.slide').length")) === SLIDES, 15000, "the deck in the stage");
  });
  after(() => stopPresenting({ app, viewer }));

  test("every key moves every view once, in order, stalled or not", async () => {
    const { driver } = app;
    let slide = 0;
    const pressed = [];
    const answering = [];
    const stalled = [];
    for (const [ms, count] of STALLS) {
      const before = viewer.heard.length;
      // Onto the slow slide: the page takes this key, then stalls.
      const onto = await typeKeys(app, "Right");
      slide += 1;
      const heard = await waitFor(() => viewer.heard.slice(before).find((entry) => entry.slide === slide), 10000, `slide ${slide + 1}`);
      answering.push(heard.at - onto);
      const times = await pressKeys(app, ...Array(count).fill("Right"));
      pressed.push(...times);
      const last = slide + count;
      await waitFor(() => viewer.heard.at(-1)?.slide === last, 20000, `slide ${last + 1} after ${count} keys in a ${ms} ms stall`);
      for (let i = 0; i < count; i++) {
        const entry = viewer.heard.slice(before).find((heardEntry) => heardEntry.slide === slide + 1 + i);
        if (entry) stalled.push(entry.at - times[i]);
      }
      slide = last;
      // The console answers again and shows the session's slide, in its bar and its stage.
      await waitFor(async () => {
        const views = await consoleViews(driver);
        return views.bar === slide && views.stage === slide;
      }, 20000, `the console on slide ${slide + 1}`);
      const sequence = viewer.heard.slice(before).map((entry) => entry.slide);
      const expected = Array.from({ length: count + 1 }, (_, i) => last - count + i);
      assert.deepEqual(sequence, expected, `a ${ms} ms stall with ${count} keys: each slide once, in order`);
    }
    const stalls = await inStage(driver, "return window.stalls");
    const inside = pressed.filter((at) => stalls.some((stall) => at >= stall.start && at <= stall.end)).length;
    console.log(`# keys pressed during a stall: ${inside} of ${pressed.length}; stalls ${stalls.map((stall) => stall.end - stall.start).join(", ")} ms`);
    console.log(`# key to viewer, page answering: median ${median(answering)} ms, max ${Math.max(...answering)} ms over ${answering.length} keys`);
    console.log(`# key to viewer, keys pressed on a stalling slide: median ${median(stalled)} ms, max ${Math.max(...stalled)} ms over ${stalled.length} keys`);
    // Else the run proved nothing about stalls.
    assert.ok(inside > 0, "some keys fell into a stall");
    assert.equal(stalls.length, STALLS.length, "every slow slide stalled once");
  });

  test("keys typed into the notes while the page stalls move no slide", async () => {
    const { driver } = app;
    const start = (await consoleViews(driver)).bar;
    const notes = await driver.findElement(By.css("[aria-label='Speaker notes']"));
    await notes.click();
    await waitFor(() => driver.executeScript("return document.activeElement?.closest('[aria-label=\"Speaker notes\"]') !== null"), 5000, "the notes' focus");
    // Keys in the notes have the program ask the page whether a text field has the focus; the
    // page answers before it takes the driver's next script.
    for (let i = 0; i < 2; i++) {
      await pressKeys(app, "End");
      await driver.executeScript("return 1");
    }
    const before = viewer.heard.length;
    await driver.executeScript("setTimeout(() => { const start = Date.now(); while (Date.now() - start < 2500) {} }, 50);");
    await pressKeys(app, "x", "space", "y", "space", "Home", "End", "z", "space");
    await waitFor(async () => (await notes.getText()).includes("z"), 20000, "the typed notes");
    assert.match(await notes.getText(), /x y/);
    // A slide key pressed after the typing is the next thing every view hears.
    await typeKeys(app, "Left");
    await waitFor(() => viewer.heard.length > before, 10000, "the key after the notes");
    assert.deepEqual(viewer.heard.slice(before).map((entry) => entry.slide), [start - 1]);
  });
});
