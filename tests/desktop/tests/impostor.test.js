// Every address the program makes says "localhost", which GLib resolves to ::1 first. Another
// program that listens on [::1] at the presentation's port beforehand must not get the audience
// window: the program serves on another port or on both loopback addresses, and the window shows
// the deck.
import assert from "node:assert/strict";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { By } from "selenium-webdriver";
import { fixtureDecks, invoke, saveScreenshot, startApp, waitFor } from "../support/app.js";
import { enterAudienceWindow } from "../support/deck_windows.js";

const deck = path.join(fixtureDecks, "own-format.html");

describe("an impostor on ::1", () => {
  let app;
  let impostor;
  let heldPort;
  const asked = [];
  before(async (t) => {
    impostor = http.createServer((request, response) => {
      asked.push(request.url);
      response.writeHead(200, { "Content-Type": "text/html" });
      response.end("<!doctype html><title>impostor</title><p>not the deck</p>");
    });
    try {
      await new Promise((resolve, reject) => {
        impostor.once("error", reject);
        impostor.listen({ port: 0, host: "::1", ipv6Only: true }, resolve);
      });
    } catch (error) {
      impostor = null;
      t.skip(`this machine has no ::1 to listen on (${error.code})`);
      return;
    }
    heldPort = impostor.address().port;
    app = await startApp();
  });
  after(async () => {
    await app?.stop();
    impostor?.close();
  });

  test("gets neither the audience window nor its deck", async (t) => {
    if (!impostor) {
      t.skip("no ::1 on this machine");
      return;
    }
    const { driver } = app;
    const started = await invoke(driver, "start_presentation", { filePath: deck, port: heldPort }, 20000);
    assert.equal(started.ok, true, JSON.stringify(started));
    const opened = await invoke(driver, "open_audience_window", { port: started.value.port }, 20000);
    assert.equal(opened.ok, true, JSON.stringify(opened));

    const main = await enterAudienceWindow(driver);
    const frame = await waitFor(() => driver.findElement(By.id("s")), 10000, "the deck frame");
    await driver.switchTo().frame(frame);
    const slides = await waitFor(
      async () => {
        const count = await driver.executeScript("return document.querySelectorAll('.slide').length");
        return count > 0 ? count : null;
      },
      10000,
      "the deck's slides",
    );
    assert.ok(slides >= 6, `the audience window shows the deck (${slides} slides)`);
    await driver.switchTo().defaultContent();
    await saveScreenshot(driver, "impostor-audience");
    await driver.switchTo().window(main);
    assert.deepEqual(asked, [], "the impostor was asked for nothing");
  });
});
