// Captured samples brought down to the rate a take is stored at. A device may run its audio
// context at 96 kHz or more, at which the longest take (600 s) passes the store's limit even in
// mono; speech needs no more than 48 kHz. The rate is divided by a whole factor, after a
// low-pass filter at the new rate's Nyquist frequency so nothing above it folds back as noise.
import type { PcmBlocks } from "./wav";
import { releaseBuffer } from "./wav";

/** The highest rate a take is stored at: 600 s of mono at it is about 58 MB. */
export const MAX_STORED_RATE = 48000;

/** Filter taps per unit of the factor, on each side of the centre. */
const TAPS_PER_FACTOR = 8;
/** Samples per block of the result. */
const OUT_BLOCK_FRAMES = 8192;

/** The whole factor that brings `sampleRate` to `MAX_STORED_RATE` or below. */
export function decimationFactor(sampleRate: number): number {
  return Math.max(1, Math.ceil(sampleRate / MAX_STORED_RATE));
}

/** A Blackman-windowed sinc low-pass at 1 / (2 × factor) of the rate, with a gain of 1. */
function lowPassTaps(factor: number): Float64Array {
  const half = TAPS_PER_FACTOR * factor;
  const taps = new Float64Array(2 * half + 1);
  const cutoff = 0.5 / factor;
  let sum = 0;
  for (let i = 0; i < taps.length; i += 1) {
    const x = i - half;
    const sinc = x === 0 ? 2 * cutoff : Math.sin(2 * Math.PI * cutoff * x) / (Math.PI * x);
    const phase = (2 * Math.PI * i) / (taps.length - 1);
    const window = 0.42 - 0.5 * Math.cos(phase) + 0.08 * Math.cos(2 * phase);
    taps[i] = sinc * window;
    sum += taps[i] ?? 0;
  }
  for (let i = 0; i < taps.length; i += 1) taps[i] = (taps[i] ?? 0) / sum;
  return taps;
}

export interface DecimateOptions {
  /** Frees each block of the capture once it is read, so both are not held whole. */
  releaseBlocks?: boolean;
}

/**
 * Writes `count` filtered samples to `out` from `offset`, the first centred on
 * `window[first + half]` and each next one `factor` samples on. The taps are symmetric, so each
 * weighs a pair of samples at once.
 */
function filterInto(
  taps: Float64Array,
  window: Float64Array,
  first: number,
  factor: number,
  out: Int16Array,
  offset: number,
  count: number,
) {
  const half = (taps.length - 1) / 2;
  const centre = taps[half] as number;
  for (let n = 0; n < count; n += 1) {
    const start = first + n * factor;
    const end = start + 2 * half;
    let sum = centre * (window[start + half] as number);
    for (let j = 0; j < half; j += 1) {
      sum += (taps[j] as number) * ((window[start + j] as number) + (window[end - j] as number));
    }
    out[offset + n] = sum >= 32767 ? 32767 : sum <= -32768 ? -32768 : Math.round(sum);
  }
}

/**
 * The capture at its rate divided by `factor` (unchanged for 1): output sample k is the filtered
 * input around sample k × factor, with silence assumed beyond both ends.
 */
export function decimatePcm(
  take: PcmBlocks,
  factor: number,
  options: DecimateOptions = {},
): PcmBlocks {
  if (factor <= 1) return take;
  const taps = lowPassTaps(factor);
  const span = taps.length;
  const half = (span - 1) / 2;
  const outFrames = Math.floor(take.frames / factor);
  const blocks: Int16Array[] = [];
  let out = new Int16Array(Math.min(OUT_BLOCK_FRAMES, outFrames));
  let outFilled = 0;
  let produced = 0;

  // The input with `half` samples of silence before and after it, fed through a window that
  // holds the samples not yet fully used. `base` is the padded index of window[0].
  const largest = take.blocks.reduce((most, block) => Math.max(most, block.length), half);
  const window = new Float64Array(span + largest);
  let filled = 0;
  let base = 0;
  const emit = () => {
    for (;;) {
      const start = produced * factor - base;
      const ready = start + span > filled ? 0 : Math.floor((filled - span - start) / factor) + 1;
      const count = Math.min(ready, outFrames - produced, out.length - outFilled);
      if (count <= 0) break;
      filterInto(taps, window, start, factor, out, outFilled, count);
      outFilled += count;
      produced += count;
      if (outFilled === out.length) {
        blocks.push(out);
        out = new Int16Array(Math.min(OUT_BLOCK_FRAMES, outFrames - produced));
        outFilled = 0;
      }
    }
    // Keep only what a later output still reads.
    const keepFrom = Math.min(filled, Math.max(0, produced * factor - base));
    window.copyWithin(0, keepFrom, filled);
    filled -= keepFrom;
    base += keepFrom;
  };
  const feed = (samples: Int16Array | Float64Array, length: number) => {
    for (let at = 0; at < length;) {
      const count = Math.min(window.length - filled, length - at);
      window.set(samples.subarray(at, at + count), filled);
      filled += count;
      at += count;
      emit();
    }
  };

  const silence = new Float64Array(half);
  feed(silence, half);
  let left = take.frames;
  for (const block of take.blocks) {
    if (left > 0) {
      const used = Math.min(block.length, left);
      feed(block, used);
      left -= used;
    }
    if (options.releaseBlocks) releaseBuffer(block.buffer);
  }
  feed(silence, half);
  if (outFilled > 0) blocks.push(out.subarray(0, outFilled));
  return { blocks, frames: outFrames, sampleRate: Math.round(take.sampleRate / factor) };
}
