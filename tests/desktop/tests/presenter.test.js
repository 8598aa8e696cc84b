// The presenter's console in the real window: the sample deck presented, the audience window
// following the presenter's keys, and a picture pasted into a slot reaching the audience.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By, Key, until } from "selenium-webdriver";
import { PAGE_SETTLED, SAMPLE_DECK, frameMessagesTaken, sampleWorkFolder, saveScreenshot, startApp, waitFor } from "../support/app.js";
import { spawn } from "node:child_process";
import { inAudienceDeck } from "../support/deck_windows.js";
import { pastePicture } from "../support/paste.js";
import { run, typeKeys } from "../support/stopped_pages.js";

const SAMPLE = SAMPLE_DECK;
// The sample's one image slot, on its ninth slide.
const SLOT = "intro-photo";
const SLOT_SLIDE = 8;

async function screenshot(driver, name) {
  // The pointer rests on the top bar's file name, so no button shows its hover look.
  await driver.actions().move({ origin: await driver.findElement(By.css("[data-slot=file-name]")) }).perform();
  // The hover looks fade out: the picture is taken once every fade has ended.
  await waitFor(
    () => driver.executeScript(PAGE_SETTLED),
    10000,
    "the console's fades to end",
  );
  // Once settled the page paints no more, and the driver's picture waits for a paint: the shared
  // helper brings one.
  return saveScreenshot(driver, name);
}

// Keys go to the presenter's page itself: looking into a frame leaves the focus in that frame,
// so a click on the top bar's file name brings it back first, as the presenter's own click would.
async function pressKey(driver, key) {
  await driver.findElement(By.css("[data-slot=file-name]")).click();
  await driver.actions().sendKeys(key).perform();
}

const button = (text) => By.xpath(`//button[normalize-space(.)='${text}']`);

// The index of the slide the deck shows, read inside the frame that holds it.
function shownSlide() {
  const active = document.querySelector(".slide.active");
  return active ? Number(active.dataset.slide) : -1;
}

describe("the presenter view", () => {
  let app;
  let work;
  let main;
  let audience;
  before(async () => {
    // A copy of the samples folder as the working directory: uploads land beside the deck.
    work = sampleWorkFolder("tessavaron-presenter-");
    app = await startApp({ cwd: work });
    fs.mkdirSync(path.join(app.home, ".tessavaron"), { recursive: true });
  });
  after(async () => {
    await app?.stop();
    if (work) fs.rmSync(work, { recursive: true, force: true });
  });

  // Runs `script` inside the frame found by `frameLocator`, then returns to the main page.
  async function inFrame(frameLocator, script, ...args) {
    const { driver } = app;
    await driver.switchTo().frame(await driver.findElement(frameLocator));
    try {
      return await driver.executeScript(script, ...args);
    } finally {
      await driver.switchTo().defaultContent();
    }
  }

  // The same inside the audience window's deck frame.
  function inAudience(script, ...args) {
    return inAudienceDeck(app.driver, { main, audience }, script, ...args);
  }

  test("the sample opens in the presenter with its stage and thumbnail frames loaded", async () => {
    const { driver } = app;
    await driver.wait(until.elementLocated(button("Skip")), 20000).click();
    await driver.wait(until.elementLocated(By.xpath("//button[contains(., 'Try a Sample')]")), 10000).click();
    await driver.wait(until.elementLocated(By.css("[role=toolbar]")), 20000);
    main = await driver.getWindowHandle();
    assert.match(await driver.findElement(By.css("[data-slot=slide-of]")).getText(), /^Slide 1 of 11$/);

    // The stage's preview frame holds the deck from the local server.
    const stageFrame = By.css("iframe[src*='preview=true']");
    await driver.wait(until.elementLocated(stageFrame), 10000);
    await waitFor(
      () => inFrame(stageFrame, "return document.querySelectorAll('.slide').length === 11"),
      15000,
      "the deck in the stage frame",
    );
    // Thumbnail frames load their slide pages although the app's page is on its own scheme.
    const firstThumb = By.css("[data-slide-index='0'] iframe");
    await driver.wait(until.elementLocated(firstThumb), 10000);
    await waitFor(
      () => inFrame(firstThumb, "return document.querySelectorAll('.slide').length === 1 && document.body.innerText.length > 0"),
      15000,
      "the first thumbnail's slide page",
    );
    const framed = await driver.findElements(By.css("[data-slide-index] iframe"));
    assert.ok(framed.length >= 3 && framed.length <= 11, `${framed.length} thumbnail frames`);
    // Slot buttons appear once the stage frame has reported the deck's slots (none on slide 1):
    // the report goes right after the slot's upload input is added, and the console has taken it
    // once it has taken a later message of the frame.
    await waitFor(
      () => inFrame(stageFrame, `return document.querySelector('[data-image-slot="${SLOT}"] input[type=file]') !== null`),
      15000,
      "the stage's slot report",
    );
    await frameMessagesTaken(driver, stageFrame);
    assert.equal((await driver.findElements(By.css(`[title='Upload image "${SLOT}"']`))).length, 0);
    await screenshot(driver, "presenter-1200x800");
  });

  test("Start Presentation runs the clock and closes the thumbnail column", async () => {
    const { driver } = app;
    await driver.findElement(button("Start Presentation")).click();
    await driver.wait(until.elementLocated(button("End Presentation")), 5000);
    assert.equal((await driver.findElements(By.css("[aria-label=Slides]"))).length, 0);
    const timer = await driver.findElement(By.css("[data-slot=presentation-timer]"));
    await driver.wait(async () => (await timer.getText()) === "00:01", 5000);
  });

  test("the audience window follows ArrowRight", async () => {
    const { driver } = app;
    await driver.findElement(By.css("[title^='Open audience window']")).click();
    const handles = await waitFor(async () => {
      const all = await driver.getAllWindowHandles();
      return all.length === 2 ? all : null;
    }, 15000, "the audience window");
    audience = handles.find((handle) => handle !== main);
    await waitFor(async () => (await inAudience(shownSlide)) === 0, 15000, "the audience on slide 1");

    await driver.switchTo().window(main);
    // The new window opened without taking the keyboard from the presenter's.
    assert.equal(await driver.executeScript("return document.hasFocus()"), true, "the main window keeps the focus");
    await pressKey(driver, Key.ARROW_RIGHT);
    await waitFor(async () => (await inAudience(shownSlide)) === 1, 10000, "the audience on slide 2");
    assert.match(await driver.findElement(By.css("[data-slot=slide-of]")).getText(), /^Slide 2 of 11$/);
    await waitFor(
      () => inFrame(By.css("iframe[src*='preview=true']"), shownSlide).then((slide) => slide === 1),
      10000,
      "the stage on slide 2",
    );
  });

  test("a presentation remote's PageDown and PageUp move the presenter and the audience", async () => {
    const { driver } = app;
    await pressKey(driver, Key.PAGE_DOWN);
    await waitFor(async () => (await inAudience(shownSlide)) === 2, 10000, "the audience on slide 3");
    assert.match(await driver.findElement(By.css("[data-slot=slide-of]")).getText(), /^Slide 3 of 11$/);
    await pressKey(driver, Key.PAGE_UP);
    await waitFor(async () => (await inAudience(shownSlide)) === 1, 10000, "the audience back on slide 2");
  });

  test("a deck script that focuses the stage frame gives the keyboard back at once", async () => {
    const { driver } = app;
    const slideOf = () => driver.findElement(By.css("[data-slot=slide-of]")).getText();
    await inFrame(By.css("iframe[src*='preview=true']"), "window.focus(); document.body.tabIndex = 0; document.body.focus();");
    await waitFor(
      () => driver.executeScript("return document.hasFocus() && document.activeElement.tagName !== 'IFRAME'"),
      5000,
      "the focus back on the presenter's page",
    );
    // No click first: the key goes wherever the focus is.
    await driver.actions().sendKeys(Key.ARROW_RIGHT).perform();
    await waitFor(async () => /^Slide 3 of 11$/.test(await slideOf()), 5000, "the presenter on slide 3");
    await pressKey(driver, Key.ARROW_LEFT);
    await waitFor(async () => /^Slide 2 of 11$/.test(await slideOf()), 5000, "the presenter back on slide 2");
  });

  test("a pen stroke on the stage is drawn on the audience's canvas", async () => {
    const { driver } = app;
    await pressKey(driver, "p");
    const overlay = await driver.wait(until.elementLocated(By.css("[data-slot=tool-overlay]")), 5000);
    const { width, height } = await overlay.getRect();
    // A level stroke through the middle, from 0.3 to 0.7 of the slide's width, in small steps.
    const actions = driver.actions({ async: true }).move({ origin: overlay, x: Math.round(-0.2 * width), y: 0 }).press();
    for (let step = 1; step <= 16; step++) {
      actions.move({ origin: overlay, x: Math.round((-0.2 + (0.4 * step) / 16) * width), y: 0, duration: 25 });
    }
    await actions.release().perform();
    assert.ok(width > 300 && height > 150, `the stage is ${width} x ${height}`);

    // Pixels of the audience's annotation canvas at fractions of its page.
    const pixelAt = (fx, fy) => {
      const canvas = document.getElementById("annotation-canvas");
      if (!canvas) return null;
      const x = Math.round(fx * canvas.width);
      const y = Math.round(fy * canvas.height);
      return [...canvas.getContext("2d").getImageData(x, y, 1, 1).data];
    };
    const onStroke = await waitFor(
      async () => {
        const pixel = await inAudience(pixelAt, 0.5, 0.5);
        return pixel && pixel[3] > 200 ? pixel : null;
      },
      10000,
      "the stroke on the audience side",
    );
    assert.ok(onStroke[0] > 200 && onStroke[1] < 60 && onStroke[2] < 60, `stroke pixel ${onStroke}`);
    assert.deepEqual(await inAudience(pixelAt, 0.5, 0.25), [0, 0, 0, 0], "nothing off the stroke");
    await pressKey(driver, Key.ESCAPE);
    await driver.wait(async () => (await driver.findElements(By.css("[data-slot=tool-overlay]"))).length === 0, 5000);
  });

  test("a picture pasted on the slot's slide is uploaded and shown to the audience", async () => {
    const { driver } = app;
    // One key at a time: the store moves on only once the native side has taken a step.
    const position = await driver.findElement(By.css("[data-slot=slide-of]"));
    for (let slide = 2; slide <= SLOT_SLIDE; slide++) {
      await pressKey(driver, Key.ARROW_RIGHT);
      await driver.wait(async () => (await position.getText()) === `Slide ${slide + 1} of 11`, 5000);
    }
    await waitFor(async () => (await inAudience(shownSlide)) === SLOT_SLIDE, 10000, "the slot's slide");
    await driver.wait(until.elementLocated(By.css(`[title='Upload image "${SLOT}"']`)), 10000);

    // The page's paste handler gets a clipboard holding one PNG, as a paste of a copied picture.
    const pasted = await pastePicture(driver, { size: 64, colour: "#00b4ff" });
    assert.equal(pasted, true, "the view took the paste");
    const stored = path.join(work, "samples", "assets", `${SLOT}.png`);
    await waitFor(() => fs.existsSync(stored), 10000, "the stored picture");
    // The upload's answer was readable from the app's page: the slot now offers a replacement.
    await driver.wait(until.elementLocated(By.css(`[title='Replace image "${SLOT}"']`)), 10000);
    const audienceImage = await waitFor(
      () =>
        inAudience(
          (slot) => {
            const image = document.querySelector(`[data-image-slot="${slot}"] img.slot-image`);
            return image && image.complete && image.naturalWidth === 64 ? image.getAttribute("src") : null;
          },
          SLOT,
        ),
      10000,
      "the picture on the audience side",
    );
    assert.match(audienceImage, new RegExp(`assets/${SLOT}\\.png\\?t=\\d+$`));
    // The rebuilt stage shows it too.
    await waitFor(
      () =>
        inFrame(
          By.css("iframe[src*='preview=true']"),
          (slot) => document.querySelector(`[data-image-slot="${slot}"] img.slot-image`)?.naturalWidth === 64,
          SLOT,
        ),
      10000,
      "the picture on the stage",
    );
  });

  // Under Xvfb with no window manager the audience window stays stacked over the console, and the
  // typed Ctrl+V has not been seen reaching the console's page: until it does, this is left out.
  const CTRL_V_UNREACHED = "a real Ctrl+V does not reach the console under Xvfb while the audience window lies over it";
  test("a picture on the system clipboard, pasted with a real Ctrl+V, replaces the slot's picture", { skip: CTRL_V_UNREACHED }, async () => {
    const { driver } = app;
    // A 48-pixel orange PNG, offered on the display's clipboard by xclip for as long as it runs.
    const picture = path.join(work, "clipboard.png");
    await run("convert", ["-size", "48x48", "xc:#ff8800", picture]);
    const owner = spawn("xclip", ["-quiet", "-selection", "clipboard", "-t", "image/png", "-i", picture], {
      stdio: "ignore",
    });
    try {
      await waitFor(
        async () => (await run("xclip", ["-selection", "clipboard", "-t", "TARGETS", "-o"])).stdout.includes("image/png"),
        10000,
        "the picture on the clipboard",
      );
      await typeKeys(app, "ctrl+v");
      const stored = path.join(work, "samples", "assets", `${SLOT}.png`);
      // The stored file is the clipboard's picture, written anew as PNG by the shell.
      await waitFor(
        () => {
          const bytes = fs.existsSync(stored) ? fs.readFileSync(stored) : Buffer.alloc(0);
          return bytes.length > 24 && bytes.readUInt32BE(16) === 48 && bytes.readUInt32BE(20) === 48;
        },
        15000,
        "the pasted picture stored in the slot",
      );
      await waitFor(
        () =>
          inAudience(
            (slot) => document.querySelector(`[data-image-slot="${slot}"] img.slot-image`)?.naturalWidth === 48,
            SLOT,
          ),
        10000,
        "the pasted picture on the audience side",
      );
      await waitFor(
        () =>
          inFrame(
            By.css("iframe[src*='preview=true']"),
            (slot) => document.querySelector(`[data-image-slot="${slot}"] img.slot-image`)?.naturalWidth === 48,
            SLOT,
          ),
        10000,
        "the pasted picture on the stage",
      );
      await screenshot(driver, "presenter-pasted-from-clipboard");
    } finally {
      owner.kill();
      await driver.switchTo().window(main);
    }
  });

  test("screenshots: zen mode, the palette, and the small window", async () => {
    const { driver } = app;
    await driver.findElement(By.css("[title^='Zen mode']")).click();
    await screenshot(driver, "presenter-zen-1200x800");
    await driver.findElement(By.css("[title='Exit zen mode']")).click();
    await driver.findElement(By.css("[title='Toggle slide panel']")).click();
    await driver.findElement(By.css("[title='Color picker']")).click();
    await driver.wait(until.elementLocated(By.css("[data-slot=color-palette]")), 5000);
    await screenshot(driver, "presenter-palette-1200x800");
    await pressKey(driver, Key.ESCAPE);
    await driver.wait(async () => (await driver.findElements(By.css("[data-slot=color-palette]"))).length === 0, 5000);

    await driver.manage().window().setRect({ width: 900, height: 600 });
    await waitFor(
      async () => (await driver.executeScript("return window.innerWidth")) === 900,
      5000,
      "the window at 900 x 600",
    );
    await screenshot(driver, "presenter-900x600");
    await driver.findElement(By.css("[title^='Zen mode']")).click();
    await screenshot(driver, "presenter-zen-900x600");
    await driver.findElement(By.css("[title='Exit zen mode']")).click();
    await driver.findElement(By.css("[title='Color picker']")).click();
    await screenshot(driver, "presenter-palette-900x600");
    await driver.findElement(By.css("[title='Color picker']")).click();
  });
});
