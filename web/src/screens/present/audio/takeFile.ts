// The file a take is stored as, built from what was captured and, in continue mode, the earlier
// take. Nothing unplayable leaves here: a new part without sound, or one that cannot be decoded,
// is an error, so the stored take is never replaced by it. An earlier take that cannot be joined
// (a container this engine does not decode) gives way to the new part alone, so what was just
// said is kept.
import { decimatePcm, decimationFactor } from "./decimate";
import type { EncodedPart } from "./encodedCapture";
import { AUDIO_SIZE_LIMIT, decodeWithinLimit, mergeAudioBlobs } from "./mergeAudio";
import { playbackType } from "./recorderFormat";
import {
  appendPcmToWav,
  pcmBlocksToWav,
  readWavLayout,
  releaseBuffer,
  type PcmBlocks,
} from "./wav";

export type CapturedPart = { kind: "pcm"; pcm: PcmBlocks } | { kind: "encoded"; part: EncodedPart };

export interface EarlierTake {
  bytes: Uint8Array<ArrayBuffer>;
  ext: string;
  durationMs: number;
}

export interface TakeFile {
  bytes: ArrayBuffer;
  durationMs: number;
  ext: string;
}

function millisecondsOf(frames: number, sampleRate: number): number {
  return Math.round((frames / sampleRate) * 1000);
}

/** The decoded length of `blob`, which proves it holds sound the web view can play. */
async function decodedMilliseconds(blob: Blob): Promise<number> {
  if (typeof OfflineAudioContext === "undefined") {
    throw new Error("the recording cannot be checked in this environment");
  }
  const context = new OfflineAudioContext(1, 1, 48000);
  let decoded: AudioBuffer;
  try {
    decoded = await decodeWithinLimit(context, await blob.arrayBuffer());
  } catch (error) {
    const cause = error instanceof Error ? `${error.name}: ${error.message}` : String(error);
    throw new Error(`the recording holds no playable sound (${cause})`);
  }
  if (decoded.length === 0) throw new Error("the recording holds no sound");
  return Math.round(decoded.duration * 1000);
}

/**
 * Cuts a capture to `maxFrames`: the display stops a take on its next tick, a few hundred
 * samples past the limit, and the limit counts samples.
 */
export function limitFrames(pcm: PcmBlocks, maxFrames: number): PcmBlocks {
  return pcm.frames <= maxFrames ? pcm : { ...pcm, frames: Math.max(0, maxFrames) };
}

/**
 * The capture at the rate it is stored at: a device rate above 48 kHz is divided down, so the
 * longest take fits the store at any rate, fresh or continued.
 */
function atStoredRate(pcm: PcmBlocks): PcmBlocks {
  return decimatePcm(pcm, decimationFactor(pcm.sampleRate), { releaseBlocks: true });
}

/** The file of the new part alone; it throws when the part holds no playable sound. */
async function partFile(captured: CapturedPart): Promise<TakeFile> {
  if (captured.kind === "pcm") {
    const { pcm } = captured;
    return {
      bytes: pcmBlocksToWav(pcm, undefined, { releaseBlocks: true }),
      durationMs: millisecondsOf(pcm.frames, pcm.sampleRate),
      ext: "wav",
    };
  }
  const { part } = captured;
  const durationMs = await decodedMilliseconds(part.blob);
  return { bytes: await part.blob.arrayBuffer(), durationMs, ext: part.ext };
}

/**
 * The file of a new take, or of the earlier take with the new part after it. It takes over the
 * captured blocks and the earlier take's bytes, and may free them.
 */
export async function buildTakeFile(
  captured: CapturedPart,
  earlier: EarlierTake | null,
  limit: number = AUDIO_SIZE_LIMIT,
): Promise<TakeFile> {
  const part: CapturedPart =
    captured.kind === "pcm" ? { kind: "pcm", pcm: atStoredRate(captured.pcm) } : captured;
  if (part.kind === "pcm" && part.pcm.frames === 0) throw new Error("no sound was captured");
  if (!earlier) return partFile(part);

  if (part.kind === "pcm" && earlier.ext === "wav") {
    // Same layout: the samples follow the earlier ones as they are, with nothing decoded.
    const earlierFrames = readWavLayout(earlier.bytes)?.frames ?? 0;
    const joined = appendPcmToWav(earlier.bytes, part.pcm, { limit, releaseBlocks: true });
    if (joined) {
      releaseBuffer(earlier.bytes.buffer);
      return {
        bytes: joined,
        durationMs: millisecondsOf(earlierFrames + part.pcm.frames, part.pcm.sampleRate),
        ext: "wav",
      };
    }
  }
  // An older container, or a device whose rate changed: decoded and rendered into one WAV. The
  // new part is made (and proven playable) first, so it can stand alone when the join fails.
  const alone = await partFile(part);
  try {
    const merged = await mergeAudioBlobs(
      new Blob([earlier.bytes], { type: playbackType(earlier.ext) }),
      new Blob([alone.bytes], { type: playbackType(alone.ext) }),
      limit,
    );
    return { bytes: await merged.blob.arrayBuffer(), durationMs: merged.durationMs, ext: "wav" };
  } catch (mergeError) {
    console.error("Failed to merge audio, saving new recording only:", mergeError);
    return alone;
  }
}
