import { describe, expect, it } from "vitest";
import { formatElapsed } from "./timerText";

describe("the clock's text", () => {
  it.each([
    [0, "00:00"],
    [59, "00:59"],
    [65, "01:05"],
    [600, "10:00"],
    [100 * 60, "100:00"],
    [100 * 60 + 7, "100:07"],
    [65.9, "01:05"],
  ])("%d s reads %s", (seconds, text) => {
    expect(formatElapsed(seconds)).toBe(text);
  });
});
