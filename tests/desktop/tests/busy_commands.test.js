// The window's thread stays free while the commands of the data folder work on large inputs: a
// presenter key of the running presentation reaches a viewer while a deck of 10 MB is read, and
// the console answers while a note of 50 MB is saved. Nothing here is timed: each test asserts the
// order of events that only a free window's thread gives, and prints the delays it measured.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fixtureDecks, waitFor } from "../support/app.js";
import { presenting, run, stopPresenting, typeKeys } from "../support/stopped_pages.js";

const RUNNING = path.join(fixtureDecks, "own-format.html");

// An ordinary deck of about 10 MB: many slides of a heading and a paragraph.
function writeLargeDeck(folder) {
  const slides = [];
  let size = 0;
  for (let i = 0; size < 10_000_000; ++i) {
    const slide = `<div class="slide"><h2>Slide ${i}</h2><p>${"Words of an ordinary slide. ".repeat(30)}</p></div>\n`;
    slides.push(slide);
    size += slide.length;
  }
  const file = path.join(folder, "large.html");
  fs.writeFileSync(
    file,
    `<!DOCTYPE html><html><head><meta name="generator" content="tessavaron"><title>Large</title></head><body>\n${slides.join("")}</body></html>\n`,
  );
  return file;
}

// Sends the calls at once, as the page does, without waiting for a reply between them; each reply
// is recorded in the page with the time it came. `build` makes the calls inside the page, so that
// a large argument never travels through the driver. Answers the calls' ids.
async function sendCalls(driver, build, input) {
  return driver.executeScript(
    function (buildSource, input) {
      const calls = new Function("input", `return (${buildSource})(input);`)(input);
      const base = 700000000 + Math.floor(Math.random() * 1e6) * 100;
      window.__busyReplies ??= {};
      return calls.map(([cmd, args], index) => {
        const id = base + index;
        const onReply = (event) => {
          const reply = JSON.parse(event.detail);
          if (reply.id !== id) return;
          document.removeEventListener("tessavaron:reply", onReply);
          window.__busyReplies[id] = { cmd, ok: reply.ok, at: Date.now(), value: JSON.stringify(reply.value).slice(0, 300) };
        };
        document.addEventListener("tessavaron:reply", onReply);
        document.dispatchEvent(new CustomEvent("tessavaron:invoke", { detail: JSON.stringify({ id, cmd, args }) }));
        return id;
      });
    },
    build.toString(),
    input,
  );
}

async function repliesTo(driver, ids) {
  let replies;
  await waitFor(
    async () => {
      replies = await driver.executeScript("return arguments[0].map((id) => window.__busyReplies[id] ?? null)", ids);
      return replies.every((reply) => reply !== null);
    },
    180000,
    "every reply",
  );
  return replies;
}

describe("large inputs to the data folder's commands", () => {
  let app;
  let viewer;
  let folder;
  before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), "tessavaron-busy-"));
    ({ app, viewer } = await presenting(RUNNING));
  });
  after(async () => {
    await stopPresenting({ app, viewer });
    fs.rmSync(folder, { recursive: true, force: true });
  });

  test("a presenter key reaches a viewer while a deck of 10 MB is read", async () => {
    const large = writeLargeDeck(folder);
    // The window has the keyboard before the reads start, so that the key goes out at once.
    await typeKeys(app);
    const before = viewer.heard.length;
    const startedAt = Date.now();
    // An opening's reads, three times over: the presenter opening the deck, then opening it again.
    const ids = await sendCalls(
      app.driver,
      (deck) => [0, 1, 2].flatMap(() => [["validate_presentation", { path: deck }], ["load_notes", { filePath: deck }]]),
      large,
    );
    const pressed = Date.now();
    await run("xdotool", ["key", "--clearmodifiers", "Right"]);
    const moved = await waitFor(() => viewer.heard.slice(before).find((heard) => heard.slide === 1), 60000, "slide 2 on the viewer");
    const replies = await repliesTo(app.driver, ids);

    for (const reply of replies) assert.equal(reply.ok, true, `${reply.cmd}: ${reply.value}`);
    assert.match(replies[0].value, /"valid":true/);
    const lastReply = Math.max(...replies.map((reply) => reply.at));
    console.log(
      `# key to viewer while the 10 MB deck is read: ${moved.at - pressed} ms; ` +
        `the reads took ${lastReply - startedAt} ms, the first ${replies[0].at - startedAt} ms`,
    );
    assert.ok(moved.at < lastReply, "the key's slide reached the viewer only after the reads were done");
  });

  test("the console answers while a note of 50 MB is saved", async () => {
    const ids = await sendCalls(
      app.driver,
      (deck) => [
        ["save_note", { filePath: deck, slideIndex: 5, text: "A line of a very long note.\n".repeat(1_800_000) }],
        ["get_presentation_state", {}],
      ],
      RUNNING,
    );
    const [saved, state] = await repliesTo(app.driver, ids);
    assert.equal(saved.ok, true, saved.value);
    assert.equal(state.ok, true, state.value);
    const [sentAt] = await app.driver.executeScript("return [Date.now()]");
    console.log(`# while the 50 MB note was saved the console answered ${saved.at - state.at} ms before the save did`);
    assert.ok(state.at < saved.at, "the console answered only once the note was saved");

    // Later one-line saves of other slides do not read and rewrite the huge note from scratch.
    const lines = await sendCalls(app.driver, (deck) => [6, 7, 8].map((slide) => ["save_note", { filePath: deck, slideIndex: slide, text: "One line." }]), RUNNING);
    const lineReplies = await repliesTo(app.driver, lines);
    for (const reply of lineReplies) assert.equal(reply.ok, true, reply.value);
    console.log(`# three one-line saves beside it: ${Math.max(...lineReplies.map((reply) => reply.at)) - sentAt} ms in all`);
    const stores = fs.readdirSync(path.join(app.home, ".tessavaron", "notes"));
    assert.equal(stores.length, 1);
    const stored = JSON.parse(fs.readFileSync(path.join(app.home, ".tessavaron", "notes", stores[0]), "utf8"));
    assert.equal(stored.slides["5"].length, "A line of a very long note.\n".length * 1_800_000);
    assert.deepEqual([stored.slides["6"], stored.slides["7"], stored.slides["8"]], ["One line.", "One line.", "One line."]);
  });
});
