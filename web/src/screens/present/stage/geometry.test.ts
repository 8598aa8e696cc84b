// @vitest-environment node
import { describe, expect, it } from "vitest";
import { fitScale, pointerFraction } from "./geometry";

describe("fitting the stage into its box", () => {
  it.each([
    ["a box wider than 16:9 is fitted by its height", 960, 600, 0.5],
    ["a box taller than 16:9 is fitted by its width", 1920, 2000, 1],
    ["an exact 16:9 box", 480, 270, 0.25],
    ["a box with no size", 0, 0, 0],
  ])("%s", (_name, width, height, scale) => {
    expect(fitScale(width, height)).toBe(scale);
  });
});

describe("pointer positions as fractions of the overlay", () => {
  // The overlay of a stage scaled by 0.5 and moved to (100, 30) on screen.
  const rect = { left: 100, top: 30, width: 960, height: 540 };
  it.each([
    ["the centre", 580, 300, 0.5, 0.5],
    ["the top-left corner", 100, 30, 0, 0],
    ["the right edge", 1060, 300, 1, 0.5],
    ["past the right and bottom edges", 2000, 900, 1, 1],
    ["before the left and top edges", 50, 0, 0, 0],
    ["a quarter across", 340, 165, 0.25, 0.25],
  ])("%s", (_name, clientX, clientY, x, y) => {
    expect(pointerFraction(clientX, clientY, rect)).toEqual({ x, y });
  });

  it("gives the same fractions at any scale", () => {
    const full = { left: 0, top: 0, width: 1920, height: 1080 };
    expect(pointerFraction(480, 810, full)).toEqual(pointerFraction(340, 435, rect));
  });

  it("gives fractions, never NaN, over an overlay that has no size yet", () => {
    const empty = { left: 0, top: 0, width: 0, height: 0 };
    expect(pointerFraction(0, 0, empty)).toEqual({ x: 0, y: 0 });
    expect(pointerFraction(10, 10, empty)).toEqual({ x: 1, y: 1 });
  });
});
