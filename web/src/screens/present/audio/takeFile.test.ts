import { afterEach, describe, expect, it, vi } from "vitest";
import { AUDIO_SIZE_LIMIT } from "./mergeAudio";
import { buildTakeFile } from "./takeFile";
import { appendPcmToWav, pcmBlocksToWav, readWavLayout, type PcmBlocks } from "./wav";

function blocks(sampleRate: number, ...parts: number[][]): PcmBlocks {
  const arrays = parts.map((part) => Int16Array.from(part));
  return {
    blocks: arrays,
    frames: arrays.reduce((sum, part) => sum + part.length, 0),
    sampleRate,
  };
}

function samplesOf(bytes: ArrayBuffer | Uint8Array): number[] {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const layout = readWavLayout(view);
  if (!layout) throw new Error("not a WAV");
  const data = new DataView(view.buffer, view.byteOffset + layout.dataOffset, layout.dataBytes);
  return Array.from({ length: layout.dataBytes / 2 }, (_, i) => data.getInt16(i * 2, true));
}

/** A RIFF file by hand: a fmt chunk of the given layout, optional chunks, then data. */
function riff(options: {
  channels?: number;
  rate?: number;
  bits?: number;
  format?: number;
  data: number[];
  declaredDataBytes?: number;
  before?: { id: string; body: number[] }[];
}): Uint8Array {
  const { channels = 1, rate = 8000, bits = 16, format = 1, data, before = [] } = options;
  const bytes: number[] = [];
  const ascii = (text: string) => bytes.push(...Array.from(text, (c) => c.charCodeAt(0)));
  const u32 = (value: number) =>
    bytes.push(value & 255, (value >> 8) & 255, (value >> 16) & 255, (value >>> 24) & 255);
  const u16 = (value: number) => bytes.push(value & 255, (value >> 8) & 255);
  ascii("RIFF");
  u32(0);
  ascii("WAVE");
  ascii("fmt ");
  u32(16);
  u16(format);
  u16(channels);
  u32(rate);
  u32((rate * channels * bits) / 8);
  u16((channels * bits) / 8);
  u16(bits);
  for (const chunk of before) {
    ascii(chunk.id);
    u32(chunk.body.length);
    bytes.push(...chunk.body);
    if (chunk.body.length % 2) bytes.push(0);
  }
  ascii("data");
  u32(options.declaredDataBytes ?? data.length);
  bytes.push(...data);
  return Uint8Array.from(bytes);
}

describe("a WAV built from captured blocks", () => {
  it("holds the 44-byte mono header and the blocks' samples in order, cut at the frame count", () => {
    const take = { ...blocks(44100, [1, -2, 3], [4, 32767, -32768]), frames: 5 };
    const bytes = pcmBlocksToWav(take);
    const view = new DataView(bytes);
    expect(bytes.byteLength).toBe(44 + 10);
    expect(view.getUint32(4, true)).toBe(36 + 10);
    expect(view.getUint16(22, true)).toBe(1);
    expect(view.getUint32(24, true)).toBe(44100);
    expect(view.getUint32(28, true)).toBe(88200);
    expect(view.getUint16(32, true)).toBe(2);
    expect(view.getUint32(40, true)).toBe(10);
    expect(samplesOf(bytes)).toEqual([1, -2, 3, 4, 32767]);
  });
});

describe("appending samples to a stored WAV", () => {
  const next = blocks(8000, [7, 8], [9]);
  // Little-endian samples 1, 2 as bytes.
  const one = [1, 0];
  const two = [2, 0];
  it.each([
    ["our own 44-byte file", riff({ data: [...one, ...two] }), [1, 2, 7, 8, 9]],
    [
      "an odd data size: the partial sample is left out, so the new samples stay aligned",
      riff({ data: [...one, ...two, 5] }),
      [1, 2, 7, 8, 9],
    ],
    [
      "a data size past the end of a cut file: up to the end",
      riff({ data: [...one, ...two], declaredDataBytes: 1000 }),
      [1, 2, 7, 8, 9],
    ],
    [
      "other chunks (odd-sized, padded) before the data",
      riff({ data: [...one], before: [{ id: "LIST", body: [1, 2, 3] }] }),
      [1, 7, 8, 9],
    ],
    ["an earlier file without samples", riff({ data: [] }), [7, 8, 9]],
  ])("%s", (_name, earlier, expected) => {
    const joined = appendPcmToWav(earlier, next);
    expect(joined).not.toBeNull();
    const bytes = new Uint8Array(joined as ArrayBuffer);
    expect(bytes.byteLength).toBe(44 + expected.length * 2);
    expect(readWavLayout(bytes)).toMatchObject({ channels: 1, sampleRate: 8000, dataOffset: 44 });
    expect(samplesOf(bytes)).toEqual(expected);
  });

  it.each([
    ["another rate", riff({ rate: 48000, data: [...one] })],
    ["two channels", riff({ channels: 2, data: [...one, ...two] })],
    ["8-bit samples", riff({ bits: 8, data: [1, 2] })],
    ["a format other than PCM", riff({ format: 3, data: [...one, ...two] })],
    ["no WAV at all", Uint8Array.from([0x1a, 0x45, 0xdf, 0xa3, 0, 0, 0, 0, 0, 0, 0, 0])],
    ["a file cut inside its header", riff({ data: [...one] }).subarray(0, 30)],
  ])("refuses %s, so the take is joined by decoding", (_name, earlier) => {
    expect(appendPcmToWav(earlier, next)).toBeNull();
  });
});

describe("buildTakeFile", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("appends a WAV continuation without decoding, with the length of all its frames", async () => {
    vi.stubGlobal("AudioContext", undefined);
    const earlier = new Uint8Array(pcmBlocksToWav(blocks(8000, new Array(8000).fill(3))));
    const file = await buildTakeFile(
      { kind: "pcm", pcm: blocks(8000, new Array(4000).fill(4)) },
      { bytes: earlier, ext: "wav", durationMs: 999 },
    );
    expect(file).toMatchObject({ ext: "wav", durationMs: 1500 });
    expect(readWavLayout(new Uint8Array(file.bytes))?.frames).toBe(12000);
  });

  it("joins by decoding and rendering when the device's rate changed", async () => {
    const decoded: number[] = [];
    const rendered: { channels: number; length: number; rate: number }[] = [];
    vi.stubGlobal(
      "AudioContext",
      class {
        async decodeAudioData(bytes: ArrayBuffer) {
          const rate = new DataView(bytes).getUint32(24, true);
          const frames = new DataView(bytes).getUint32(40, true) / 2;
          decoded.push(rate);
          // Decoding resamples to the context's rate (48 kHz here).
          const length = Math.round((frames * 48000) / rate);
          return { numberOfChannels: 1, sampleRate: 48000, length, duration: length / 48000 };
        }
        async close() {}
      },
    );
    vi.stubGlobal(
      "OfflineAudioContext",
      class {
        destination = {};
        constructor(
          readonly channels: number,
          readonly length: number,
          readonly rate: number,
        ) {
          rendered.push({ channels, length, rate });
        }
        createBufferSource() {
          return { buffer: null, connect: () => {}, start: () => {} };
        }
        async startRendering() {
          return {
            numberOfChannels: this.channels,
            sampleRate: this.rate,
            length: this.length,
            duration: this.length / this.rate,
            getChannelData: () => new Float32Array(this.length),
          };
        }
      },
    );
    const earlier = new Uint8Array(pcmBlocksToWav(blocks(44100, new Array(44100).fill(1))));
    const file = await buildTakeFile(
      { kind: "pcm", pcm: blocks(48000, new Array(24000).fill(2)) },
      { bytes: earlier, ext: "wav", durationMs: 1000 },
    );
    expect(decoded).toEqual([44100, 48000]);
    expect(rendered).toEqual([{ channels: 1, length: 72000, rate: 48000 }]);
    expect(file).toMatchObject({ ext: "wav", durationMs: 1500 });
  });

  it.each([
    [96000, 48000],
    [88200, 44100],
    [192000, 48000],
  ])(
    "stores the longest fresh take captured at %i Hz within the store's limit, at %i Hz",
    async (rate, stored) => {
      const seconds = 600;
      const block = new Int16Array(rate).fill(1200);
      const pcm = { blocks: [] as Int16Array[], frames: seconds * rate, sampleRate: rate };
      // The blocks share one second of samples: the file is built from them one after another.
      for (let i = 0; i < seconds; i += 1) pcm.blocks.push(block);
      const file = await buildTakeFile({ kind: "pcm", pcm }, null);
      expect(file.bytes.byteLength).toBeLessThanOrEqual(AUDIO_SIZE_LIMIT);
      expect(readWavLayout(new Uint8Array(file.bytes))).toMatchObject({
        channels: 1,
        sampleRate: stored,
        frames: seconds * stored,
      });
      expect(file).toMatchObject({ ext: "wav", durationMs: 600000 });
    },
    30000,
  );

  it("continues a 48 kHz WAV take from a 96 kHz device by appending, with nothing decoded", async () => {
    vi.stubGlobal("AudioContext", undefined);
    const earlier = new Uint8Array(pcmBlocksToWav(blocks(48000, new Array(48000).fill(3))));
    const file = await buildTakeFile(
      { kind: "pcm", pcm: blocks(96000, new Array(96000).fill(400)) },
      { bytes: earlier, ext: "wav", durationMs: 1000 },
    );
    expect(file).toMatchObject({ ext: "wav", durationMs: 2000 });
    const joined = samplesOf(file.bytes);
    expect(readWavLayout(new Uint8Array(file.bytes))).toMatchObject({ sampleRate: 48000 });
    expect(joined).toHaveLength(96000);
    expect(joined.slice(0, 48000).every((value) => value === 3)).toBe(true);
    expect(joined[72000]).toBe(400);
  });

  it("refuses a capture without samples", async () => {
    await expect(buildTakeFile({ kind: "pcm", pcm: blocks(8000) }, null)).rejects.toThrow(
      "no sound was captured",
    );
  });
});
