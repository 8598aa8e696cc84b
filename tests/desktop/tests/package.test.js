// The Debian package as a user gets it: unpacked with dpkg-deb, its program started from a folder
// that holds no samples, finds the sample deck the package installed beside it and presents it
// from a copy in the per-user data folder, whose image slot the presenter can fill while no file
// of the package changes.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By, Key, until } from "selenium-webdriver";
import { invoke, repoRoot, saveScreenshot, skipOnboarding, startApp, waitFor } from "../support/app.js";
import { pastePicture } from "../support/paste.js";

// scripts/package.sh names the package it built; without it, the one in the build folder.
function packageFile() {
  if (process.env.TESSAVARON_DEB) return process.env.TESSAVARON_DEB;
  const build = process.env.TESSAVARON_BUILD ?? path.join(repoRoot, "build");
  const found = fs.existsSync(build) ? fs.readdirSync(build).filter((name) => /^tessavaron_.*\.deb$/.test(name)) : [];
  return found.length === 1 ? path.join(build, found[0]) : null;
}

// Every file and folder under a root, with its bytes, mode and modification time.
function snapshot(root) {
  const taken = {};
  const walk = (dir) => {
    for (const name of fs.readdirSync(dir).sort()) {
      const file = path.join(dir, name);
      const info = fs.lstatSync(file);
      const bytes = info.isFile() ? fs.readFileSync(file).toString("base64") : null;
      taken[path.relative(root, file)] = [info.mode, info.mtimeMs, bytes];
      if (info.isDirectory()) walk(file);
    }
  };
  walk(root);
  return taken;
}

// The sample's one image slot, on its ninth slide.
const SLOT = "intro-photo";
const SLOT_SLIDE = 8;

const deb = packageFile();
const skip = deb ? false : "no package built: scripts/package.sh builds it in the build folder";

describe("the program of the Debian package", { skip }, () => {
  let unpacked;
  let workdir;
  let app;
  before(async () => {
    assert.ok(fs.existsSync(deb), `the package is missing: ${deb}`);
    unpacked = fs.mkdtempSync(path.join(os.tmpdir(), "tessavaron-deb-"));
    execFileSync("dpkg-deb", ["-x", deb, unpacked]);
    // A working folder without "samples" or "../samples": only the installed lookup can find one.
    workdir = fs.mkdtempSync(path.join(os.tmpdir(), "tessavaron-nosamples-"));
    fs.mkdirSync(path.join(workdir, "empty"));
    app = await startApp({ cwd: path.join(workdir, "empty"), binary: path.join(unpacked, "usr/bin/tessavaron") });
  });
  after(async () => {
    await app?.stop();
    for (const dir of [unpacked, workdir]) if (dir) fs.rmSync(dir, { recursive: true, force: true });
  });

  test("the library watches the folder of the sample's copy, never the package's", async () => {
    const { driver } = app;
    const packagedFiles = snapshot(unpacked);
    const copies = path.join(fs.realpathSync(app.home), ".tessavaron", "samples");
    assert.deepEqual(await invoke(driver, "get_watched_folders"), { ok: true, value: [copies] });
    const scanned = await invoke(driver, "scan_watched_folders");
    assert.equal(scanned.ok, true, JSON.stringify(scanned));
    const listed = scanned.value.map((deck) => deck.path);
    assert.ok(listed.includes(path.join(copies, "introducing-tessavaron.html")), listed.join(", "));
    assert.deepEqual(listed.filter((deck) => deck.startsWith(unpacked)), []);
    assert.deepEqual(snapshot(unpacked), packagedFiles, "no file of the package changed");
  });

  test("Try a Sample presents a copy of the packaged sample whose slot can be filled", async (t) => {
    const { driver } = app;
    const packagedFiles = snapshot(unpacked);
    await skipOnboarding(driver);
    const sample = await driver.wait(
      until.elementLocated(By.xpath("//button[contains(normalize-space(.), 'Try a Sample')]")),
      10000,
    );
    await sample.click();
    await driver.wait(async () => (await driver.getCurrentUrl()).includes("/present"), 20000);
    const copies = path.join(fs.realpathSync(app.home), ".tessavaron", "samples");
    const copy = path.join(copies, "introducing-tessavaron.html");
    assert.equal(new URL(await driver.getCurrentUrl()).searchParams.get("file"), copy);
    const packaged = path.join(unpacked, "usr/share/tessavaron/samples/introducing-tessavaron.html");
    assert.deepEqual(fs.readFileSync(copy), fs.readFileSync(packaged));

    // The presentation runs: the server serves the copied deck, slide by slide.
    const state = await waitFor(async () => {
      const reply = await invoke(driver, "get_presentation_state");
      return reply.ok && reply.value.slide_count > 1 ? reply.value : null;
    }, 20000, "the presentation's state");
    assert.equal(state.current_slide, 0);

    // On the slot's slide, a pasted picture fills the slot: it is stored beside the copy.
    const position = await driver.findElement(By.css("[data-slot=slide-of]"));
    for (let slide = 1; slide <= SLOT_SLIDE; slide++) {
      await driver.findElement(By.css("[data-slot=file-name]")).click();
      await driver.actions().sendKeys(Key.ARROW_RIGHT).perform();
      await driver.wait(async () => (await position.getText()).startsWith(`Slide ${slide + 1} of `), 5000);
    }
    await driver.wait(until.elementLocated(By.css(`[title='Upload image "${SLOT}"']`)), 10000);
    const pasted = await pastePicture(driver, { size: 64, colour: "#00b4ff" });
    assert.equal(pasted, true, "the view took the paste");
    const stored = path.join(copies, "assets", `${SLOT}.png`);
    await waitFor(() => fs.existsSync(stored), 10000, "the stored picture");
    await driver.wait(until.elementLocated(By.css(`[title='Replace image "${SLOT}"']`)), 10000);
    // The stage shows the picture from the copy's folder.
    await waitFor(async () => {
      await driver.switchTo().frame(await driver.findElement(By.css("iframe[src*='preview=true']")));
      try {
        return await driver.executeScript(
          (slot) => document.querySelector(`[data-image-slot="${slot}"] img.slot-image`)?.naturalWidth === 64,
          SLOT,
        );
      } finally {
        await driver.switchTo().defaultContent();
      }
    }, 10000, "the picture on the stage");
    const filled = await saveScreenshot(driver, "package-sample-slot-filled");
    t.diagnostic(`screenshot: ${filled}`);

    assert.deepEqual(snapshot(unpacked), packagedFiles, "no file of the package changed");
  });
});
