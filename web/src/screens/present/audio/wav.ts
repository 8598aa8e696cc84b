// 16-bit PCM WAV in the standard RIFF layout: 44 header bytes, then the samples interleaved
// frame by frame. All numbers are little-endian.

/** The part of an audio buffer that the encoder reads. */
export interface PcmSource {
  numberOfChannels: number;
  sampleRate: number;
  length: number;
  getChannelData: (channel: number) => Float32Array;
}

export const WAV_HEADER_BYTES = 44;

/** The size of the WAV file of `frames` frames. */
export function wavByteLength(frames: number, channels: number): number {
  return WAV_HEADER_BYTES + frames * channels * 2;
}

function writeAscii(view: DataView, offset: number, text: string) {
  for (let i = 0; i < text.length; i += 1) view.setUint8(offset + i, text.charCodeAt(i));
}

/** The samples as signed 16-bit integers, clamped to [-1, 1] and truncated toward zero. */
export function encodeWavBytes(buffer: PcmSource): ArrayBuffer {
  const channels = buffer.numberOfChannels;
  const frames = buffer.length;
  const dataSize = frames * channels * 2;
  const bytes = new ArrayBuffer(WAV_HEADER_BYTES + dataSize);
  const view = new DataView(bytes);
  writeHeader(view, channels, buffer.sampleRate, dataSize);

  for (let channel = 0; channel < channels; channel += 1) {
    const data = buffer.getChannelData(channel);
    for (let frame = 0; frame < frames; frame += 1) {
      const value = toPcm16(data[frame] ?? 0);
      view.setInt16(WAV_HEADER_BYTES + (frame * channels + channel) * 2, value, true);
    }
  }
  return bytes;
}

/** The buffer as a WAV file of type "audio/wav". */
export function encodeWav(buffer: PcmSource): Blob {
  return new Blob([encodeWavBytes(buffer)], { type: "audio/wav" });
}

/** Signed 16-bit samples as `encodeWav` writes them: clamped, scaled and truncated toward zero. */
export function toPcm16(sample: number): number {
  const clamped = Math.max(-1, Math.min(1, sample || 0));
  return Math.trunc(clamped < 0 ? clamped * 32768 : clamped * 32767);
}

function writeHeader(view: DataView, channels: number, sampleRate: number, dataSize: number) {
  writeAscii(view, 0, "RIFF");
  view.setUint32(4, 36 + dataSize, true);
  writeAscii(view, 8, "WAVE");
  writeAscii(view, 12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, channels, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * channels * 2, true);
  view.setUint16(32, channels * 2, true);
  view.setUint16(34, 16, true);
  writeAscii(view, 36, "data");
  view.setUint32(40, dataSize, true);
}

/** Captured samples of one channel: blocks of signed 16-bit integers, in order. */
export interface PcmBlocks {
  blocks: Int16Array[];
  frames: number;
  sampleRate: number;
}

/**
 * Frees a buffer's memory at once where the engine can (a transfer to no length detaches it);
 * elsewhere the collector takes it in its own time. Only for buffers nothing else reads.
 */
export function releaseBuffer(buffer: ArrayBufferLike) {
  const transfer = (buffer as { transfer?: (length: number) => ArrayBuffer }).transfer;
  if (typeof transfer === "function" && buffer.byteLength > 0) transfer.call(buffer, 0);
}

export interface WavBuildOptions {
  /** Frees each block once it is copied, so the samples and the file are not both held whole. */
  releaseBlocks?: boolean;
}

/**
 * One mono WAV of the captured blocks, the earlier file's samples first when `before` is given.
 * The file is built once, at its final size, so a long take is never copied twice over.
 */
export function pcmBlocksToWav(
  take: PcmBlocks,
  before?: Uint8Array,
  options: WavBuildOptions = {},
): ArrayBuffer {
  const earlierBytes = before?.byteLength ?? 0;
  const dataSize = earlierBytes + take.frames * 2;
  const bytes = new ArrayBuffer(WAV_HEADER_BYTES + dataSize);
  writeHeader(new DataView(bytes), 1, take.sampleRate, dataSize);
  const out = new Uint8Array(bytes);
  if (before) out.set(before, WAV_HEADER_BYTES);
  let at = WAV_HEADER_BYTES + earlierBytes;
  let left = take.frames;
  for (const block of take.blocks) {
    if (left <= 0) break;
    const used = Math.min(block.length, left);
    out.set(new Uint8Array(block.buffer, block.byteOffset, used * 2), at);
    at += used * 2;
    left -= used;
  }
  if (options.releaseBlocks) take.blocks.forEach((block) => releaseBuffer(block.buffer));
  return bytes;
}

/** What a stored WAV holds: its layout and where its whole frames lie. */
export interface WavLayout {
  channels: number;
  sampleRate: number;
  bitsPerSample: number;
  /** Offset and length in bytes of the samples, cut to whole frames. */
  dataOffset: number;
  dataBytes: number;
  frames: number;
}

function ascii(view: DataView, at: number): string {
  return String.fromCharCode(
    view.getUint8(at),
    view.getUint8(at + 1),
    view.getUint8(at + 2),
    view.getUint8(at + 3),
  );
}

/**
 * The layout of a RIFF WAV of PCM samples, walking its chunks; null for anything else. A data
 * chunk longer than the file (a cut write) counts up to the file's end, and a trailing partial
 * frame is left out, so samples appended after it stay aligned.
 */
export function readWavLayout(bytes: Uint8Array): WavLayout | null {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.byteLength < 12 || ascii(view, 0) !== "RIFF" || ascii(view, 8) !== "WAVE") return null;
  let format: Omit<WavLayout, "dataOffset" | "dataBytes" | "frames"> | null = null;
  let at = 12;
  while (at + 8 <= bytes.byteLength) {
    const id = ascii(view, at);
    const size = view.getUint32(at + 4, true);
    const body = at + 8;
    if (id === "fmt ") {
      if (size < 16 || body + 16 > bytes.byteLength) return null;
      if (view.getUint16(body, true) !== 1) return null;
      format = {
        channels: view.getUint16(body + 2, true),
        sampleRate: view.getUint32(body + 4, true),
        bitsPerSample: view.getUint16(body + 14, true),
      };
      if (format.channels === 0 || format.sampleRate === 0) return null;
    } else if (id === "data") {
      if (!format) return null;
      const frameBytes = format.channels * (format.bitsPerSample / 8);
      const available = Math.min(size, bytes.byteLength - body);
      const frames = Math.floor(available / frameBytes);
      return { ...format, dataOffset: body, dataBytes: frames * frameBytes, frames };
    }
    // Chunks are padded to an even length.
    at = body + size + (size % 2);
  }
  return null;
}

/**
 * The earlier WAV with the new samples appended, when both are 16-bit mono at the same rate;
 * null when they differ, so the caller joins them by decoding instead.
 */
export function appendPcmToWav(
  earlier: Uint8Array,
  take: PcmBlocks,
  options: WavBuildOptions & { limit?: number } = {},
): ArrayBuffer | null {
  const layout = readWavLayout(earlier);
  if (
    !layout ||
    layout.channels !== 1 ||
    layout.bitsPerSample !== 16 ||
    layout.sampleRate !== take.sampleRate ||
    wavByteLength(layout.frames + take.frames, 1) > (options.limit ?? Infinity)
  ) {
    return null;
  }
  return pcmBlocksToWav(
    take,
    earlier.subarray(layout.dataOffset, layout.dataOffset + layout.dataBytes),
    options,
  );
}
