// The console whose stage shows the slide pages (after "Reload without deck scripts"): no script
// of the deck runs there, yet a slide with an image slot keeps its slot button, and a picture put
// into it is stored and shows in the audience window, on the stage and in the slide's thumbnail.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By, Key, until } from "selenium-webdriver";
import { saveScreenshot, skipOnboarding, startApp, waitFor } from "../support/app.js";
import { inAudienceDeck } from "../support/deck_windows.js";
import { pastePicture } from "../support/paste.js";
import { openDeck, stageFrame } from "../support/stopped_pages.js";

const SLOT = "hero";

// The slot's picture in a slide page, once it has loaded at the pasted size: its address.
const SHOWN_PICTURE = `const image = document.querySelector('[data-image-slot="${SLOT}"] img.slot-image');
  return image && image.complete && image.naturalWidth === 48 ? image.getAttribute("src") : null;`;

const DECK = `<!DOCTYPE html>
<html><head><meta name="generator" content="tessavaron"><title>slots without scripts</title></head>
<body>
<div class="slide"><h1>One</h1></div>
<div class="slide"><h1>Two</h1><div data-image-slot="${SLOT}" style="width:320px;height:200px"></div></div>
<div class="slide"><h1>Three</h1></div>
</body></html>
`;

describe("a stage of slide pages", () => {
  let app;
  let folder;
  before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), "tessavaron-pages-slots-"));
    fs.writeFileSync(path.join(folder, "slots.html"), DECK);
    app = await startApp();
    await skipOnboarding(app.driver);
  });
  after(async () => {
    await app?.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  });

  test("keeps the slot buttons of the deck's slides, and an upload shows on the audience window and the stage", async (t) => {
    const { driver } = app;
    const deck = path.join(folder, "slots.html");
    const port = await openDeck(driver, deck);
    const main = await driver.getWindowHandle();
    // The console at the address the program loads it at anew without the deck's scripts. A page may load the app's own pages only by reloading itself.
    await driver.executeScript(
      `const address = new URL(location.href);
       address.pathname = "/present";
       address.search = new URLSearchParams({ file: arguments[0], slide: "1", port: String(arguments[1]), stage: "pages" }).toString();
       address.hash = "";
       history.replaceState(null, "", address.href);
       location.reload();`,
      deck,
      port,
    );
    const stageShows = async (page) => {
      const frames = await driver.findElements(stageFrame);
      return frames.length === 1 && page.test(await frames[0].getAttribute("src"));
    };
    await waitFor(() => stageShows(new RegExp(`:${port}/slide/\\d+$`)), 20000, "the stage of slide pages");
    // The console shows the session's slide, which the program reloads it at; this session is
    // still on the first, so the presenter moves it to the slot's slide.
    // The console loaded anew may still be coming up: its top bar is waited for, not assumed.
    await driver.wait(until.elementLocated(By.css("[data-slot=file-name]")), 20000).click();
    await driver.actions().sendKeys(Key.ARROW_RIGHT).perform();
    await waitFor(() => stageShows(new RegExp(`:${port}/slide/1$`)), 20000, "the stage showing the page of slide 2");
    const sandbox = await driver.findElement(stageFrame).getAttribute("sandbox");
    assert.equal(sandbox, "allow-same-origin", "no script runs in the stage");
    await driver.wait(until.elementLocated(By.css(`[title='Upload image "${SLOT}"']`)), 15000);

    await driver.findElement(By.css("[title^='Open audience window']")).click();
    const audience = await waitFor(async () => {
      const all = await driver.getAllWindowHandles();
      return all.length === 2 ? all.find((handle) => handle !== main) : null;
    }, 15000, "the audience window");
    const inAudience = (script, ...args) => inAudienceDeck(driver, { main, audience }, script, ...args);
    await waitFor(
      () => inAudience((slot) => document.querySelector(`[data-image-slot="${slot}"]`) !== null, SLOT).catch(() => false),
      15000,
      "the deck in the audience window",
    );

    assert.equal(await pastePicture(driver, { size: 48, colour: "#ff8800" }), true, "the console took the paste");
    const stored = path.join(folder, "assets", `${SLOT}.png`);
    await waitFor(() => fs.existsSync(stored), 10000, "the stored picture");
    await driver.wait(until.elementLocated(By.css(`[title='Replace image "${SLOT}"']`)), 10000);
    const shown = await waitFor(
      () =>
        inAudience((slot) => {
          const image = document.querySelector(`[data-image-slot="${slot}"] img.slot-image`);
          return image && image.complete && image.naturalWidth === 48 ? image.getAttribute("src") : null;
        }, SLOT).catch(() => null),
      15000,
      "the picture in the audience window",
    );
    assert.match(shown, new RegExp(`assets/${SLOT}\\.png\\?t=\\d+$`));

    // The stage and the slide's thumbnail run no script: their slide pages, loaded anew after
    // the upload, carry the picture themselves. A frame replaced while it is looked into is
    // looked into again.
    const pictureIn = async (frame) => {
      try {
        await driver.switchTo().frame(await driver.findElement(frame));
        return await driver.executeScript(SHOWN_PICTURE);
      } catch {
        return null;
      } finally {
        await driver.switchTo().defaultContent();
      }
    };
    const thumbnail = By.css("[data-slot=slide-thumbnails] [data-slide-index='1'] iframe");
    if ((await driver.findElements(thumbnail)).length === 0) {
      await driver.findElement(By.css("[title='Toggle slide panel']")).click();
    }
    for (const [frame, where] of [
      [stageFrame, "the stage"],
      [thumbnail, "the thumbnail of slide 2"],
    ]) {
      const staged = await waitFor(() => pictureIn(frame), 15000, `the picture in ${where}`);
      assert.match(staged, new RegExp(`^/slides/assets/${SLOT}\\.png\\?t=\\d+$`), where);
    }
    t.diagnostic(`console: ${await saveScreenshot(driver, "pages-stage-slots")}`);
  });
});
