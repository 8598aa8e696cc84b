// The README's table of presenter keys and the manual page's KEYS are what users read; both must
// say what the map does.
import manualPage from "../../../../packaging/manual-page.1.in?raw";
import readme from "../../../../README.md?raw";
import { describe, expect, it } from "vitest";
import type { AnnotationTool } from "@/store/useAppStore";
import { bindingForKey, type KeyContext, type PresenterAction } from "./keyboardMap";
import { PRESENTER_TIPS } from "./presenterTips";

const TABLE_HEADING = "### Presenter keys";

/** How the README writes a key value; letters in capitals, as on the toolbar and in the tips. */
const KEY_NAMES: Readonly<Record<string, string>> = {
  ArrowRight: "→",
  ArrowLeft: "←",
  ArrowDown: "↓",
  ArrowUp: "↑",
  " ": "Space",
  Escape: "Esc",
};

/** The README's words for each action (an Escape row names both of its actions). */
const ACTION_TEXT: Readonly<Record<string, string>> = {
  nextSlide: "next slide",
  prevSlide: "previous slide",
  firstSlide: "first slide",
  lastSlide: "last slide",
  laserToggle: "laser pointer on / off",
  "selectTool:pen": "pen",
  "selectTool:highlighter": "highlighter",
  "selectTool:spotlight": "spotlight",
  "selectTool:eraser": "eraser",
  zoomToggle: "zoom on / off (click the slide to zoom)",
  clear: "clear the drawings",
  toggleRecording: "record, continue or stop the narration of the slide",
  spotlightSize: "spotlight size, while the spotlight is the tool",
  "closePalette+deactivateTools": "tools off (closes the colour palette first when it is open)",
};

// Every key value a keyboard can send that could plausibly be bound, so that a binding added
// anywhere in the map (not only in its table) is found.
const NAMED_KEYS = [
  "ArrowRight",
  "ArrowLeft",
  "ArrowDown",
  "ArrowUp",
  "PageDown",
  "PageUp",
  "Home",
  "End",
  "Escape",
  "Enter",
  "Tab",
  "Backspace",
  "Delete",
  "Insert",
  "Control",
  "Shift",
  "Alt",
  "Meta",
  ...Array.from({ length: 12 }, (_, i) => `F${i + 1}`),
];
const PRINTABLE_KEYS = Array.from({ length: 0x7f - 0x20 }, (_, i) => String.fromCharCode(0x20 + i));
const CANDIDATE_KEYS = [...NAMED_KEYS, ...PRINTABLE_KEYS];

const TOOLS: readonly AnnotationTool[] = [
  "laser",
  "pen",
  "highlighter",
  "eraser",
  "spotlight",
  "zoom",
];
const CONTEXTS: readonly KeyContext[] = [false, true].flatMap((paletteOpen) =>
  TOOLS.map((currentTool) => ({ paletteOpen, currentTool })),
);

function actionId(action: PresenterAction): string {
  return action.kind === "selectTool" ? `selectTool:${action.tool}` : action.kind;
}

function keyName(key: string): string {
  return KEY_NAMES[key] ?? (key.length === 1 ? key.toUpperCase() : key);
}

/** The key's actions in every state of the view, as one id; null when it never acts. */
function keyMeaning(key: string): string | null {
  const ids = new Set<string>();
  for (const context of CONTEXTS) {
    const binding = bindingForKey(key, context);
    if (binding) ids.add(actionId(binding.action));
  }
  return ids.size === 0 ? null : [...ids].sort().join("+");
}

/** The table the map implies: one row per meaning, its keys in the README's names. */
function mapRows(): [string, string][] {
  const keysByMeaning = new Map<string, string[]>();
  for (const key of CANDIDATE_KEYS) {
    const meaning = keyMeaning(key);
    if (meaning !== null) keysByMeaning.set(meaning, [...(keysByMeaning.get(meaning) ?? []), key]);
  }
  return [...keysByMeaning].map(([meaning, keys]) => [
    keys.map(keyName).sort().join(" "),
    ACTION_TEXT[meaning] ?? `(no words for ${meaning})`,
  ]);
}

/** The rows of the README's key table, keys sorted within a row. */
function readmeRows(text: string): [string, string][] {
  const lines = text.split("\n");
  const start = lines.indexOf(TABLE_HEADING);
  if (start < 0) throw new Error(`README.md has no heading "${TABLE_HEADING}"`);
  const table: string[] = [];
  for (const line of lines.slice(start + 1)) {
    if (line.startsWith("|")) table.push(line);
    else if (table.length > 0) break;
  }
  // The header row and the rule under it.
  return table.slice(2).map((line) => {
    const cells = line.split("|").map((cell) => cell.trim());
    const keys = cells[1] ?? "";
    const action = cells[2] ?? "";
    return [keys.split(/\s+/).sort().join(" "), action];
  });
}

// The roff escapes the manual page writes the arrows with.
const ROFF_GLYPHS: Readonly<Record<string, string>> = {
  "\\(->": "→",
  "\\(<-": "←",
  "\\(da": "↓",
  "\\(ua": "↑",
};

/** The entries of the manual page's KEYS section: a ".TP", the keys in bold, then the action. */
function manualPageRows(text: string): [string, string][] {
  const lines = text.split("\n");
  const start = lines.indexOf(".SH KEYS");
  if (start < 0) throw new Error("the manual page has no KEYS section");
  const end = lines.findIndex((line, index) => index > start && line.startsWith(".SH "));
  const section = lines.slice(start + 1, end < 0 ? undefined : end);
  const rows: [string, string][] = [];
  section.forEach((line, index) => {
    if (line !== ".TP") return;
    const keys = (section[index + 1] ?? "").replace(/^\.B /, "");
    const glyphs = keys.split(" ").map((name) => ROFF_GLYPHS[name] ?? name);
    rows.push([glyphs.sort().join(" "), section[index + 2] ?? ""]);
  });
  return rows;
}

const byKeys = (a: [string, string], b: [string, string]) => a[0].localeCompare(b[0]);

describe("the presenter keys users read", () => {
  it("have words for every action a key can take", () => {
    const meanings = CANDIDATE_KEYS.map(keyMeaning).filter((meaning) => meaning !== null);
    expect([...new Set(meanings)].filter((meaning) => !(meaning in ACTION_TEXT))).toEqual([]);
  });

  it("in the README list exactly the keys of the map, each with what it does", () => {
    expect(readmeRows(readme).sort(byKeys)).toEqual(mapRows().sort(byKeys));
  });

  it("agree with the manual page's KEYS", () => {
    expect(manualPageRows(manualPage).sort(byKeys)).toEqual(mapRows().sort(byKeys));
  });

  it("match the tips popover: every key it shows acts, every acting letter and digit is in it", () => {
    // "Ctrl" is held to show the hotkeys and "⌘+/⌘−" only informs; neither is in the map.
    const tipKeys = PRESENTER_TIPS.filter((tip) => tip.keys !== "Ctrl" && !tip.keys.includes("⌘"))
      .flatMap((tip) => tip.keys.split(" "))
      .map((name) => (name === "Esc" ? "Escape" : name.toLowerCase()));
    expect(tipKeys.filter((key) => keyMeaning(key) === null)).toEqual([]);

    const letterAndDigitKeys = PRINTABLE_KEYS.filter(
      (key) => /^[a-z0-9]$/.test(key) && keyMeaning(key) !== null,
    );
    expect(letterAndDigitKeys.filter((key) => !tipKeys.includes(key))).toEqual([]);
  });
});
