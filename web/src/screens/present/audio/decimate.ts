// Captured samples brought down to the rate a take is stored at. A device may run its audio
// context at 96 kHz or more, at which the longest take (600 s) passes the store's limit even in
// mono; speech needs no more than 48 kHz. The rate is divided by a whole factor, after a
// low-pass filter that keeps the band up to 18 kHz and removes everything from the new rate's
// Nyquist frequency up, so no tone above it folds back into the take.
import type { PcmBlocks } from "./wav";
import { releaseBuffer } from "./wav";

/** The highest rate a take is stored at: 600 s of mono at it is about 58 MB. */
export const MAX_STORED_RATE = 48000;

/** The top of the band the filter keeps flat, at a stored rate of 44.1 kHz or more. */
const KEPT_BAND_HZ = 18000;
/** The narrowest stored rate at which the whole kept band fits below its Nyquist frequency. */
const FULL_BAND_RATE = 44100;
/**
 * How far down the filter brings what lies above the new Nyquist frequency: 50 dB leaves at
 * most 0.32 % of a tone's amplitude, a third of the 1 % a take may keep, with room for the
 * rounding of the 16-bit result. A Kaiser window's ripple is the same in the kept band, where
 * it is then well under a tenth of a dB.
 */
const STOP_BAND_DB = 50;
/** Samples per block of the result. */
const OUT_BLOCK_FRAMES = 8192;

/** The whole factor that brings `sampleRate` to `MAX_STORED_RATE` or below. */
export function decimationFactor(sampleRate: number): number {
  return Math.max(1, Math.ceil(sampleRate / MAX_STORED_RATE));
}

/** The modified Bessel function of the first kind, order 0, by its power series. */
function besselI0(x: number): number {
  const quarterSquare = (x * x) / 4;
  let term = 1;
  let sum = 1;
  for (let k = 1; term > 1e-12 * sum; k += 1) {
    term *= quarterSquare / (k * k);
    sum += term;
  }
  return sum;
}

/**
 * A Kaiser-windowed sinc low-pass for dividing `sampleRate` by `divide`, with a gain of 1, in a
 * chain that ends at `finalRate`. It keeps the band up to 18 kHz (at a final rate below 44.1
 * kHz, where 18 kHz does not fit, that edge scales with the rate) and removes everything that
 * the division would fold onto the final band: from `sampleRate / divide` less the final
 * Nyquist frequency up. For the last division of a chain that is its own new Nyquist frequency;
 * a halving ahead of another leaves the rest to it, so its filter is short. The cutoff lies
 * midway between the edges, and the length and the window's shape follow Kaiser's formulas for
 * that transition width and `STOP_BAND_DB`.
 */
function lowPassTaps(sampleRate: number, divide: number, finalRate: number): Float64Array {
  const stopEdge = sampleRate / divide - finalRate / 2;
  const passEdge = KEPT_BAND_HZ * Math.min(1, finalRate / FULL_BAND_RATE);
  const transition = (2 * Math.PI * (stopEdge - passEdge)) / sampleRate;
  const order = Math.ceil((STOP_BAND_DB - 7.95) / (2.285 * transition));
  const half = Math.ceil(order / 2);
  const shape = 0.1102 * (STOP_BAND_DB - 8.7);
  const cutoff = (passEdge + stopEdge) / 2 / sampleRate;
  const taps = new Float64Array(2 * half + 1);
  const edgeGain = besselI0(shape);
  let sum = 0;
  for (let i = 0; i < taps.length; i += 1) {
    const x = i - half;
    const sinc = x === 0 ? 2 * cutoff : Math.sin(2 * Math.PI * cutoff * x) / (Math.PI * x);
    const along = x / half;
    const kaiser = besselI0(shape * Math.sqrt(1 - along * along)) / edgeGain;
    taps[i] = sinc * kaiser;
    sum += taps[i] ?? 0;
  }
  for (let i = 0; i < taps.length; i += 1) taps[i] = (taps[i] ?? 0) / sum;
  return taps;
}

/**
 * The divisions that make up `factor`: halvings first while more than a halving is left, then
 * the rest. Each halving's filter need only stop what would fold onto the final band, which is
 * far above it, so the chain costs less than one long filter: at 192 kHz a 13-tap halving
 * and a 49-tap one instead of 95 taps, at 176.4 kHz 13 and 65 instead of 129.
 */
function divisionsOf(factor: number): number[] {
  const divisions: number[] = [];
  let left = factor;
  while (left > 2 && left % 2 === 0) {
    divisions.push(2);
    left /= 2;
  }
  divisions.push(left);
  return divisions;
}

export interface DecimateOptions {
  /** Frees each block of the capture once it is read, so both are not held whole. */
  releaseBlocks?: boolean;
}

/**
 * Writes `count` filtered samples to `out` from `offset`, the first centred on
 * `pending[first + half]` and each next one `factor` samples on. The taps are symmetric, so each
 * weighs a pair of samples at once.
 */
function filterInto(
  taps: Float64Array,
  pending: Float64Array,
  first: number,
  factor: number,
  out: Float64Array,
  offset: number,
  count: number,
) {
  const half = (taps.length - 1) / 2;
  const centre = taps[half] as number;
  for (let n = 0; n < count; n += 1) {
    const start = first + n * factor;
    const end = start + 2 * half;
    let sum = centre * (pending[start + half] as number);
    for (let j = 0; j < half; j += 1) {
      sum += (taps[j] as number) * ((pending[start + j] as number) + (pending[end - j] as number));
    }
    out[offset + n] = sum;
  }
}

/** A stage of the chain: it takes its input in pieces and hands its result on in pieces. */
interface Stage {
  feed: (samples: Int16Array | Float64Array, length: number) => void;
  end: () => void;
}

/**
 * One low-pass and division of `frames` samples by `factor`: output sample k is the filtered
 * input around sample k × factor, with silence assumed beyond both ends. Each piece of the
 * result is handed to `next` at once, in a buffer that is then written over.
 */
function divisionStage(taps: Float64Array, factor: number, frames: number, next: Stage): Stage {
  const span = taps.length;
  const half = (span - 1) / 2;
  const outFrames = Math.floor(frames / factor);
  const out = new Float64Array(OUT_BLOCK_FRAMES);
  let outFilled = 0;
  let produced = 0;

  // The input with `half` samples of silence before and after it, fed through `pending`, which
  // holds the samples not yet fully used. `base` is the padded index of pending[0].
  const pending = new Float64Array(span + OUT_BLOCK_FRAMES * factor);
  let filled = 0;
  let base = 0;
  const emit = () => {
    for (;;) {
      const start = produced * factor - base;
      const ready = start + span > filled ? 0 : Math.floor((filled - span - start) / factor) + 1;
      const count = Math.min(ready, outFrames - produced, out.length - outFilled);
      if (count <= 0) break;
      filterInto(taps, pending, start, factor, out, outFilled, count);
      outFilled += count;
      produced += count;
      if (outFilled === out.length) {
        next.feed(out, outFilled);
        outFilled = 0;
      }
    }
    // Keep only what a later output still reads.
    const keepFrom = Math.min(filled, Math.max(0, produced * factor - base));
    pending.copyWithin(0, keepFrom, filled);
    filled -= keepFrom;
    base += keepFrom;
  };
  const feed = (samples: Int16Array | Float64Array, length: number) => {
    for (let at = 0; at < length;) {
      const count = Math.min(pending.length - filled, length - at);
      pending.set(samples.subarray(at, at + count), filled);
      filled += count;
      at += count;
      emit();
    }
  };
  const silence = new Float64Array(half);
  feed(silence, half);
  return {
    feed,
    end() {
      feed(silence, half);
      if (outFilled > 0) next.feed(out, outFilled);
      next.end();
    },
  };
}

/** The last stage: the result as blocks of 16-bit samples, rounded and clipped. */
function pcmCollector(blocks: Int16Array[], frames: number): Stage {
  let out = new Int16Array(Math.min(OUT_BLOCK_FRAMES, frames));
  let outFilled = 0;
  let left = frames;
  return {
    feed(samples, length) {
      for (let i = 0; i < length; i += 1) {
        const sum = samples[i] as number;
        out[outFilled] = sum >= 32767 ? 32767 : sum <= -32768 ? -32768 : Math.round(sum);
        outFilled += 1;
        if (outFilled === out.length) {
          blocks.push(out);
          left -= outFilled;
          out = new Int16Array(Math.min(OUT_BLOCK_FRAMES, left));
          outFilled = 0;
        }
      }
    },
    end() {
      if (outFilled > 0) blocks.push(out.subarray(0, outFilled));
    },
  };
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
  const finalRate = take.sampleRate / factor;
  const outFrames = Math.floor(take.frames / factor);
  const blocks: Int16Array[] = [];
  // Each stage hands its result to the one after it, so the chain is built from its end.
  let stage = pcmCollector(blocks, outFrames);
  let divided = factor;
  for (const divide of divisionsOf(factor).reverse()) {
    const rate = (take.sampleRate * divide) / divided;
    const frames = Math.floor((take.frames * divide) / divided);
    stage = divisionStage(lowPassTaps(rate, divide, finalRate), divide, frames, stage);
    divided /= divide;
  }

  let left = take.frames;
  for (const block of take.blocks) {
    if (left > 0) {
      const used = Math.min(block.length, left);
      stage.feed(block, used);
      left -= used;
    }
    if (options.releaseBlocks) releaseBuffer(block.buffer);
  }
  stage.end();
  return { blocks, frames: outFrames, sampleRate: Math.round(finalRate) };
}
