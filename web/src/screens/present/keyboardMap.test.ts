import { describe, expect, it } from "vitest";
import type { AnnotationTool } from "@/store/useAppStore";
import { bindingForKey, isTypingTarget, type PresenterAction } from "./keyboardMap";

const idle = { paletteOpen: false, currentTool: "laser" as AnnotationTool };

describe("the presenter's keyboard map", () => {
  // Key, action, default prevented, acts again while held.
  it.each<[string, PresenterAction | null, boolean?, boolean?]>([
    ["ArrowRight", { kind: "nextSlide" }, true, true],
    [" ", { kind: "nextSlide" }, true, true],
    // A presentation remote's two buttons.
    ["PageDown", { kind: "nextSlide" }, true, true],
    ["ArrowDown", { kind: "nextSlide" }, true, true],
    ["ArrowLeft", { kind: "prevSlide" }, true, true],
    ["PageUp", { kind: "prevSlide" }, true, true],
    ["ArrowUp", { kind: "prevSlide" }, true, true],
    ["Home", { kind: "firstSlide" }, true, true],
    ["End", { kind: "lastSlide" }, true, true],
    ["l", { kind: "laserToggle" }, false, false],
    ["p", { kind: "selectTool", tool: "pen" }, false, false],
    ["h", { kind: "selectTool", tool: "highlighter" }, false, false],
    ["s", { kind: "selectTool", tool: "spotlight" }, false, false],
    ["z", { kind: "zoomToggle" }, false, false],
    ["e", { kind: "selectTool", tool: "eraser" }, false, false],
    // Control is not consulted: Control+C arrives as "c" and clears.
    ["c", { kind: "clear" }, false, false],
    ["r", { kind: "toggleRecording" }, true, false],
    ["Escape", { kind: "deactivateTools" }, false, false],
    // Shift or Caps Lock give capitals, which mean nothing.
    ["L", null],
    ["C", null],
    ["Enter", null],
    ["Control", null],
    ["toString", null],
    ["2", null],
  ])("%j → %j", (key, action, preventDefault, repeats) => {
    const binding = bindingForKey(key, idle);
    if (action === null) {
      expect(binding).toBeNull();
    } else {
      expect(binding).toEqual({ action, preventDefault, repeats });
    }
  });

  it("Escape with the palette open only closes the palette", () => {
    expect(bindingForKey("Escape", { ...idle, paletteOpen: true })?.action).toEqual({
      kind: "closePalette",
    });
  });

  it.each([
    ["1", 0],
    ["2", 1],
    ["3", 2],
  ])("%s sets the spotlight size %i only while the spotlight is current", (key, size) => {
    expect(bindingForKey(key, { ...idle, currentTool: "spotlight" })).toEqual({
      action: { kind: "spotlightSize", size },
      preventDefault: false,
      repeats: false,
    });
    expect(bindingForKey(key, { ...idle, currentTool: "pen" })).toBeNull();
  });
});

describe("typing targets", () => {
  it("are inputs, text areas and content-editable places, down to their children", () => {
    document.body.innerHTML = `
      <input id="input"><textarea id="area"></textarea>
      <div contenteditable="true"><p id="inside">note</p></div>
      <div contenteditable="false"><p id="locked">x</p></div>
      <button id="button">b</button>`;
    const byId = (id: string) => document.getElementById(id);
    expect(isTypingTarget(byId("input"))).toBe(true);
    expect(isTypingTarget(byId("area"))).toBe(true);
    expect(isTypingTarget(byId("inside"))).toBe(true);
    expect(isTypingTarget(byId("locked"))).toBe(false);
    expect(isTypingTarget(byId("button"))).toBe(false);
    expect(isTypingTarget(window)).toBe(false);
    expect(isTypingTarget(null)).toBe(false);
  });
});
