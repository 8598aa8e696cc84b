import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By, until } from "selenium-webdriver";
import { repoRoot, startApp } from "../support/app.js";

// A new user's first minutes in the real window: onboarding, then the sample deck presented.
describe("the library screen on a first start", () => {
  let app;
  before(async () => {
    // From the repository root, so the program finds the sample deck in "samples".
    app = await startApp({ cwd: repoRoot });
  });
  after(async () => app?.stop());

  test("shows onboarding, and Try a Sample presents the sample deck", async () => {
    const { driver } = app;
    const dialog = await driver.wait(until.elementLocated(By.css("[role=dialog]")), 20000);
    assert.match(await dialog.getText(), /Get Started/);
    await driver.findElement(By.xpath("//button[normalize-space(.)='Skip']")).click();
    await driver.wait(async () => (await driver.findElements(By.css("[role=dialog]"))).length === 0, 10000);
    assert.equal(fs.existsSync(path.join(app.home, ".tessavaron", "onboarding.done")), true);

    const sample = await driver.wait(
      until.elementLocated(By.xpath("//button[contains(normalize-space(.), 'Try a Sample')]")),
      10000,
    );
    await sample.click();
    await driver.wait(async () => (await driver.getCurrentUrl()).includes("/present"), 20000);
    const url = new URL(await driver.getCurrentUrl());
    assert.match(url.searchParams.get("file") ?? "", /introducing-tessavaron\.html$/);
    const recent = JSON.parse(fs.readFileSync(path.join(app.home, ".tessavaron", "recent.json"), "utf8"));
    assert.match(recent[0].path, /introducing-tessavaron\.html$/);
  });
});
