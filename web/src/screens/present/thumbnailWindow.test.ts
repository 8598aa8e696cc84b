import { describe, expect, it } from "vitest";
import { framedIndices } from "./thumbnailWindow";

const range = (from: number, to: number) =>
  Array.from({ length: to - from + 1 }, (_, i) => from + i);
const sorted = (set: Set<number>) => [...set].sort((a, b) => a - b);

describe("which thumbnails carry a frame", () => {
  it.each([
    ["the top of a 30-slide list", range(0, 4), 30, range(0, 6)],
    ["the middle", range(10, 14), 30, range(8, 16)],
    ["the end, clipped to the last slide", range(27, 29), 30, range(25, 29)],
    ["two separate visible runs", [0, 20], 30, [...range(0, 2), ...range(18, 22)]],
    ["nothing visible", [], 30, []],
    ["a short deck", [0], 2, [0, 1]],
  ])("%s", (_, visible, count, framed) => {
    expect(sorted(framedIndices(visible, count))).toEqual(framed);
  });
});
