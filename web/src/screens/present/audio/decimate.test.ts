import { describe, expect, it } from "vitest";
import { decimatePcm, decimationFactor } from "./decimate";
import type { PcmBlocks } from "./wav";

function tone(rate: number, frequency: number, frames: number, amplitude = 10000): Int16Array {
  return Int16Array.from({ length: frames }, (_, i) =>
    Math.round(amplitude * Math.sin((2 * Math.PI * frequency * i) / rate)),
  );
}

function take(rate: number, ...blocks: Int16Array[]): PcmBlocks {
  return { blocks, frames: blocks.reduce((sum, block) => sum + block.length, 0), sampleRate: rate };
}

function samples(pcm: PcmBlocks): number[] {
  return pcm.blocks.flatMap((block) => Array.from(block)).slice(0, pcm.frames);
}

/** The largest sample away from both ends, where the filter sees silence past the take. */
function peakInside(values: number[], margin = 100): number {
  return values.slice(margin, -margin).reduce((peak, value) => Math.max(peak, Math.abs(value)), 0);
}

describe("bringing a capture to the stored rate", () => {
  it.each([
    [44100, 1],
    [48000, 1],
    [88200, 2],
    [96000, 2],
    [176400, 4],
    [192000, 4],
  ])("divides %i Hz by %i", (rate, factor) => {
    expect(decimationFactor(rate)).toBe(factor);
    expect(rate / factor).toBeLessThanOrEqual(48000);
  });

  it("leaves a capture at 48 kHz or below as it is", () => {
    const pcm = take(48000, tone(48000, 440, 1000));
    expect(decimatePcm(pcm, decimationFactor(48000))).toBe(pcm);
  });

  it.each([
    ["speech-band tone (1 kHz)", 1000, 0.97, 1.01],
    ["tone just inside the new band (12 kHz)", 12000, 0.9, 1.01],
    ["tone above the new band (40 kHz), which would fold back to 8 kHz", 40000, 0, 0.01],
  ])("at 96 kHz: a %s keeps its level within bounds", (_name, frequency, low, high) => {
    const out = decimatePcm(take(96000, tone(96000, frequency, 96000)), 2);
    expect(out.sampleRate).toBe(48000);
    expect(out.frames).toBe(48000);
    const peak = peakInside(samples(out)) / 10000;
    expect(peak).toBeGreaterThanOrEqual(low);
    expect(peak).toBeLessThanOrEqual(high);
  });

  it("gives the same samples however the capture is cut into blocks, up to the frame count", () => {
    const whole = tone(96000, 3000, 20001);
    const once = decimatePcm(take(96000, whole.slice()), 2);
    const parts = [1, 7, 8192, 3, 11798].reduce<Int16Array[]>((list, length) => {
      const at = list.reduce((sum, part) => sum + part.length, 0);
      return [...list, whole.slice(at, at + length)];
    }, []);
    const cut = decimatePcm({ ...take(96000, ...parts), frames: 20001 }, 2);
    expect(cut.frames).toBe(10000);
    expect(samples(cut)).toEqual(samples(once));
    // A frame count below the blocks' length stops there.
    const shorter = decimatePcm({ ...take(96000, whole.slice()), frames: 1001 }, 2);
    expect(shorter.frames).toBe(500);
    expect(samples(shorter).slice(0, 400)).toEqual(samples(once).slice(0, 400));
  });
});
