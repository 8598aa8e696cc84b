// The file a take is stored as, built from what was captured and, in continue mode, the earlier
// take. Nothing unplayable leaves here: a part without sound, or one that cannot be decoded or
// joined, is an error, so the stored take is never replaced by it.
import type { EncodedPart } from "./encodedCapture";
import { AUDIO_SIZE_LIMIT, mergeAudioBlobs } from "./mergeAudio";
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
    decoded = await context.decodeAudioData(await blob.arrayBuffer());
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
 * The file of a new take, or of the earlier take with the new part after it. It takes over the
 * captured blocks and the earlier take's bytes, and may free them.
 */
export async function buildTakeFile(
  captured: CapturedPart,
  earlier: EarlierTake | null,
  limit: number = AUDIO_SIZE_LIMIT,
): Promise<TakeFile> {
  if (captured.kind === "pcm" && captured.pcm.frames === 0) {
    throw new Error("no sound was captured");
  }
  if (!earlier) {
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

  if (captured.kind === "pcm" && earlier.ext === "wav") {
    // Same layout: the samples follow the earlier ones as they are, with nothing decoded.
    const earlierFrames = readWavLayout(earlier.bytes)?.frames ?? 0;
    const joined = appendPcmToWav(earlier.bytes, captured.pcm, { limit, releaseBlocks: true });
    if (joined) {
      releaseBuffer(earlier.bytes.buffer);
      return {
        bytes: joined,
        durationMs: millisecondsOf(earlierFrames + captured.pcm.frames, captured.pcm.sampleRate),
        ext: "wav",
      };
    }
  }
  // An older container, or a device whose rate changed: decoded and rendered into one WAV.
  const next =
    captured.kind === "pcm"
      ? new Blob([pcmBlocksToWav(captured.pcm)], { type: "audio/wav" })
      : captured.part.blob;
  const merged = await mergeAudioBlobs(
    new Blob([earlier.bytes], { type: playbackType(earlier.ext) }),
    next,
    limit,
  );
  return { bytes: await merged.blob.arrayBuffer(), durationMs: merged.durationMs, ext: "wav" };
}
