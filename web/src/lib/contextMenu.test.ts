import { expect, it } from "vitest";
import { suppressContextMenu } from "./contextMenu";

it("cancels the context menu anywhere in the page, text boxes included", () => {
  document.body.innerHTML = `<main><p>text</p><input id="box" /></main>`;
  suppressContextMenu(document);
  for (const target of [
    document.body,
    document.querySelector("p")!,
    document.getElementById("box")!,
  ]) {
    const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    target.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
  }
});
