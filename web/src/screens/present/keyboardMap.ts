// The presenter's keys, as data: which key value does what, and whether the browser's own action
// for it is prevented. Key values are compared exactly, so letters act only in lower case (Shift
// or Caps Lock turn them off) and modifiers are not consulted: Control+C clears like C alone.
import { SLIDE_KEYS, type SlideStep } from "@/lib/slideSteps";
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
  /** Whether the key acts again on the repeats of a held key, not only on its press. */
  repeats: boolean;
}

const STEP_ACTIONS: Readonly<Record<SlideStep, PresenterAction>> = {
  next: { kind: "nextSlide" },
  previous: { kind: "prevSlide" },
  first: { kind: "firstSlide" },
  last: { kind: "lastSlide" },
};

function once(action: PresenterAction, preventDefault: boolean): KeyBinding {
  return { action, preventDefault, repeats: false };
}

/**
 * The keys whose meaning does not depend on the view's state. Presentation remotes send
 * PageDown and PageUp (some ArrowDown and ArrowUp) for their two buttons.
 */
export const KEY_MAP: Readonly<Record<string, KeyBinding>> = {
  // The slide keys come from the table the program reads too.
  ...Object.fromEntries(
    SLIDE_KEYS.map(({ key, step }) => [
      key,
      { action: STEP_ACTIONS[step], preventDefault: true, repeats: true },
    ]),
  ),
  l: once({ kind: "laserToggle" }, false),
  p: once({ kind: "selectTool", tool: "pen" }, false),
  [HIGHLIGHTER_KEY]: once({ kind: "selectTool", tool: "highlighter" }, false),
  s: once({ kind: "selectTool", tool: "spotlight" }, false),
  z: once({ kind: "zoomToggle" }, false),
  e: once({ kind: "selectTool", tool: "eraser" }, false),
  c: once({ kind: "clear" }, false),
  r: once({ kind: "toggleRecording" }, true),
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
    return once({ kind: context.paletteOpen ? "closePalette" : "deactivateTools" }, false);
  }
  if (Object.hasOwn(SPOTLIGHT_SIZE_KEYS, key)) {
    const size = SPOTLIGHT_SIZE_KEYS[key] ?? 0;
    if (context.currentTool !== "spotlight") return null;
    return once({ kind: "spotlightSize", size }, false);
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
