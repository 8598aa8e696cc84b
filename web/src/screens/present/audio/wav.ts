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
  writeAscii(view, 0, "RIFF");
  view.setUint32(4, 36 + dataSize, true);
  writeAscii(view, 8, "WAVE");
  writeAscii(view, 12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, channels, true);
  view.setUint32(24, buffer.sampleRate, true);
  view.setUint32(28, buffer.sampleRate * channels * 2, true);
  view.setUint16(32, channels * 2, true);
  view.setUint16(34, 16, true);
  writeAscii(view, 36, "data");
  view.setUint32(40, dataSize, true);

  for (let channel = 0; channel < channels; channel += 1) {
    const data = buffer.getChannelData(channel);
    for (let frame = 0; frame < frames; frame += 1) {
      const sample = Math.max(-1, Math.min(1, data[frame] || 0));
      const value = Math.trunc(sample < 0 ? sample * 32768 : sample * 32767);
      view.setInt16(WAV_HEADER_BYTES + (frame * channels + channel) * 2, value, true);
    }
  }
  return bytes;
}

/** The buffer as a WAV file of type "audio/wav". */
export function encodeWav(buffer: PcmSource): Blob {
  return new Blob([encodeWavBytes(buffer)], { type: "audio/wav" });
}
