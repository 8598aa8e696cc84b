// The real program started as a user starts it (no driver): it shows its window, a second copy
// runs beside the first, and without a display it says so.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, describe, test } from "node:test";
import { programPath, tempHome, waitFor } from "../support/app.js";

const artifacts = path.join(os.tmpdir(), "tessavaron-desktop-artifacts");

function windowsNamed(title) {
  const tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
  return tree.split("\n").filter((line) => line.includes(`"${title}"`) && /\b1200x800\b/.test(line)).length;
}

function distinctColours(file) {
  return Number(execFileSync("convert", [file, "-format", "%k", "info:"], { encoding: "utf8" }).trim());
}

describe("the program", { skip: !process.env.DISPLAY && "needs a display (run under xvfb-run)" }, () => {
  const children = [];
  const homes = [];
  const start = (args = []) => {
    const home = tempHome();
    homes.push(home);
    const child = spawn(programPath(), args, { env: { ...process.env, HOME: home }, stdio: ["ignore", "ignore", "pipe"] });
    child.stderrText = "";
    child.stderr.on("data", (chunk) => (child.stderrText += chunk));
    children.push(child);
    return child;
  };
  after(() => {
    for (const child of children) if (child.exitCode === null) child.kill("SIGTERM");
    for (const home of homes) fs.rmSync(home, { recursive: true, force: true });
  });

  test("shows its window with the front-end drawn in it", async () => {
    const before = windowsNamed("Tessavaron");
    const child = start();
    await waitFor(() => windowsNamed("Tessavaron") > before, 20000, "the main window");
    fs.mkdirSync(artifacts, { recursive: true });
    const shot = path.join(artifacts, "main-window.png");
    // The page draws after the window maps; wait until the picture is more than a blank fill.
    await waitFor(
      () => {
        execFileSync("import", ["-window", "root", "-crop", "1200x800+0+0", shot]);
        return distinctColours(shot) > 64;
      },
      30000,
      "the front-end to be drawn",
    );
    // Let the fonts and the first answers from the native side land, then keep the final picture.
    await new Promise((r) => setTimeout(r, 3000));
    execFileSync("import", ["-window", "root", "-crop", "1200x800+0+0", shot]);
    assert.ok(distinctColours(shot) > 64);
    assert.ok(fs.statSync(shot).size > 10000);
    assert.equal(child.exitCode, null, child.stderrText);
    // A user's program keeps its start-up steps to itself.
    assert.doesNotMatch(child.stderrText, /tessavaron-startup/);
  });

  // What the start-up benchmark (bench/window_memory.mjs) reads from a program it starts itself.
  test("started for automation without a driver, it tells its start-up steps once the library has painted", async () => {
    const child = start(["--automation"]);
    const line = await waitFor(
      () => /^tessavaron-startup: (.*)$/m.exec(child.stderrText)?.[1],
      30000,
      "the start-up line",
    );
    const { steps, page } = JSON.parse(line);
    const names = steps.map(([name]) => name);
    for (const name of ["run", "gtk-init", "web-context", "window-shown", "main-loop", "load-started", "load-committed"]) {
      assert.ok(names.includes(name), `${name} in ${names}`);
    }
    const times = steps.map(([, time]) => time);
    assert.deepEqual(times, [...times].sort((a, b) => a - b));
    // The page's own timeline, in milliseconds after its navigation began, which the native
    // steps frame.
    assert.ok(page.timeOrigin >= steps[0][1] && page.timeOrigin <= Date.now());
    assert.ok(page.firstPaint > 0 && page.firstPaint >= page.firstContentfulPaint, JSON.stringify(page));
    assert.ok(page.domContentLoaded > 0 && page.responseEnd >= 0, JSON.stringify(page));
    assert.equal((child.stderrText.match(/tessavaron-startup/g) ?? []).length, 1);
  });

  test("a second copy runs beside the first", async () => {
    const before = windowsNamed("Tessavaron");
    const second = start();
    await waitFor(() => windowsNamed("Tessavaron") > before, 20000, "the second window");
    assert.equal(second.exitCode, null, second.stderrText);
    for (const home of homes) assert.equal(fs.existsSync(path.join(home, ".tessavaron")), false);
  });
});

describe("without a display", () => {
  test("the program says so and exits with 101", () => {
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    let failure;
    try {
      execFileSync(programPath(), [], { env, stdio: ["ignore", "ignore", "pipe"], timeout: 20000 });
    } catch (error) {
      failure = error;
    }
    assert.ok(failure, "the program ran without a display");
    assert.equal(failure.status, 101);
    assert.match(String(failure.stderr), /cannot open a display/);
  });
});
