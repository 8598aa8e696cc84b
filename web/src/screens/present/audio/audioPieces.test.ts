import { describe, expect, it } from "vitest";
import { arrayBufferToBase64, base64ToBytes } from "./base64";
import { AUDIO_SIZE_LIMIT, joinedLayout } from "./mergeAudio";
import { describeMicrophoneError } from "./microphoneError";
import { pickRecorderFormat, playbackType } from "./recorderFormat";
import { formatTime } from "./timeText";
import { encodeWavBytes, type PcmSource } from "./wav";

function pcm(channels: number[][], sampleRate = 8000): PcmSource {
  return {
    numberOfChannels: channels.length,
    sampleRate,
    length: channels[0]?.length ?? 0,
    getChannelData: (channel) => Float32Array.from(channels[channel] ?? []),
  };
}

describe("encodeWav", () => {
  it("writes the 44-byte RIFF header of 16-bit PCM", () => {
    const bytes = encodeWavBytes(
      pcm(
        [
          [0, 0, 0],
          [0, 0, 0],
        ],
        48000,
      ),
    );
    const view = new DataView(bytes);
    const ascii = (at: number) => String.fromCharCode(...new Uint8Array(bytes, at, 4));
    const dataSize = 3 * 2 * 2;
    expect(bytes.byteLength).toBe(44 + dataSize);
    expect(ascii(0)).toBe("RIFF");
    expect(view.getUint32(4, true)).toBe(36 + dataSize);
    expect(ascii(8)).toBe("WAVE");
    expect(ascii(12)).toBe("fmt ");
    expect(view.getUint32(16, true)).toBe(16);
    expect(view.getUint16(20, true)).toBe(1);
    expect(view.getUint16(22, true)).toBe(2);
    expect(view.getUint32(24, true)).toBe(48000);
    expect(view.getUint32(28, true)).toBe(48000 * 2 * 2);
    expect(view.getUint16(32, true)).toBe(4);
    expect(view.getUint16(34, true)).toBe(16);
    expect(ascii(36)).toBe("data");
    expect(view.getUint32(40, true)).toBe(dataSize);
  });

  it("clamps, scales negative by 32768 and positive by 32767, truncates, interleaves", () => {
    const left = [1.5, -2, 0.5, -0.5, 0.99999, -0.00002];
    const right = [0, 1, -1, 0.25, -0.25, 0.00002];
    const bytes = encodeWavBytes(pcm([left, right]));
    const view = new DataView(bytes);
    const samples = Array.from({ length: 12 }, (_, i) => view.getInt16(44 + i * 2, true));
    expect(samples).toEqual([
      32767, 0, -32768, 32767, 16383, -32768, -16384, 8191, 32766, -8192, 0, 0,
    ]);
  });

  it("writes a buffer without frames as a header alone", () => {
    expect(encodeWavBytes(pcm([[]])).byteLength).toBe(44);
  });
});

describe("joining a long take", () => {
  const rate = 48000;
  it.each([
    ["a stereo take within the limit stays stereo", 500, 2, { channels: 2, sampleRate: rate }],
    ["a stereo take past about 546 s becomes mono", 547, 2, { channels: 1, sampleRate: rate }],
    ["the longest take in mono fits", 600, 2, { channels: 1, sampleRate: rate }],
    ["a mono take stays mono", 600, 1, { channels: 1, sampleRate: rate }],
  ])("%s", (_name, seconds, channels, expected) => {
    expect(joinedLayout(seconds * rate, channels, rate)).toEqual(expected);
  });

  it("falls back to 48 kHz when even mono at the device's rate would pass the limit", () => {
    expect(joinedLayout(600 * 96000, 2, 96000)).toEqual({ channels: 1, sampleRate: 48000 });
    expect(44 + 600 * 48000 * 2).toBeLessThan(AUDIO_SIZE_LIMIT);
  });
});

describe("describeMicrophoneError", () => {
  const permission =
    "Microphone access needs to be enabled for Tessavaron in System Settings → Privacy & Security → Microphone.";
  it.each<[string, unknown, string, boolean]>([
    ["NotAllowedError", new DOMException("no", "NotAllowedError"), permission, true],
    ["PermissionDeniedError", new DOMException("no", "PermissionDeniedError"), permission, true],
    ["SecurityError", new DOMException("no", "SecurityError"), permission, true],
    [
      "NotFoundError",
      new DOMException("none", "NotFoundError"),
      "No microphone found. Please connect or enable an input device.",
      false,
    ],
    [
      "DevicesNotFoundError",
      new DOMException("none", "DevicesNotFoundError"),
      "No microphone found. Please connect or enable an input device.",
      false,
    ],
    [
      "NotReadableError",
      new DOMException("busy", "NotReadableError"),
      "Microphone is in use by another app. Close it and try again.",
      false,
    ],
    [
      "TrackStartError",
      new DOMException("busy", "TrackStartError"),
      "Microphone is in use by another app. Close it and try again.",
      false,
    ],
    [
      "AbortError",
      new DOMException("stop", "AbortError"),
      "Microphone access was interrupted. Please try again.",
      false,
    ],
    [
      "another DOMException",
      new DOMException("odd", "OverconstrainedError"),
      "Recording failed: odd",
      false,
    ],
    ["an Error", new TypeError("bad mime"), "Recording failed: bad mime", false],
    ["a text", "gone", "Recording failed: gone", false],
    [
      "an Error named like a DOMException",
      Object.assign(new Error("x"), { name: "NotAllowedError" }),
      "Recording failed: x",
      false,
    ],
  ])("%s", (_name, error, message, permissionDenied) => {
    expect(describeMicrophoneError(error)).toEqual({ message, permissionDenied });
  });
});

describe("formatTime", () => {
  it.each<[number, string]>([
    [0, "00:00"],
    [5.9, "00:05"],
    [65, "01:05"],
    [590, "09:50"],
    [600, "10:00"],
    [6000, "100:00"],
    [-1, "00:00"],
    [Number.NaN, "00:00"],
    [Number.POSITIVE_INFINITY, "00:00"],
  ])("%s seconds read %s", (seconds, text) => {
    expect(formatTime(seconds)).toBe(text);
  });
});

describe("pickRecorderFormat", () => {
  const supporting = (...types: string[]) => ({
    isTypeSupported: (type: string) => types.includes(type),
  });
  it.each([
    [
      "opus in WebM first",
      supporting("audio/mp4", "audio/webm;codecs=opus"),
      { mimeType: "audio/webm;codecs=opus", ext: "webm" },
    ],
    [
      "MP4 where WebM is missing",
      supporting("audio/mp4", "audio/ogg;codecs=opus"),
      { mimeType: "audio/mp4", ext: "mp4" },
    ],
    [
      "Ogg last",
      supporting("audio/ogg;codecs=opus"),
      { mimeType: "audio/ogg;codecs=opus", ext: "ogg" },
    ],
    ["none supported", supporting(), { ext: "webm" }],
    ["no recorder", undefined, { ext: "webm" }],
  ])("%s", (_name, recorder, expected) => {
    expect(pickRecorderFormat(recorder)).toEqual(expected);
  });

  it("types stored takes by extension", () => {
    expect(["mp4", "ogg", "wav", "webm", "xyz"].map(playbackType)).toEqual([
      "audio/mp4",
      "audio/ogg",
      "audio/wav",
      "audio/webm",
      "audio/webm",
    ]);
  });
});

describe("base64", () => {
  it("round-trips every byte value and long inputs", () => {
    const bytes = Uint8Array.from({ length: 100_000 }, (_, i) => (i * 7) % 256);
    const text = arrayBufferToBase64(bytes);
    expect(atob(text).length).toBe(bytes.length);
    expect(base64ToBytes(text)).toEqual(bytes);
    expect(arrayBufferToBase64(new Uint8Array([1, 2]).buffer)).toBe("AQI=");
  });
});
