import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMoveThrottle, MOVE_INTERVAL_MS } from "./throttle";

describe("the move throttle", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["performance", "setTimeout", "Date"] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("lets the first move through at once, then one per 33 ms", () => {
    const throttle = createMoveThrottle();
    const passed: number[] = [];
    // A pointer event every 4 ms for 200 ms.
    for (let t = 0; t <= 200; t += 4) {
      if (throttle.pass()) passed.push(t);
      vi.advanceTimersByTime(4);
    }
    expect(passed).toEqual([0, 36, 72, 108, 144, 180]);
  });

  it("counts the interval from the last move that went out, not from the last attempt", () => {
    const throttle = createMoveThrottle();
    expect(throttle.pass()).toBe(true);
    vi.advanceTimersByTime(MOVE_INTERVAL_MS - 1);
    expect(throttle.pass()).toBe(false);
    vi.advanceTimersByTime(1);
    expect(throttle.pass()).toBe(true);
    vi.advanceTimersByTime(20);
    expect(throttle.pass()).toBe(false);
    vi.advanceTimersByTime(13);
    expect(throttle.pass()).toBe(true);
  });

  it("is not stalled by the wall clock going back", () => {
    const throttle = createMoveThrottle();
    expect(throttle.pass()).toBe(true);
    vi.advanceTimersByTime(40);
    vi.setSystemTime(new Date(2000, 0, 1));
    expect(throttle.pass()).toBe(true);
  });
});
