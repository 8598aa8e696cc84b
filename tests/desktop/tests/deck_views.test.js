// A deck on the program's screens in the real window: the audience window, the presenter's stage
// and the thumbnail column. A deck that paints no background shows on white on each of them, one
// that paints its own shows it, the audience window's letterbox stays black; the thumbnails lay
// their slide out at the stage's size and show all of it, with the number badge off the slide.
// Screenshots of the audience window and the thumbnail column are left for a person to look at.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By, Key, until } from "selenium-webdriver";
import { PAGE_SETTLED as SETTLED, artifactsDir, fixtureDecks, invoke, repoRoot, startApp, waitFor } from "../support/app.js";
import { enterAudienceWindow } from "../support/deck_windows.js";

// Real published decks, kept outside the repository: there only in some checkouts.
const decksDir = path.resolve(process.env.TESSAVARON_DECKS_DIR ?? path.join(repoRoot, "../shared/decks"));
const withoutDecks = fs.existsSync(decksDir) ? false : `the third-party decks are not at ${decksDir} (TESSAVARON_DECKS_DIR)`;

// `background`: the colour expected behind the first slide at EMPTY_SPOT, on every screen.
const DECKS = [
  { name: "no-background", file: path.join(fixtureDecks, "no-background.html"), background: [255, 255, 255] },
  { name: "own-format", file: path.join(fixtureDecks, "own-format.html"), background: [0x10, 0x14, 0x1c] },
  { name: "sample", file: path.join(repoRoot, "samples/introducing-tessavaron.html") },
  { name: "shower", file: path.join(decksDir, "shower/index.html"), skip: withoutDecks },
  { name: "bht-coral", file: path.join(decksDir, "bht-coral/template.html"), skip: withoutDecks },
  { name: "s5-intro", file: path.join(decksDir, "s5-intro/s5-intro.html"), skip: withoutDecks },
];

// An empty part of the fixtures' first slides, as fractions of the slide (their text sits top left).
const EMPTY_SPOT = [0.8, 0.75];
// Far from 16:9, so that the audience window has bands above and below its frame.
const AUDIENCE_SIZE = { width: 900, height: 800 };

const rectOf = (element) => {
  const r = element.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
};

// The colours [r, g, b] of the current window's screenshot at page positions; with `crop`, also
// that part of the screenshot as a PNG data address.
async function readScreenshot(driver, points, crop = null) {
  const png = await driver.takeScreenshot();
  return driver.executeAsyncScript(
    function (base64, at, part, done) {
      const image = new Image();
      image.onload = () => {
        const canvas = document.createElement("canvas");
        canvas.width = image.width;
        canvas.height = image.height;
        const context = canvas.getContext("2d");
        context.drawImage(image, 0, 0);
        const colours = at.map(([x, y]) => Array.from(context.getImageData(Math.round(x), Math.round(y), 1, 1).data.slice(0, 3)));
        let cropped = null;
        if (part) {
          const piece = document.createElement("canvas");
          piece.width = Math.round(part.width);
          piece.height = Math.round(part.height);
          piece.getContext("2d").drawImage(canvas, -Math.round(part.left), -Math.round(part.top));
          cropped = piece.toDataURL("image/png");
        }
        done({ colours, cropped });
      };
      image.onerror = () => done({ error: "the screenshot did not decode" });
      image.src = `data:image/png;base64,${base64}`;
    },
    png,
    points,
    crop,
  );
}

function save(name, dataUrlOrBase64) {
  fs.mkdirSync(artifactsDir, { recursive: true });
  const file = path.join(artifactsDir, `${name}.png`);
  fs.writeFileSync(file, dataUrlOrBase64.replace(/^data:image\/png;base64,/, ""), "base64");
  return file;
}

const near = (colour, expected) => colour.every((value, i) => Math.abs(value - expected[i]) <= 3);
const at = (rect, [fx, fy]) => [rect.left + fx * rect.width, rect.top + fy * rect.height];

// Four pixels down the middle of a frame: just above its top edge, on the row that edge crosses,
// on the row its bottom edge crosses, just below it. A frame scaled to a fraction of a pixel
// covers the edge rows only in part.
function edgeRows(rect) {
  const x = rect.left + rect.width / 2;
  const top = Math.floor(rect.top);
  const bottom = Math.floor(rect.top + rect.height);
  return [[x, top - 1], [x, top], [x, bottom], [x, bottom + 1]];
}

// On those rows the deck blends into what lies around the frame: no brighter than either, so a
// dark deck gets no light seam along its edges. Answers what is wrong, or null.
function seam([above, top, bottom, below], background, where) {
  const bound = (outside) => outside.map((value, i) => Math.max(value, background[i]) + 3);
  const bad = [
    [top, bound(above)],
    [bottom, bound(below)],
  ].filter(([edge, limit]) => edge.some((value, i) => value > limit[i]));
  return bad.length ? `a light seam along the edge of the ${where}: ${bad.map(([edge]) => edge).join(" and ")}` : null;
}

// A page drawn without a compositor paints only when something changes: a one-pixel, all but
// transparent mark brings the paint the next screenshot waits for.
const NUDGE_PAINT = `
  const mark = document.createElement("div");
  mark.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;background:rgba(0,0,0,0.004);pointer-events:none";
  setTimeout(() => document.body.append(mark), 50);
  setTimeout(() => mark.remove(), 1000);`;

describe("a deck on the audience window, the stage and the thumbnails", () => {
  let app;
  before(async () => {
    app = await startApp();
    const { driver } = app;
    await driver.wait(until.elementLocated(By.xpath("//button[normalize-space(.)='Skip']")), 20000).click();
  });
  after(async () => {
    await app?.stop();
  });

  async function inFrame(locator, script) {
    const { driver } = app;
    await driver.switchTo().frame(await driver.findElement(locator));
    try {
      return await driver.executeScript(script);
    } finally {
      await driver.switchTo().defaultContent();
    }
  }

  async function present(file) {
    const { driver } = app;
    const back = await driver.findElements(By.xpath("//header//button[contains(normalize-space(.), 'Back')]"));
    if (back.length > 0) await back[0].click();
    const tab = await driver.wait(until.elementLocated(By.css("nav[aria-label=Library] [title=Slides]")), 10000);
    await tab.click();
    const box = await driver.wait(until.elementLocated(By.css("input[placeholder^='Paste a URL']")), 10000);
    await box.sendKeys(file, Key.ENTER);
    await driver.wait(until.elementLocated(By.css("[role=toolbar]")), 20000);
    const stage = By.css("iframe[src*='preview=true']");
    await driver.wait(until.elementLocated(stage), 10000);
    await waitFor(() => inFrame(stage, "return document.readyState === 'complete'"), 20000, "the deck on the stage");
    const thumb = By.css("[data-slide-index='0'] iframe");
    await driver.wait(until.elementLocated(thumb), 10000);
    await waitFor(
      () => inFrame(thumb, "return document.readyState === 'complete' && document.body.innerText.length > 0"),
      20000,
      "the first thumbnail's slide page",
    );
    await waitFor(() => inFrame(stage, SETTLED), 20000, "the deck on the stage to settle");
    await waitFor(() => inFrame(thumb, SETTLED), 20000, "the first thumbnail to settle");
    await waitFor(() => driver.executeScript(SETTLED), 20000, "the console to settle");
  }

  for (const { name, file, background, skip = false } of DECKS) {
    test(`${name}`, { skip }, async (t) => {
      const { driver } = app;
      await present(file);
      const main = await driver.getWindowHandle();

      // Every check is collected, so that the screenshots are taken whatever fails.
      const faults = [];
      const check = (ok, what) => {
        if (!ok) faults.push(what);
      };

      // The thumbnails: laid out as the stage lays out a slide, scaled into their box.
      const thumb = By.css("[data-slide-index='0'] iframe");
      const size = await inFrame(thumb, "return [innerWidth, innerHeight]");
      check(size[0] === 1920 && size[1] === 1080, `the thumbnail lays its slide out at ${size.join(" x ")}`);
      const layout = await driver.executeScript(
        `const rectOf = ${rectOf};
         const item = document.querySelector("[data-slide-index='0']");
         const frame = item.querySelector("iframe");
         const badge = [...item.querySelectorAll("span")].find((span) => span.textContent.trim() === "1");
         return { frame: rectOf(frame), box: rectOf(frame.parentElement), badge: rectOf(badge),
                  column: rectOf(document.querySelector("aside[aria-label=Slides]")),
                  stage: rectOf(document.querySelector("iframe[src*='preview=true']")) };`,
      );
      const { frame, box, badge } = layout;
      check(
        Math.abs(frame.width - box.width) < 1 && Math.abs(frame.height - box.height) < 1,
        `the thumbnail's slide fills its box: ${JSON.stringify({ frame, box })}`,
      );
      const overlaps =
        badge.left < box.left + box.width &&
        box.left < badge.left + badge.width &&
        badge.top < box.top + box.height &&
        box.top < badge.top + badge.height;
      check(!overlaps, `the number badge lies off the slide: ${JSON.stringify({ badge, box })}`);

      await driver.executeScript(NUDGE_PAINT);
      const presenter = await readScreenshot(
        driver,
        [at(layout.stage, EMPTY_SPOT), at(box, EMPTY_SPOT), ...edgeRows(layout.stage), ...edgeRows(box)],
        layout.column,
      );
      t.diagnostic(`thumbnails: ${save(`views-${name}-thumbnails`, presenter.cropped)}`);
      t.diagnostic(`presenter: ${save(`views-${name}-presenter`, await driver.takeScreenshot())}`);

      // The audience window, in a shape that shows its letterbox.
      await driver.findElement(By.css("[title^='Open audience window']")).click();
      await enterAudienceWindow(driver);
      try {
        await driver.manage().window().setRect(AUDIENCE_SIZE);
      } catch {
        // a window manager may refuse; the size it has is measured below
      }
      const deckFrame = await waitFor(() => driver.findElement(By.id("s")), 10000, "the deck frame");
      await driver.switchTo().frame(deckFrame);
      await waitFor(() => driver.executeScript("return document.readyState === 'complete'"), 20000, "the deck in the audience window");
      await waitFor(() => driver.executeScript(SETTLED), 20000, "the deck in the audience window to settle");
      await driver.switchTo().defaultContent();
      await waitFor(() => driver.executeScript(SETTLED), 20000, "the audience window to settle");
      const audienceLayout = await driver.executeScript(
        `return { frame: (${rectOf})(document.getElementById("s")), width: innerWidth, height: innerHeight };`,
      );
      const f = audienceLayout.frame;
      const bands = [];
      if (f.top >= 4) bands.push([audienceLayout.width / 2, f.top / 2], [audienceLayout.width / 2, f.top + f.height + f.top / 2]);
      if (f.left >= 4) bands.push([f.left / 2, audienceLayout.height / 2], [f.left + f.width + f.left / 2, audienceLayout.height / 2]);
      await driver.executeScript(NUDGE_PAINT);
      const audience = await readScreenshot(driver, [at(f, EMPTY_SPOT), ...edgeRows(f), ...bands], {
        left: 0,
        top: 0,
        width: audienceLayout.width,
        height: audienceLayout.height,
      });
      t.diagnostic(`audience: ${save(`views-${name}-audience`, audience.cropped)}`);
      await driver.switchTo().window(main);
      assert.equal((await invoke(driver, "close_audience_window", {}, 10000)).ok, true);
      await waitFor(async () => (await driver.getAllWindowHandles()).length === 1, 10000, "the audience window to close");

      check(bands.length > 0, `the audience window has a letterbox: ${JSON.stringify(audienceLayout)}`);
      const [inAudience, ...audienceRest] = audience.colours;
      for (const colour of audienceRest.slice(4)) check(colour.every((value) => value === 0), `the letterbox is ${colour}`);
      if (background) {
        const [onStage, inThumbnail, ...presenterRest] = presenter.colours;
        check(near(inAudience, background), `behind the slide in the audience window: ${inAudience}`);
        check(near(onStage, background), `behind the slide on the stage: ${onStage}`);
        check(near(inThumbnail, background), `behind the slide in its thumbnail: ${inThumbnail}`);
        check(!seam(audienceRest.slice(0, 4), background, "audience frame"), seam(audienceRest.slice(0, 4), background, "audience frame"));
        check(!seam(presenterRest.slice(0, 4), background, "stage"), seam(presenterRest.slice(0, 4), background, "stage"));
        check(!seam(presenterRest.slice(4, 8), background, "thumbnail"), seam(presenterRest.slice(4, 8), background, "thumbnail"));
      }
      assert.deepEqual(faults, []);
    });
  }
});
