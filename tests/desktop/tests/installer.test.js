import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By, until } from "selenium-webdriver";
import { openTab, saveScreenshot, skipOnboarding, startApp, tempHome } from "../support/app.js";

const LATEST = "1.2.0";

function writePlugin(home, version) {
  const registry = path.join(home, ".claude/plugins/installed_plugins.json");
  fs.mkdirSync(path.dirname(registry), { recursive: true });
  const plugins = { "tessavaron@tessavaron": [{ version, installPath: path.join(home, "plugin") }] };
  fs.writeFileSync(registry, JSON.stringify({ version: 2, plugins }));
}

function writeSkillFolder(home, version) {
  const manifest = path.join(home, ".codex/skills/tessavaron/.claude-plugin/plugin.json");
  fs.mkdirSync(path.dirname(manifest), { recursive: true });
  fs.writeFileSync(manifest, JSON.stringify({ name: "tessavaron", version }));
}

// The machine has no network, so the published version cannot be fetched. The page's request for
// it is answered here, before the shell's relay sees it; the installed versions come from the real
// command reading the home folder.
async function answerLatestVersion(driver, version) {
  await driver.executeScript(function (version) {
    window.addEventListener(
      "tessavaron:invoke",
      (event) => {
        const call = JSON.parse(event.detail);
        if (call.cmd !== "get_latest_version") return;
        event.stopImmediatePropagation();
        const detail = JSON.stringify({ id: call.id, ok: true, value: version });
        setTimeout(() => document.dispatchEvent(new CustomEvent("tessavaron:reply", { detail })));
      },
      true,
    );
  }, version);
}

function xClipboard() {
  return execFileSync("xclip", ["-selection", "clipboard", "-o"], { encoding: "utf8", timeout: 5000 });
}

describe("the Skill Installer tab", { skip: !process.env.DISPLAY && "needs a display (run under xvfb-run)" }, () => {
  let app;
  let home;
  before(async () => {
    home = tempHome();
    writePlugin(home, "1.1.0");
    writeSkillFolder(home, "1.1.0");
    app = await startApp({ home });
    await skipOnboarding(app.driver);
    await answerLatestVersion(app.driver, LATEST);
  });
  after(async () => {
    await app?.stop();
    fs.rmSync(home, { recursive: true, force: true });
  });

  const card = (driver, title) => driver.findElement(By.css(`section[aria-label="${title}"]`));
  const chipOf = async (driver, title) => {
    const chips = await (await card(driver, title)).findElements(By.css('[data-slot="skill-chip"]'));
    return chips.length ? { kind: await chips[0].getAttribute("data-chip"), text: await chips[0].getText() } : null;
  };
  const refreshButtonText = async (driver) =>
    driver.executeScript(() =>
      Array.from(document.querySelectorAll('[data-tab-panel="installer"] button'), (b) => b.textContent).find(
        (text) => /Refresh|Checking/.test(text),
      ),
    );
  // Refresh shows "Checking..." for at least 600 ms once both answers are in, then "Refresh" again.
  const refresh = async (driver, shot) => {
    await driver.findElement(By.xpath("//button[contains(normalize-space(.), 'Refresh')]")).click();
    await driver.wait(async () => /Checking\.\.\./.test(await refreshButtonText(driver)), 5000);
    if (shot) await saveScreenshot(driver, shot);
    await driver.wait(async () => /Refresh/.test(await refreshButtonText(driver)), 10000);
  };

  test("an installed plugin of an older version shows the amber chip and the update box", async () => {
    const { driver } = app;
    await openTab(driver, "Skill Installer");
    await refresh(driver, "installer-refreshing");
    await driver.wait(async () => (await chipOf(driver, "Claude Code"))?.kind === "update", 10000);
    assert.match((await chipOf(driver, "Claude Code")).text, /v1\.1\.0 → v1\.2\.0/);
    assert.equal((await chipOf(driver, "Gemini CLI / Copilot / Codex")).kind, "update");
    const box = await (await card(driver, "Claude Code")).findElement(By.css('[data-slot="skill-update-box"]'));
    assert.match(await box.getText(), /Update available: v1\.1\.0 → v1\.2\.0/);
    // The amber of the chip, as drawn.
    const [r, g, b] = await driver.executeScript(function () {
      const context = document.createElement("canvas").getContext("2d");
      context.fillStyle = getComputedStyle(document.querySelector("[data-chip=update]")).color;
      context.fillRect(0, 0, 1, 1);
      return Array.from(context.getImageData(0, 0, 1, 1).data.slice(0, 3));
    });
    assert.ok(r > 200 && g > 120 && g < 220 && b < 80, `amber, not rgb(${r}, ${g}, ${b})`);
    await saveScreenshot(driver, "installer-needs-update");
  });

  test("a click on a CopyBox puts its text on the X clipboard", async () => {
    const { driver } = app;
    const boxes = await (await card(driver, "Claude Code")).findElements(By.css('[data-slot="copy-box"]'));
    await boxes[1].click();
    await driver.wait(until.elementLocated(By.xpath("//*[normalize-space(.)='Copied!']")), 5000);
    assert.equal(
      xClipboard(),
      "claude plugin marketplace update tessavaron\nclaude plugin update tessavaron@tessavaron",
    );
  });

  test("the latest version installed, then nothing installed", async () => {
    const { driver } = app;
    writePlugin(home, LATEST);
    writeSkillFolder(home, LATEST);
    await refresh(driver);
    await driver.wait(async () => (await chipOf(driver, "Claude Code"))?.kind === "current", 10000);
    assert.match(await (await card(driver, "Claude Code")).getText(), /Plugin is installed and up to date\./);
    assert.equal((await driver.findElements(By.css('[data-slot="skill-update-box"]'))).length, 0);
    await saveScreenshot(driver, "installer-current");

    fs.rmSync(path.join(home, ".claude"), { recursive: true, force: true });
    fs.rmSync(path.join(home, ".codex"), { recursive: true, force: true });
    await refresh(driver);
    await driver.wait(async () => (await chipOf(driver, "Claude Code"))?.kind === "not-installed", 10000);
    assert.equal((await chipOf(driver, "Gemini CLI / Copilot / Codex")).kind, "not-installed");
    assert.match(await (await card(driver, "Claude Code")).getText(), /Option 1 — Ask Claude Code \(easiest\)/);
    await saveScreenshot(driver, "installer-not-installed");
  });
});
