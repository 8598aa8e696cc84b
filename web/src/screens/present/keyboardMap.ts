// The presenter's keys, as data: which key value does what, and whether the browser's own action
// for it is prevented. Key values are compared exactly, so letters act only in lower case (Shift
// or Caps Lock turn them off) and modifiers are not consulted: Control+C clears like C alone.
import type { AnnotationTool } from "@/store/useAppStore";

/** The highlighter's key; the toolbar and the tips show its capital. */
export const HIGHLIGHTER_KEY = "h";

export type PresenterAction =
  | { kind: "nextSlide" }
  | { kind: "prevSlide" }
  | { kind: "firstSlide" }
  | { kind: "lastSlide" }
  | { kind: "spotlightSize"; size: number }
  | { kind: "closePalette" }
  | { kind: "deactivateTools" }
  | { kind: "laserToggle" }
  | { kind: "zoomToggle" }
  | { kind: "selectTool"; tool: AnnotationTool }
  | { kind: "clear" }
  | { kind: "toggleRecording" };

export interface KeyBinding {
  action: PresenterAction;
  preventDefault: boolean;
}

/** The keys whose meaning does not depend on the view's state. */
export const KEY_MAP: Readonly<Record<string, KeyBinding>> = {
  ArrowRight: { action: { kind: "nextSlide" }, preventDefault: true },
  " ": { action: { kind: "nextSlide" }, preventDefault: true },
  ArrowLeft: { action: { kind: "prevSlide" }, preventDefault: true },
  Home: { action: { kind: "firstSlide" }, preventDefault: true },
  End: { action: { kind: "lastSlide" }, preventDefault: true },
  l: { action: { kind: "laserToggle" }, preventDefault: false },
  p: { action: { kind: "selectTool", tool: "pen" }, preventDefault: false },
  [HIGHLIGHTER_KEY]: { action: { kind: "selectTool", tool: "highlighter" }, preventDefault: false },
  s: { action: { kind: "selectTool", tool: "spotlight" }, preventDefault: false },
  z: { action: { kind: "zoomToggle" }, preventDefault: false },
  e: { action: { kind: "selectTool", tool: "eraser" }, preventDefault: false },
  c: { action: { kind: "clear" }, preventDefault: false },
  r: { action: { kind: "toggleRecording" }, preventDefault: true },
};

const SPOTLIGHT_SIZE_KEYS: Readonly<Record<string, number>> = { "1": 0, "2": 1, "3": 2 };

export interface KeyContext {
  paletteOpen: boolean;
  currentTool: AnnotationTool;
}

/** What a key-down does in the presenter view, or null when the key means nothing here. */
export function bindingForKey(key: string, context: KeyContext): KeyBinding | null {
  if (key === "Escape") {
    // With the palette open, Escape is spent on closing it and the tools stay as they are.
    return {
      action: { kind: context.paletteOpen ? "closePalette" : "deactivateTools" },
      preventDefault: false,
    };
  }
  if (Object.hasOwn(SPOTLIGHT_SIZE_KEYS, key)) {
    const size = SPOTLIGHT_SIZE_KEYS[key] ?? 0;
    if (context.currentTool !== "spotlight") return null;
    return { action: { kind: "spotlightSize", size }, preventDefault: false };
  }
  return (Object.hasOwn(KEY_MAP, key) && KEY_MAP[key]) || null;
}

/** Whether a key-down comes from a place where the presenter is typing (the notes editor). */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.tagName === "INPUT" || target.tagName === "TEXTAREA") return true;
  if (target instanceof HTMLElement && target.isContentEditable) return true;
  // Not every DOM computes isContentEditable; the attribute decides where it does not.
  return target.closest('[contenteditable]:not([contenteditable="false"])') !== null;
}
