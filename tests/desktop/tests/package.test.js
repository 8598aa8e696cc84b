// The Debian package as a user gets it: unpacked with dpkg-deb, its program started from a folder
// that holds no samples, finds the sample deck the package installed beside it and presents it.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By, until } from "selenium-webdriver";
import { invoke, repoRoot, saveScreenshot, skipOnboarding, startApp, waitFor } from "../support/app.js";

// scripts/package.sh names the package it built; without it, the one in the build folder.
function packageFile() {
  if (process.env.TESSAVARON_DEB) return process.env.TESSAVARON_DEB;
  const build = process.env.TESSAVARON_BUILD ?? path.join(repoRoot, "build");
  const found = fs.existsSync(build) ? fs.readdirSync(build).filter((name) => /^tessavaron_.*\.deb$/.test(name)) : [];
  return found.length === 1 ? path.join(build, found[0]) : null;
}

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

  test("Try a Sample presents the packaged sample deck", async (t) => {
    const { driver } = app;
    await skipOnboarding(driver);
    const sample = await driver.wait(
      until.elementLocated(By.xpath("//button[contains(normalize-space(.), 'Try a Sample')]")),
      10000,
    );
    await sample.click();
    await driver.wait(async () => (await driver.getCurrentUrl()).includes("/present"), 20000);
    const packaged = fs.realpathSync(path.join(unpacked, "usr/share/tessavaron/samples/introducing-tessavaron.html"));
    assert.equal(new URL(await driver.getCurrentUrl()).searchParams.get("file"), packaged);

    // The presentation runs: the server serves the packaged deck, slide by slide.
    const state = await waitFor(async () => {
      const reply = await invoke(driver, "get_presentation_state");
      return reply.ok && reply.value.slide_count > 1 ? reply.value : null;
    }, 20000, "the presentation's state");
    assert.equal(state.current_slide, 0);
    const shot = await saveScreenshot(driver, "package-sample-presented");
    t.diagnostic(`screenshot: ${shot}`);
  });
});
