// Continuing a take: the earlier and the new recording decoded, played one after the other into
// an offline context, and written as one 16-bit PCM WAV.
import { encodeWav, wavByteLength } from "./wav";

/** The largest take the native side stores (bytes). */
export const AUDIO_SIZE_LIMIT = 100 * 1024 * 1024;

/** A rate at which the longest joined take (600 s) fits the limit in mono: about 58 MB. */
const FALLBACK_SAMPLE_RATE = 48000;

/** How long a decoding may take before it counts as failed: 10 s, and 0.5 s more per MB. */
export function decodeTimeLimitMs(byteLength: number): number {
  return 10000 + Math.ceil(byteLength / 2000);
}

/**
 * `context.decodeAudioData`, failing when it has not answered within `decodeTimeLimitMs`. The
 * web view's decoder, given bytes it cannot read, now and then never answers at all; the take
 * must not wait on it for ever.
 */
export function decodeWithinLimit(
  context: BaseAudioContext,
  bytes: ArrayBuffer,
): Promise<AudioBuffer> {
  const limitMs = decodeTimeLimitMs(bytes.byteLength);
  return new Promise<AudioBuffer>((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new Error(`decoding gave no answer in ${Math.round(limitMs / 1000)} s`)),
      limitMs,
    );
    context.decodeAudioData(bytes).then(
      (buffer) => {
        clearTimeout(timer);
        resolve(buffer);
      },
      (error: unknown) => {
        clearTimeout(timer);
        // The decoder's own error (a DOMException) is passed on as it is, with its name.
        reject(error as Error);
      },
    );
  });
}

export interface MergedAudio {
  blob: Blob;
  durationMs: number;
}

export interface JoinedLayout {
  channels: number;
  sampleRate: number;
}

/**
 * The channel count and rate of the joined file. The larger channel count and the earlier
 * take's rate, unless that WAV would pass the storage limit: then one channel (a joined take
 * longer than about 546 s at 48 kHz would otherwise be refused and lost), and, should even that
 * not fit, one channel at 48 kHz.
 */
export function joinedLayout(
  frames: number,
  channels: number,
  sampleRate: number,
  limit: number = AUDIO_SIZE_LIMIT,
): JoinedLayout {
  if (wavByteLength(frames, channels) <= limit) return { channels, sampleRate };
  if (wavByteLength(frames, 1) <= limit || sampleRate <= FALLBACK_SAMPLE_RATE) {
    return { channels: 1, sampleRate };
  }
  return { channels: 1, sampleRate: FALLBACK_SAMPLE_RATE };
}

/** Joins `earlier` and `next` into one WAV, `next` starting where `earlier` ends. */
export async function mergeAudioBlobs(
  earlier: Blob,
  next: Blob,
  limit: number = AUDIO_SIZE_LIMIT,
): Promise<MergedAudio> {
  const context = new AudioContext();
  try {
    const earlierBytes = await earlier.arrayBuffer();
    const nextBytes = await next.arrayBuffer();
    const first = await decodeWithinLimit(context, earlierBytes);
    const second = await decodeWithinLimit(context, nextBytes);

    const channels = Math.max(first.numberOfChannels, second.numberOfChannels);
    const frames = first.length + second.length;
    const layout = joinedLayout(frames, channels, first.sampleRate, limit);
    const length = Math.ceil((frames * layout.sampleRate) / first.sampleRate);
    const offline = new OfflineAudioContext(layout.channels, length, layout.sampleRate);
    // Fewer channels than the output are mixed up (and more mixed down) by the standard speaker
    // rules, so a mono take sounds on both channels of a stereo file.
    const firstSource = offline.createBufferSource();
    firstSource.buffer = first;
    firstSource.connect(offline.destination);
    firstSource.start(0);
    const secondSource = offline.createBufferSource();
    secondSource.buffer = second;
    secondSource.connect(offline.destination);
    secondSource.start(first.duration);

    const rendered = await offline.startRendering();
    return { blob: encodeWav(rendered), durationMs: Math.round(rendered.duration * 1000) };
  } finally {
    void context.close().catch(() => {});
  }
}
