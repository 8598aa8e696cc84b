// Takes screenshots of the real build in headless Chromium with the fake bridge injected.
// Usage: npm run build && node e2e/screenshots.mjs  (pictures land in e2e/out/, which git ignores)
import { createReadStream, existsSync, mkdirSync, mkdtempSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = fileURLToPath(new URL(".", import.meta.url));
const dist = join(here, "..", "dist");
const out = join(here, "out");
mkdirSync(out, { recursive: true });

const types = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
};
const server = createServer((request, response) => {
  const pathname = new URL(request.url, "http://127.0.0.1").pathname;
  let file = normalize(join(dist, decodeURIComponent(pathname)));
  if (!file.startsWith(dist) || !existsSync(file) || statSync(file).isDirectory())
    file = join(dist, "index.html");
  response.setHeader("Content-Type", types[extname(file)] ?? "application/octet-stream");
  createReadStream(file).pipe(response);
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

// The fake bridge answers start_presentation with the default port.
const PRESENTATION_SERVER = "http://localhost:9527/";

const profile = mkdtempSync(join(tmpdir(), "tessavaron-shots-"));
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  viewport: {
    width: Number(process.env.SHOT_WIDTH ?? 1200),
    height: Number(process.env.SHOT_HEIGHT ?? 800),
  },
  args: [
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ],
});
const foreign = [];
const failures = [];
function check(condition, what) {
  if (!condition) failures.push(what);
}
async function openPage(bridgeOptions = {}) {
  const page = await browser.newPage();
  page.on("request", (request) => {
    // The presenter view frames the presentation server's pages; there is none here, so those
    // requests fail, but they are the only other address the page may ask for.
    const url = request.url();
    if (!url.startsWith(origin) && !url.startsWith(PRESENTATION_SERVER)) foreign.push(url);
  });
  page.on("pageerror", (error) => console.error("page error:", error.message));
  await page.addInitScript((options) => {
    window.__fakeBridgeOptions = options;
  }, bridgeOptions);
  await page.addInitScript({ path: join(here, "fake-bridge.js") });
  await page.goto(`${origin}/index.html`);
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(300);
  return page;
}

try {
  let page = await openPage({ onboardingDone: false });
  await page.screenshot({ path: join(out, "onboarding.png") });
  check(new URL(page.url()).pathname === "/", "the entry file did not become the library route");
  check(
    await page.getByRole("dialog", { name: "Get Started" }).isVisible(),
    "no onboarding on first start",
  );
  // Both families must have come from the bundled files, not from some font the system has.
  const fonts = await page.evaluate(() =>
    [...document.fonts].map((face) => `${face.family.replace(/"/g, "")}:${face.status}`),
  );
  check(
    fonts.includes("Manrope:loaded") && fonts.includes("Material Icons:loaded"),
    `fonts not loaded: ${fonts}`,
  );
  await page.getByRole("button", { name: "Skip" }).click();
  await page.mouse.move(700, 420);
  await page.waitForTimeout(250);
  await page.screenshot({ path: join(out, "home.png") });

  await page.getByRole("button", { name: "Slides", exact: true }).click();
  await page.waitForTimeout(200);
  await page.locator("[data-slot=file-row]").nth(1).hover();
  await page.screenshot({ path: join(out, "slides.png") });

  await page.evaluate(() =>
    window.__fakeBridge.emit("drag-drop://enter", {
      paths: ["/tmp/x.html"],
      position: { x: 1, y: 1 },
    }),
  );
  await page.waitForTimeout(150);
  await page.getByPlaceholder("Search slides...").fill("work");
  await page.waitForTimeout(150);
  await page.screenshot({ path: join(out, "slides-drag-search.png") });
  await page.evaluate(() => window.__fakeBridge.emit("drag-drop://leave", {}));

  await page.getByTitle("Collapse sidebar").click();
  await page.getByTitle("Tips & Shortcuts").click();
  await page.waitForTimeout(350);
  await page.screenshot({ path: join(out, "collapsed-tips.png") });
  await page.keyboard.press("Escape");

  await page.getByRole("button", { name: "Help", exact: true }).click();
  await page.screenshot({ path: join(out, "help-start.png") });
  await page.getByRole("button", { name: "Links", exact: true }).click();
  await page.screenshot({ path: join(out, "help-links.png") });
  await page.getByRole("button", { name: "Shortcuts", exact: true }).click();
  await page.screenshot({ path: join(out, "help-shortcuts.png") });

  await page.evaluate(() => {
    window.__fakeBridge.handlers.validate_presentation = () => ({
      valid: false,
      slide_count: 0,
      format: "unknown",
      error:
        'This HTML file is not a supported slide format.\nNo element with class "slide" was found.',
    });
    window.__fakeBridge.emit("drag-drop://drop", {
      paths: ["/home/ana/notes.html"],
      position: { x: 1, y: 1 },
    });
  });
  await page.waitForTimeout(200);
  await page.screenshot({ path: join(out, "help-unsupported.png") });

  await page.getByRole("button", { name: "Home", exact: true }).click();
  await page.getByRole("button", { name: "Try a Sample" }).click();
  await page.waitForURL(/\/present\?/);
  check(
    new URL(page.url()).searchParams.get("file") ===
      "/opt/tessavaron/samples/introducing-tessavaron.html",
    "the sample did not open in the presenter",
  );
  await page.waitForTimeout(200);
  await page.screenshot({ path: join(out, "present.png") });
  const stored = await page.evaluate(() => localStorage.length + sessionStorage.length);
  if (stored) {
    console.error("the page wrote to browser storage");
    process.exitCode = 1;
  }
  await page.close();

  page = await openPage({ recent: [], watched: [] });
  await page.screenshot({ path: join(out, "home-empty.png") });
  await page.close();
} finally {
  await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
if (failures.length) {
  console.error("failed checks:", failures);
  process.exitCode = 1;
}
if (foreign.length) {
  console.error("requests outside the page's own origin:", foreign);
  process.exitCode = 1;
}
console.log(`screenshots in ${out}`);
