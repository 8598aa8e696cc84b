// A deck where the program would show one: a page on loopback framed in the main window, as the
// presentation server would serve it, or the audience window.
import http from "node:http";
import { By } from "selenium-webdriver";
import { waitFor } from "./app.js";

// Serves one deck page titled "deck" whose slide says `text`, on a free loopback port.
export async function serveDeckPage(text) {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { "Content-Type": "text/html" });
    response.end(`<!doctype html><title>deck</title><div class='slide'>${text}</div>`);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, port: server.address().port };
}

// Frames the page at `url` in the main window under the id `id` and switches into the frame once
// its deck has loaded; the caller switches back.
export async function enterFramedDeck(driver, id, url) {
  await driver.executeScript(
    `const frame = document.createElement('iframe');
     frame.id = arguments[0];
     frame.src = arguments[1];
     document.body.appendChild(frame);`,
    id,
    url,
  );
  const frame = await waitFor(() => driver.findElement(By.id(id)), 5000, "the frame");
  await driver.switchTo().frame(frame);
  await waitFor(async () => (await driver.executeScript("return document.title")) === "deck", 10000, "the deck");
}

// Switches to the audience window once it shows its page; answers the main window's handle.
export async function enterAudienceWindow(driver) {
  const main = await driver.getWindowHandle();
  const handles = await waitFor(async () => {
    const all = await driver.getAllWindowHandles();
    return all.length === 2 ? all : null;
  }, 10000, "the audience window");
  await driver.switchTo().window(handles.find((handle) => handle !== main));
  await waitFor(async () => (await driver.getCurrentUrl()).endsWith("/audience"), 10000, "the audience page");
  return main;
}

// Runs `script` inside the deck frame of the audience window `audience`, and comes back to the
// window `main`.
export async function inAudienceDeck(driver, { main, audience }, script, ...args) {
  await driver.switchTo().window(audience);
  try {
    await driver.switchTo().frame(await driver.findElement(By.css("iframe")));
    return await driver.executeScript(script, ...args);
  } finally {
    await driver.switchTo().defaultContent();
    await driver.switchTo().window(main);
  }
}
