import type { Tip } from "@/components/TipsPopover";
import { HIGHLIGHTER_KEY } from "./keyboardMap";

/** The rows of the presenter's tips popover. The last row only informs: no handler takes it. */
export const PRESENTER_TIPS: readonly Tip[] = [
  { keys: "Ctrl", label: "Hold to reveal hotkeys" },
  { keys: "L", label: "Laser pointer" },
  { keys: "P", label: "Pen" },
  { keys: HIGHLIGHTER_KEY.toUpperCase(), label: "Highlighter" },
  { keys: "S", label: "Spotlight" },
  { keys: "Z", label: "Zoom" },
  { keys: "E", label: "Eraser" },
  { keys: "C", label: "Clear annotations" },
  { keys: "R", label: "Record / continue" },
  { keys: "1 2 3", label: "Spotlight size" },
  { keys: "Esc", label: "Deactivate tools" },
  { keys: "⌘+/⌘−", label: "Zoom audience font size" },
];
