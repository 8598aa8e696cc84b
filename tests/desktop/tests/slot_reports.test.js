// The console's slot buttons in the real window. They come from the deck's own page in the stage
// alone: a frame the deck nests, posting 400 forged slots to the console again and again, adds
// none. And a deck that declares many real slots still leaves the slide and every other tool in
// view: the slot buttons scroll in a strip of their own.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By, Key, until } from "selenium-webdriver";
import { saveScreenshot, skipOnboarding, startApp, waitFor } from "../support/app.js";

const REAL_SLOTS = 120;
const FORGED_SLOTS = 400;

function manySlotsDeck() {
  const slots = Array.from(
    { length: REAL_SLOTS },
    (_, i) => `<div data-image-slot="real-${i}" style="display:inline-block;width:40px;height:40px"></div>`,
  ).join("");
  return `<!DOCTYPE html>
<html><head><meta name="generator" content="tessavaron"><title>many slots</title></head>
<body>
<div class="slide" data-slide="0"><h1>Many slots</h1>${slots}</div>
<div class="slide" data-slide="1"><h1>Second</h1></div>
<script>
  // A frame of the deck's own, which reports slots to the console as the stage would.
  const nested = document.createElement("iframe");
  nested.srcdoc = "<script>" +
    "const slots = Array.from({ length: ${FORGED_SLOTS} }, (_, i) => ({ id: 'forged-' + i, slide: 0, hasImage: false }));" +
    "setInterval(() => top.postMessage({ type: 'image-slots', slots }, '*'), 200);" +
    "<\\/script>";
  document.querySelector(".slide").append(nested);
</script>
</body></html>
`;
}

describe("slot buttons", () => {
  let app;
  let folder;
  before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), "tessavaron-slot-reports-"));
    fs.writeFileSync(path.join(folder, "many-slots.html"), manySlotsDeck());
    app = await startApp();
    await skipOnboarding(app.driver);
  });
  after(async () => {
    await app?.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  });

  test("come from the stage's deck alone, and leave the slide and the tools in view", async (t) => {
    const { driver } = app;
    await driver.findElement(By.css("nav[aria-label=Library] [title=Slides]")).click();
    const box = await driver.wait(until.elementLocated(By.css("input[placeholder^='Paste a URL']")), 10000);
    await box.sendKeys(path.join(folder, "many-slots.html"), Key.ENTER);
    await driver.wait(until.elementLocated(By.css("[role=toolbar]")), 20000);
    // The console counts the forged reports that reach its window, after its own listener has
    // taken each of them.
    await driver.executeScript(
      `window.forgedReports = 0;
       addEventListener("message", (event) => {
         if (event.data?.type === "image-slots" && String(event.data.slots?.[0]?.id).startsWith("forged-")) {
           window.forgedReports += 1;
         }
       });`,
    );
    await waitFor(
      async () =>
        (await driver.executeScript(`return document.querySelectorAll("button[title^='Upload image']").length`)) > 0,
      20000,
      "slot buttons in the toolbar",
    );
    // Several forged reports have been handled (and their effects drawn) by the time the fifth
    // one arrives.
    await waitFor(
      async () => (await driver.executeScript("return window.forgedReports")) >= 5,
      20000,
      "forged reports reaching the console",
    );

    const seen = await driver.executeScript(
      `const rectOf = (element) => {
         const r = element.getBoundingClientRect();
         return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
       };
       const toolbar = document.querySelector("[role=toolbar]");
       const strip = document.querySelector("[data-slot=image-slots]");
       const isSlot = (b) => /^(Upload|Replace) image "/.test(b.title);
       const buttons = [...toolbar.querySelectorAll("button")];
       const slotTitles = buttons.filter(isSlot).map((b) => b.title);
       const tools = buttons.filter((b) => !isSlot(b));
       return {
         slots: slotTitles.length,
         forged: slotTitles.filter((title) => title.includes("forged")).length,
         stage: rectOf(document.querySelector("iframe[src*='preview=true']").parentElement.parentElement),
         toolbar: rectOf(toolbar),
         tools: tools.map((b) => ({ title: b.title, ...rectOf(b) })),
         strip: strip && { ...rectOf(strip), scrollWidth: strip.scrollWidth, clientWidth: strip.clientWidth },
         view: { width: innerWidth, height: innerHeight },
       };`,
    );
    t.diagnostic(`presenter: ${await saveScreenshot(driver, "slot-reports-presenter")}`);
    assert.equal(seen.forged, 0, "no button of a forged slot");
    assert.equal(seen.slots, REAL_SLOTS, "one button per slot of the deck");

    const inView = (r) => r.left >= 0 && r.top >= 0 && r.right <= seen.view.width && r.bottom <= seen.view.height;
    const hidden = seen.tools.filter((tool) => !inView(tool)).map((tool) => tool.title);
    assert.deepEqual(hidden, [], "every other tool is in view");
    assert.ok(seen.tools.every((tool) => tool.top >= seen.toolbar.top && tool.bottom <= seen.toolbar.bottom));
    // One row of buttons, however many slots: the stage keeps the rest of the column.
    assert.ok(seen.toolbar.height < 2 * 36, `the toolbar is one row high (${seen.toolbar.height} px)`);
    assert.ok(inView(seen.stage), `the slide is in view: ${JSON.stringify(seen.stage)}`);
    assert.ok(
      seen.stage.height > seen.view.height / 2,
      `the slide keeps its room: ${seen.stage.height} of ${seen.view.height} px`,
    );
    assert.ok(seen.strip && inView(seen.strip), "the slot strip is in view");
    assert.ok(seen.strip.scrollWidth > seen.strip.clientWidth, "the slots beyond the strip scroll");

    // The last slot is reached by scrolling the strip, and takes a click there.
    const last = await driver.findElement(By.css(`[data-slot=image-slots] button[title='Upload image "real-${REAL_SLOTS - 1}"']`));
    await driver.executeScript("arguments[0].scrollIntoView({ inline: 'end', block: 'nearest' })", last);
    const lastRect = await driver.executeScript(
      `const r = arguments[0].getBoundingClientRect();
       const s = document.querySelector("[data-slot=image-slots]").getBoundingClientRect();
       return { inside: r.left >= s.left - 1 && r.right <= s.right + 1 };`,
      last,
    );
    assert.ok(lastRect.inside, "the last slot scrolls into the strip");
  });
});
