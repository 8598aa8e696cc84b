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

  /**
   * The amplitude of the component at `frequency` (its least-squares fit over whole samples);
   * away from both ends, where the filter sees silence past the take.
   */
  function amplitudeAt(values: number[], rate: number, frequency: number, margin = 100): number {
    const inside = values.slice(margin, -margin);
    let sine = 0;
    let cosine = 0;
    inside.forEach((value, i) => {
      const phase = (2 * Math.PI * frequency * (i + margin)) / rate;
      sine += value * Math.sin(phase);
      cosine += value * Math.cos(phase);
    });
    return (2 * Math.hypot(sine, cosine)) / inside.length;
  }

  // Every rate with its factor, and tones across the band kept: the passband is flat to 18 kHz.
  const RATES = [88200, 96000, 144000, 176400, 192000, 384000];
  it.each(RATES.flatMap((rate) => [100, 1000, 8000, 15000, 18000].map((hz) => [rate, hz])))(
    "at %i Hz a %i Hz tone keeps its level within 0.5 dB",
    (rate, frequency) => {
      const factor = decimationFactor(rate);
      const out = decimatePcm(take(rate, tone(rate, frequency, rate / 2)), factor);
      expect(out.sampleRate).toBe(rate / factor);
      expect(out.frames).toBe(rate / 2 / factor);
      const level = amplitudeAt(samples(out), out.sampleRate, frequency) / 10000;
      expect(Math.abs(20 * Math.log10(level))).toBeLessThan(0.5);
    },
  );

  // Tones from just above the new Nyquist frequency, where a short filter lets most through,
  // to the top of the captured band: whatever folds back is at most 1 % of the tone.
  it.each([
    [88200, [22100, 22500, 24050, 26000, 33000, 44000]],
    [96000, [24100, 25000, 26000, 30000, 40000, 47900]],
    [144000, [24100, 25000, 40000, 71000]],
    [176400, [22100, 24050, 30000, 60000, 88000]],
    [192000, [24100, 25000, 26000, 50000, 72000, 95900]],
    [384000, [24100, 26000, 100000, 191000]],
  ])("at %i Hz no tone above the new Nyquist frequency folds back: %j Hz", (rate, tones) => {
    const factor = decimationFactor(rate);
    const left = tones.map((frequency) => {
      const out = decimatePcm(take(rate, tone(rate, frequency, rate / 2)), factor);
      return [frequency, peakInside(samples(out)) / 10000];
    });
    expect(left.filter(([, peak]) => (peak ?? 0) > 0.01)).toEqual([]);
  });

  // 96 kHz passes one stage, 192 kHz a chain of two, each streaming its result to the next.
  it.each([96000, 192000])(
    "at %i Hz gives the same samples however the capture is cut into blocks, up to the frame count",
    (rate) => {
      const factor = decimationFactor(rate);
      const whole = tone(rate, 3000, 40001);
      const once = decimatePcm(take(rate, whole.slice()), factor);
      const parts = [1, 7, 8192, 3, 31798].reduce<Int16Array[]>((list, length) => {
        const at = list.reduce((sum, part) => sum + part.length, 0);
        return [...list, whole.slice(at, at + length)];
      }, []);
      const cut = decimatePcm({ ...take(rate, ...parts), frames: 40001 }, factor);
      expect(cut.frames).toBe(Math.floor(40001 / factor));
      expect(samples(cut)).toEqual(samples(once));
      // A frame count below the blocks' length stops there.
      const shorter = decimatePcm({ ...take(rate, whole.slice()), frames: 2001 }, factor);
      expect(shorter.frames).toBe(Math.floor(2001 / factor));
      expect(samples(shorter).slice(0, 400)).toEqual(samples(once).slice(0, 400));
    },
  );
});
