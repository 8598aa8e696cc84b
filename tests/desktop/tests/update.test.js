import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By, until } from "selenium-webdriver";
import { openTab, programPath, saveScreenshot, skipOnboarding, startApp } from "../support/app.js";
import { sha256, signWithForeignKey, startReleaseServer } from "../support/release_server.js";

// The update check and install of the real program against a loopback release server, which the
// program takes in place of the publisher's only because the WebDriver started it. The release is
// signed by a key of the test's own: the program must refuse it. It runs from a copy of the
// program file, so that a faulty install could never replace the build's own binary.
describe("updates from a release server", () => {
  let app;
  let releases;
  let workDir;
  let program;
  let programDigest;
  before(async () => {
    workDir = fs.mkdtempSync(path.join(os.tmpdir(), "tessavaron-update-"));
    program = path.join(workDir, "tessavaron");
    fs.copyFileSync(programPath(), program);
    fs.chmodSync(program, 0o755);
    programDigest = sha256(program);
    const release = Buffer.alloc(4 * 1024 * 1024, 0x5a);
    releases = await startReleaseServer({ release, signature: signWithForeignKey(release) });
    app = await startApp({ cwd: workDir, binary: program, env: { TESSAVARON_UPDATE_MANIFEST_URL: releases.manifestUrl } });
    await skipOnboarding(app.driver);
  });
  after(async () => {
    await app?.stop();
    await releases?.close();
    fs.rmSync(workDir, { recursive: true, force: true });
  });

  const updateState = async (driver) =>
    (await driver.findElement(By.css('[data-slot="update-state"]'))).getText();
  const waitForState = (driver, pattern, timeout = 15000) =>
    driver.wait(async () => pattern.test(await updateState(driver)), timeout, `update state ${pattern}`);

  test("the banner tells of a newer manifest and leads to an idle Settings tab", async () => {
    const { driver } = app;
    const banner = await driver.wait(until.elementLocated(By.css('[data-slot="update-banner"]')), 20000);
    assert.match(await banner.getText(), /Version 0\.10\.0 is available/);
    await saveScreenshot(driver, "update-banner");
    // The page's own fallback check would read the same stand-in address.
    assert.equal(
      await driver.executeScript("return window.__tessavaronAutomation?.updateManifestUrl"),
      releases.manifestUrl,
    );
    await banner.findElement(By.xpath(".//button[normalize-space(.)='Update Now']")).click();
    await driver.wait(until.elementLocated(By.css('[data-slot="update-state"]')), 10000);
    assert.equal(await updateState(driver), "Check for Updates");
    await saveScreenshot(driver, "settings-update-idle");
  });

  test("checking shows Checking..., then Up to date for the running version", async () => {
    const { driver } = app;
    releases.state.version = "0.9.1";
    releases.holdManifest();
    await openTab(driver, "Home");
    await openTab(driver, "Settings");
    await driver.findElement(By.xpath("//button[normalize-space(.)='Check for Updates']")).click();
    await waitForState(driver, /^Checking\.\.\.$/);
    await saveScreenshot(driver, "settings-update-checking");
    releases.releaseManifest();
    await waitForState(driver, /^Up to date$/);
    await saveScreenshot(driver, "settings-update-up-to-date");
  });

  test("Update to shows the percentage; a release signed by another key installs nothing", async () => {
    const { driver } = app;
    releases.state.version = "0.10.0";
    const before = fs.readdirSync(workDir).sort();
    // A new showing of the tab starts idle again.
    await openTab(driver, "Home");
    await openTab(driver, "Settings");
    await driver.findElement(By.xpath("//button[normalize-space(.)='Check for Updates']")).click();
    const updateButton = await driver.wait(
      until.elementLocated(By.xpath("//button[normalize-space(.)='Update to 0.10.0']")),
      15000,
    );
    await saveScreenshot(driver, "settings-update-available");

    releases.holdDownload();
    await updateButton.click();
    await releases.state.firstHalfSent.promise;
    // The server holds the second half back: the page comes to rest at exactly half.
    await waitForState(driver, /^Downloading 50%$/);
    await saveScreenshot(driver, "settings-update-downloading");
    // Leaving the tab and coming back shows the same download; nothing offers a second one.
    await openTab(driver, "Home");
    await openTab(driver, "Settings");
    await waitForState(driver, /^Downloading 50%$/);
    assert.equal(releases.state.downloadRequests, 1);
    releases.releaseDownload();

    await waitForState(driver, /^Check for Updates$/);
    assert.equal(sha256(program), programDigest);
    assert.deepEqual(fs.readdirSync(workDir).sort(), before);
  });
});
