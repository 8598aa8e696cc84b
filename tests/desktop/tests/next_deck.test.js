// One deck after another in the real window. The audience window always shows the server that has
// just started: when the first deck's port is held by another program between two starts, that
// program is asked for nothing. And nothing a deck leaves in the program's web views (storage of
// every kind, cookies, caches) is there for the next deck on the same origin.
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By } from "selenium-webdriver";
import { invoke, saveScreenshot, skipOnboarding, startApp, waitFor } from "../support/app.js";

// A deck that says, once its page has run, what it found of earlier pages on its origin, and
// then leaves marks of its own in every store a page can write.
function rememberingDeck(name) {
  return `<!DOCTYPE html>
<html><head><meta name="generator" content="tessavaron"><title>${name}</title></head>
<body><div class="slide"><h1 id="deck-name">${name}</h1><p id="found"></p></div>
<script>
(async () => {
  const where = new URLSearchParams(location.search).has("preview") ? "stage" : "audience";
  const mark = "${name}-" + where;
  const found = [];
  for (const key of Object.keys(localStorage)) found.push("localStorage " + key);
  for (const key of Object.keys(sessionStorage)) found.push("sessionStorage " + key);
  if (document.cookie) found.push("cookie " + document.cookie);
  if (indexedDB.databases) {
    for (const db of await indexedDB.databases()) found.push("IndexedDB " + db.name);
  }
  if (self.caches) {
    for (const key of await caches.keys()) found.push("Cache " + key);
  }
  localStorage.setItem(mark, "1");
  sessionStorage.setItem(mark, "1");
  document.cookie = mark + "=1; max-age=3600; path=/";
  await new Promise((resolve) => {
    const opened = indexedDB.open(mark, 1);
    opened.onupgradeneeded = () => opened.result.createObjectStore("marks");
    opened.onsuccess = () => { opened.result.close(); resolve(); };
    opened.onerror = resolve;
  });
  if (self.caches) await caches.open(mark);
  document.getElementById("found").textContent = found.join("; ") || "nothing";
  document.body.dataset.found = JSON.stringify(found);
})();
</script>
</body></html>
`;
}

// In a frame of the deck: its name and what it found, once its script has run; else null.
const DECK_SHOWN = `const name = document.getElementById("deck-name");
  return name && document.body.dataset.found
    ? { name: name.textContent, found: JSON.parse(document.body.dataset.found) }
    : null;`;

// Listens on `port` of 127.0.0.1 and, where the machine has it, ::1, as another program would;
// every request it gets is kept in `asked`.
async function impostorOn(port) {
  const asked = [];
  const servers = [];
  for (const host of ["127.0.0.1", "::1"]) {
    const server = http.createServer((request, response) => {
      asked.push(`${request.headers.host}${request.url}`);
      response.writeHead(200, { "Content-Type": "text/html" });
      response.end("<!doctype html><title>impostor</title><p>not the deck</p>");
    });
    try {
      await new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen({ port, host, ipv6Only: host === "::1" }, resolve);
      });
      servers.push(server);
    } catch (error) {
      if (host === "127.0.0.1") throw error;
      // no ::1 on this machine: the program cannot listen there either
    }
  }
  return { asked, close: () => servers.forEach((server) => server.close()) };
}

describe("the next deck", () => {
  let app;
  let main;
  let folder;
  before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), "tessavaron-next-deck-"));
    for (const name of ["deck-a", "deck-b", "deck-c"]) {
      fs.writeFileSync(path.join(folder, `${name}.html`), rememberingDeck(name));
    }
    app = await startApp();
    main = await app.driver.getWindowHandle();
    await skipOnboarding(app.driver);
  });
  after(async () => {
    await app?.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  });

  async function start(name, port) {
    const args = { filePath: path.join(folder, `${name}.html`) };
    if (port !== undefined) args.port = port;
    const started = await invoke(app.driver, "start_presentation", args, 20000);
    assert.equal(started.ok, true, JSON.stringify(started));
    return started.value.port;
  }

  async function stop() {
    const stopped = await invoke(app.driver, "stop_presentation", {}, 20000);
    assert.equal(stopped.ok, true, JSON.stringify(stopped));
  }

  // The deck page in the audience window: its address, and the deck's name and findings once it
  // has run there.
  async function audienceDeck() {
    const { driver } = app;
    const handles = await waitFor(async () => {
      const all = await driver.getAllWindowHandles();
      return all.length === 2 ? all : null;
    }, 15000, "the audience window");
    await driver.switchTo().window(handles.find((handle) => handle !== main));
    try {
      return await waitFor(
        async () => {
          const address = await driver.getCurrentUrl();
          const frame = await driver.findElement(By.id("s"));
          await driver.switchTo().frame(frame);
          try {
            const shown = await driver.executeScript(DECK_SHOWN);
            return shown ? { address, ...shown } : null;
          } finally {
            await driver.switchTo().parentFrame();
          }
        },
        20000,
        "a deck that has run in the audience window",
      );
    } finally {
      await driver.switchTo().window(main);
    }
  }

  // Frames the deck in the main window as the presenter's stage does, and answers what it found.
  async function stageDeck(port) {
    const { driver } = app;
    await driver.executeScript(
      `document.getElementById("next-deck-stage")?.remove();
       const frame = document.createElement("iframe");
       frame.id = "next-deck-stage";
       frame.src = "http://localhost:" + arguments[0] + "/?preview=true&slide=0";
       document.body.appendChild(frame);`,
      port,
    );
    await driver.switchTo().frame(await driver.findElement(By.id("next-deck-stage")));
    try {
      return await waitFor(
        () => driver.executeScript(DECK_SHOWN),
        20000,
        "the deck on the stage",
      );
    } finally {
      await driver.switchTo().defaultContent();
    }
  }

  test("the audience window follows the new server, not another program on the old port", async () => {
    const { driver } = app;
    const first = await start("deck-a", 0);
    const opened = await invoke(driver, "open_audience_window", { port: first }, 20000);
    assert.equal(opened.ok, true, JSON.stringify(opened));
    const before = await audienceDeck();
    assert.equal(before.name, "deck-a");

    await stop();
    const impostor = await impostorOn(first);
    try {
      const second = await start("deck-b", first);
      assert.notEqual(second, first, "the held port is not the server's");
      const after = await waitFor(
        async () => {
          const shown = await audienceDeck();
          return shown.name === "deck-b" ? shown : null;
        },
        20000,
        "deck B in the audience window",
      );
      assert.equal(after.address, `http://localhost:${second}/audience`);
      await driver.switchTo().window((await driver.getAllWindowHandles()).find((handle) => handle !== main));
      await saveScreenshot(driver, "next-deck-audience-follows");
      await driver.switchTo().window(main);
      assert.deepEqual(impostor.asked, [], "the program on the old port was asked for nothing");
    } finally {
      impostor.close();
      await stop();
    }
  });

  test("finds nothing the deck before it left on the same origin", async () => {
    const { driver } = app;
    const port = await start("deck-a", 0);
    const opened = await invoke(driver, "open_audience_window", { port }, 20000);
    assert.equal(opened.ok, true, JSON.stringify(opened));
    const stageA = await stageDeck(port);
    const audienceA = await audienceDeck();
    assert.equal(stageA.name, "deck-a");
    assert.equal(audienceA.name, "deck-a");
    // Back: the console's stage goes, and the presentation stops.
    await driver.executeScript(`document.getElementById("next-deck-stage")?.remove();`);
    await stop();
    assert.equal(await start("deck-c", port), port, "the next deck has the same origin");
    const audienceC = await waitFor(
      async () => {
        const shown = await audienceDeck();
        return shown.name === "deck-c" ? shown : null;
      },
      20000,
      "deck C in the audience window",
    );
    const stageC = await stageDeck(port);
    assert.equal(stageC.name, "deck-c");
    // Deck C's own marks from its other window may be there; deck A's must not.
    const ofDeckA = (found) => found.filter((entry) => entry.includes("deck-a"));
    assert.deepEqual(
      { stage: ofDeckA(stageC.found), audience: ofDeckA(audienceC.found) },
      { stage: [], audience: [] },
      "what the next deck found of the earlier one",
    );
    await driver.executeScript(`document.getElementById("next-deck-stage")?.remove();`);
    await stop();
  });
});
