// The presenter's slide keys and their steps: one table, read by the console here and by the
// program (which moves the slides itself while the console does not answer).
import slideKeys from "@/screens/present/slideKeys.json";

export type SlideStep = "next" | "previous" | "first" | "last";

export interface SlideKey {
  /** The key's value in a keyboard event. */
  key: string;
  /** The key's name on the native side. */
  keyval: string;
  step: SlideStep;
}

export const SLIDE_KEYS: readonly SlideKey[] = slideKeys as SlideKey[];

/** The slide a step leads to from `current` in a deck of `count` slides; null out of the deck. */
export function slideAfter(step: SlideStep, current: number, count: number): number | null {
  if (count <= 0) return null;
  const target =
    step === "next"
      ? current + 1
      : step === "previous"
        ? current - 1
        : step === "first"
          ? 0
          : count - 1;
  return target >= 0 && target < count ? target : null;
}
