import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialAudio, useAppStore } from "@/store/useAppStore";
import { fake } from "@/test/fakeNative";
import { FAKE_RATE, fakeWebAudio } from "@/test/fakeWebAudio";
import { AudioRecorder } from "./AudioRecorder";
import { arrayBufferToBase64, base64ToBytes } from "./base64";
import { pcmBlocksToWav, readWavLayout } from "./wav";

vi.mock("@/lib/native", () => import("@/test/fakeNative"));

const DECK = "/decks/talk.html";

// The engine's own recorder, for engines without Web Audio: a chunk every time slice, the last
// one before the stop event (unless it is told to lose its stop event).
class FakeMediaRecorder {
  static instances: FakeMediaRecorder[] = [];
  static isTypeSupported = (type: string) => type === "audio/mp4";
  static losesStopEvent = false;
  state: "inactive" | "recording" = "inactive";
  mimeType: string;
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
  onerror: ((event: { error: unknown }) => void) | null = null;
  constructor(
    readonly stream: MediaStream,
    options?: { mimeType?: string },
  ) {
    this.mimeType = options?.mimeType ?? "audio/webm";
    FakeMediaRecorder.instances.push(this);
  }
  start() {
    this.state = "recording";
  }
  stop() {
    this.state = "inactive";
    if (FakeMediaRecorder.losesStopEvent) return;
    setTimeout(() => {
      this.ondataavailable?.({ data: new Blob([new Uint8Array([1, 2, 3])]) });
      this.onstop?.();
    }, 0);
  }
}

let tracks: { stop: ReturnType<typeof vi.fn> }[];
let getUserMedia: ReturnType<typeof vi.fn>;

async function settle(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

function button(title: string) {
  return screen.getByRole("button", { name: title });
}

function status() {
  return document.querySelector("[data-slot=audio-status]")?.textContent ?? "";
}

async function mount(slideIndex = 0) {
  const view = render(<AudioRecorder filePath={DECK} slideIndex={slideIndex} />);
  await settle();
  return view;
}

/** Mounts the recorder on the first slide, starts a take by `start`, records `ms` and stops it. */
async function recordTake(start: "Record (R)" | "Continue recording (R)", ms = 0) {
  await mount();
  fireEvent.click(button(start));
  await settle(ms);
  fireEvent.click(button("Stop recording"));
  await settle();
}

/** A promise the test settles by hand, for a command or the microphone that answers late. */
function deferred<T>() {
  let resolve: (value: T) => void = () => {};
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

/** A stored mono WAV of `seconds` at `rate`, its first sample marked. */
function storedWav(seconds: number, rate: number): string {
  const samples = new Int16Array(seconds * rate).fill(-7);
  samples[0] = 1234;
  return arrayBufferToBase64(
    pcmBlocksToWav({ blocks: [samples], frames: samples.length, sampleRate: rate }),
  );
}

function savedBytes(call = 0): Uint8Array {
  return base64ToBytes(String(fake.callsOf("save_audio")[call]?.audioBase64));
}

beforeEach(() => {
  vi.useFakeTimers();
  fake.reset();
  fakeWebAudio.install();
  useAppStore.setState({ audio: initialAudio, toggleRecordingFlag: 0, showHotkeys: false });
  FakeMediaRecorder.instances = [];
  FakeMediaRecorder.losesStopEvent = false;
  tracks = [{ stop: vi.fn(() => fakeWebAudio.order.push("track-stop")) }];
  const stream = { getTracks: () => tracks, getAudioTracks: () => [] };
  getUserMedia = vi.fn(async () => stream);
  vi.stubGlobal("MediaRecorder", FakeMediaRecorder);
  Object.defineProperty(navigator, "mediaDevices", {
    value: { getUserMedia },
    configurable: true,
  });
  fake.on("list_audio_slides", {});
  fake.on("save_audio", null);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("AudioRecorder recording", () => {
  it("records a fresh take as a mono WAV whose length is its sample count", async () => {
    await mount(2);
    expect(status()).toBe("No recording");
    fireEvent.click(button("Record (R)"));
    fireEvent.click(button("Record (R)"));
    await settle();
    expect(getUserMedia).toHaveBeenCalledTimes(1);
    expect(fakeWebAudio.nodes).toHaveLength(1);
    expect(useAppStore.getState().audio).toMatchObject({ isRecording: true, recordingSlide: 2 });
    await settle(2150);
    expect(status()).toBe("REC 00:02");

    fireEvent.click(button("Stop recording"));
    await settle();
    // 21 blocks of 0.1 s arrived: the length is theirs, not the clock's 2150 ms.
    expect(fake.callsOf("save_audio")).toEqual([
      expect.objectContaining({ filePath: DECK, slideIndex: 2, durationMs: 2100, ext: "wav" }),
    ]);
    const layout = readWavLayout(savedBytes());
    expect(layout).toEqual({
      channels: 1,
      sampleRate: FAKE_RATE,
      bitsPerSample: 16,
      dataOffset: 44,
      dataBytes: 2.1 * FAKE_RATE * 2,
      frames: 2.1 * FAKE_RATE,
    });
    // The capture ends, and gives its last samples, before the microphone is closed.
    expect(fakeWebAudio.order).toEqual(["flush", "track-stop"]);
    expect(useAppStore.getState().audio.audioAvailable).toEqual({ "2": true });
    expect(useAppStore.getState().audio.isRecording).toBe(false);
    expect(status()).toContain("00:02");
    expect(button("Continue recording (R)")).toBeInTheDocument();
  });

  it("prepares the audio context and the worklet's code when shown, never the microphone, and keeps them for every take", async () => {
    getUserMedia.mockImplementation(async () => {
      fakeWebAudio.setup.push("microphone");
      return { getTracks: () => tracks, getAudioTracks: () => [] };
    });
    const { unmount } = await mount();
    expect(fakeWebAudio.setup).toEqual(["context", "add-module"]);
    expect(getUserMedia).not.toHaveBeenCalled();
    // Nothing plays while no take runs.
    expect(fakeWebAudio.contexts[0]?.state).toBe("suspended");

    for (const title of ["Record (R)", "Re-record"]) {
      fireEvent.click(button(title));
      await settle(500);
      expect(fakeWebAudio.contexts[0]?.state).toBe("running");
      fireEvent.click(button("Stop recording"));
      // The suspend is asked for once the take has ended, and lands when it settles.
      await settle(10);
      expect(fakeWebAudio.contexts[0]?.state).toBe("suspended");
    }
    // On each press only the microphone and its source are left to make.
    expect(fakeWebAudio.setup).toEqual([
      "context",
      "add-module",
      "microphone",
      "source",
      "microphone",
      "source",
    ]);
    expect(fake.callsOf("save_audio")).toHaveLength(2);
    expect(fakeWebAudio.closed).toBe(0);
    unmount();
    expect(fakeWebAudio.closed).toBe(1);
  });

  it("refuses to continue a take already at ten minutes", async () => {
    fake.on("list_audio_slides", { "0": { duration_ms: 600000, recorded_at: "x", ext: "webm" } });
    fake.on("load_audio", { data: "AQID", ext: "webm" });
    await mount();
    fireEvent.click(button("Continue recording (R)"));
    await settle();
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Recording already at maximum duration (10 minutes).",
    );
    expect(getUserMedia).not.toHaveBeenCalled();
  });

  it("continues a WAV take from 09:50 as REC+ by appending samples, and stops at 600 s of them", async () => {
    const rate = 1000;
    fakeWebAudio.sampleRate = rate;
    fake.on("list_audio_slides", { "0": { duration_ms: 590000, recorded_at: "x", ext: "wav" } });
    fake.on("load_audio", { data: storedWav(590, rate), ext: "wav" });
    await mount();
    fireEvent.click(button("Continue recording (R)"));
    await settle();
    expect(status()).toBe("REC+ 09:50");
    await settle(9900);
    expect(status()).toBe("REC+ 09:59");
    await settle(400);
    expect(fakeWebAudio.nodes[0]?.flushed).toBe(true);
    await settle();
    expect(fake.callsOf("save_audio")).toEqual([
      expect.objectContaining({ slideIndex: 0, ext: "wav", durationMs: 600000 }),
    ]);
    const bytes = savedBytes();
    const layout = readWavLayout(bytes);
    expect(layout).toMatchObject({ channels: 1, sampleRate: rate, frames: 600 * rate });
    const samples = new DataView(bytes.buffer, bytes.byteOffset);
    expect(samples.getInt16(44, true)).toBe(1234);
    expect(samples.getInt16(44 + (590 * rate - 1) * 2, true)).toBe(-7);
    expect(samples.getInt16(44 + 590 * rate * 2, true)).toBe(1000);
  });

  it.each([
    ["fails", false, 0, "Decoding failed"],
    ["never answers", true, 10001, "decoding gave no answer in 10 s"],
  ])(
    "saves the new part alone when decoding the earlier take %s",
    async (_name, hangs, waitMs, cause) => {
      const logged = vi.spyOn(console, "error").mockImplementation(() => {});
      fakeWebAudio.decodeHangs = hangs;
      fake.on("list_audio_slides", { "0": { duration_ms: 4000, recorded_at: "x", ext: "mp4" } });
      fake.on("load_audio", { data: "AAAA", ext: "mp4" });
      await recordTake("Continue recording (R)", 1000);
      if (hangs) expect(status()).toBe("Merging audio...");
      await settle(waitMs);
      expect(logged).toHaveBeenCalledWith(
        "Failed to merge audio, saving new recording only:",
        expect.objectContaining({ message: cause }),
      );
      expect(fake.callsOf("save_audio")).toEqual([
        expect.objectContaining({ slideIndex: 0, durationMs: 1000, ext: "wav" }),
      ]);
      // The new part alone: a WAV of its own samples, nothing of the unreadable take.
      expect(readWavLayout(savedBytes())).toMatchObject({
        sampleRate: FAKE_RATE,
        frames: FAKE_RATE,
      });
      expect(screen.queryByRole("alert")).toBeNull();
      expect(status()).toContain("00:01");
      expect(useAppStore.getState().audio.audioAvailable).toEqual({ "0": true });
    },
  );

  it("keeps the earlier take when the new part holds no sound, whether or not the earlier one decodes", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    fake.on("list_audio_slides", { "0": { duration_ms: 4000, recorded_at: "x", ext: "mp4" } });
    fake.on("load_audio", { data: "AAAA", ext: "mp4" });
    await recordTake("Continue recording (R)");
    expect(fake.callsOf("save_audio")).toEqual([]);
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Recording could not be saved: no sound was captured",
    );
    expect(status()).toContain("00:04");
  });

  it("stores nothing for a take in which no sound arrived", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await recordTake("Record (R)");
    expect(fake.callsOf("save_audio")).toEqual([]);
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Recording could not be saved: no sound was captured",
    );
    expect(tracks[0]?.stop).toHaveBeenCalled();
  });

  it("saves a take to the slide it began on when the slide changes", async () => {
    const { rerender } = await mount(1);
    fireEvent.click(button("Record (R)"));
    await settle(1000);
    rerender(<AudioRecorder filePath={DECK} slideIndex={4} />);
    await settle();
    expect(fake.callsOf("save_audio")).toEqual([expect.objectContaining({ slideIndex: 1 })]);
    expect(status()).toBe("No recording");
  });

  it("shows a failed save in the error box", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    fake.fail("save_audio", "Audio data exceeds maximum allowed size (100 MB)");
    await recordTake("Record (R)", 1000);
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Recording could not be saved: Audio data exceeds maximum allowed size (100 MB)",
    );
    expect(useAppStore.getState().audio.audioAvailable).toEqual({});
  });

  it("offers the settings for a denied microphone, and Dismiss clears the message", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    getUserMedia.mockRejectedValue(new DOMException("denied", "NotAllowedError"));
    fake.on("open_microphone_settings", null);
    await mount();
    fireEvent.click(button("Record (R)"));
    await settle();
    expect(screen.getByRole("alert")).toHaveTextContent("Microphone access needs to be enabled");
    fireEvent.click(screen.getByRole("button", { name: "Open Settings" }));
    expect(fake.callsOf("open_microphone_settings")).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(button("Record (R)")).toBeInTheDocument();
  });

  it("answers the hotkey: not the flag at mount, then start and stop, and nothing while stopping", async () => {
    useAppStore.setState({ toggleRecordingFlag: 7 });
    await mount();
    expect(getUserMedia).not.toHaveBeenCalled();
    act(() => useAppStore.getState().triggerToggleRecording());
    await settle(500);
    expect(status()).toBe("REC 00:00");
    act(() => useAppStore.getState().triggerToggleRecording());
    expect(status()).toBe("Saving...");
    act(() => useAppStore.getState().triggerToggleRecording());
    await settle();
    expect(getUserMedia).toHaveBeenCalledTimes(1);
    expect(fake.callsOf("save_audio")).toHaveLength(1);
  });
});

describe("AudioRecorder starts and ends that race the card", () => {
  it.each([
    ["the slide changes", "slide"],
    ["the card unmounts (zen mode, Back)", "unmount"],
  ])(
    "a start still waiting for the microphone when %s gives it back and records nothing",
    async (_name, leave) => {
      const microphone = deferred<unknown>();
      getUserMedia.mockImplementation(() => microphone.promise);
      const { rerender, unmount } = await mount(1);
      fireEvent.click(button("Record (R)"));
      await settle();
      if (leave === "slide") rerender(<AudioRecorder filePath={DECK} slideIndex={2} />);
      else unmount();
      await settle();
      microphone.resolve({ getTracks: () => tracks, getAudioTracks: () => [] });
      await settle(3000);
      expect(tracks[0]?.stop).toHaveBeenCalled();
      expect(fakeWebAudio.nodes).toHaveLength(0);
      expect(fake.callsOf("save_audio")).toEqual([]);
      expect(useAppStore.getState().audio.isRecording).toBe(false);
      if (leave === "slide") {
        expect(status()).toBe("No recording");
        expect(button("Record (R)")).toBeInTheDocument();
      }
    },
  );

  it("a continue still loading the earlier take when the slide changes never opens the microphone", async () => {
    const loaded = deferred<unknown>();
    fake.on("list_audio_slides", { "0": { duration_ms: 3000, recorded_at: "x", ext: "wav" } });
    fake.on("load_audio", () => loaded.promise);
    const { rerender } = await mount(0);
    fireEvent.click(button("Continue recording (R)"));
    await settle();
    rerender(<AudioRecorder filePath={DECK} slideIndex={1} />);
    await settle();
    loaded.resolve({ data: storedWav(3, FAKE_RATE), ext: "wav" });
    await settle(2000);
    expect(getUserMedia).not.toHaveBeenCalled();
    expect(status()).toBe("No recording");
  });

  it("leaving the card while recording ends the capture before the microphone and saves to its slide", async () => {
    const { unmount } = await mount(3);
    fireEvent.click(button("Record (R)"));
    await settle(1500);
    unmount();
    await settle();
    // The context is closed once the capture has given its last samples.
    expect(fakeWebAudio.order).toEqual(["flush", "close", "track-stop"]);
    expect(fake.callsOf("save_audio")).toEqual([
      expect.objectContaining({ slideIndex: 3, durationMs: 1500, ext: "wav" }),
    ]);
    expect(useAppStore.getState().audio.isRecording).toBe(false);
  });

  it("an engine that ends the capture by itself ends the recording with its message", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    await mount();
    fireEvent.click(button("Record (R)"));
    await settle(1000);
    act(() => fakeWebAudio.nodes[0]?.fail());
    await settle();
    expect(screen.getByRole("alert")).toHaveTextContent("Recording failed: processor crashed");
    expect(screen.queryByRole("button", { name: "Stop recording" })).toBeNull();
    // What was heard up to the failure is kept.
    expect(fake.callsOf("save_audio")).toEqual([expect.objectContaining({ durationMs: 1000 })]);
  });
});

describe("AudioRecorder and the audio context's own pace", () => {
  // The context is suspended between takes. A suspend that answers late, past the wait a new
  // take gives it, or never, must not silence the take that began meanwhile.
  it.each([
    ["the first take, pressed before the prepared context has suspended", "first", 800],
    ["a take begun while the last one's suspend is still settling", "next", 300],
    ["a take begun when the last one's suspend settles only after its wait", "next", 800],
    ["a take begun when the last one's suspend never settles", "next", null],
  ])("%s, runs to its end", async (_name, which, suspendMs) => {
    fakeWebAudio.stateChangeMs = { resume: 20, suspend: suspendMs };
    await mount();
    if (which === "next") {
      await settle(1000);
      fakeWebAudio.stateChangeMs = { resume: 20, suspend: 0 };
      fireEvent.click(button("Record (R)"));
      await settle(1000);
      fakeWebAudio.stateChangeMs = { resume: 20, suspend: suspendMs };
      fireEvent.click(button("Stop recording"));
      await settle(10);
      expect(fake.callsOf("save_audio")).toHaveLength(1);
    }
    fireEvent.click(button(which === "next" ? "Re-record" : "Record (R)"));
    await settle(3000);
    const context = fakeWebAudio.contexts[0];
    expect(context?.state).toBe("running");
    fireEvent.click(button("Stop recording"));
    await settle(10);
    // The take waits at most half a second for the last suspend, and a suspend landing after
    // that costs at most the block it lands in, not the rest of the take.
    const saved = fake.callsOf("save_audio").at(-1);
    expect(saved?.durationMs).toBeGreaterThanOrEqual(2300);
    expect(fakeWebAudio.contexts).toHaveLength(1);
    await settle(1000);
    if (suspendMs !== null) expect(context?.state).toBe("suspended");
  });
});

describe("AudioRecorder on an engine without Web Audio capture", () => {
  let decode: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    vi.stubGlobal("AudioContext", undefined);
    decode = vi.fn(async () => ({ length: 48000 * 1.5, duration: 1.5 }));
    vi.stubGlobal(
      "OfflineAudioContext",
      class {
        decodeAudioData = decode;
      },
    );
  });

  it("records with the engine's recorder and stores its take with the decoded length", async () => {
    await recordTake("Record (R)", 2100);
    expect(FakeMediaRecorder.instances).toHaveLength(1);
    expect(fake.callsOf("save_audio")).toEqual([
      { filePath: DECK, slideIndex: 0, audioBase64: "AQID", durationMs: 1500, ext: "mp4" },
    ]);
  });

  it("stores no recorder take that does not decode", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    decode.mockRejectedValue(new DOMException("Decoding failed", "EncodingError"));
    await recordTake("Record (R)", 1000);
    expect(fake.callsOf("save_audio")).toEqual([]);
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Recording could not be saved: the recording holds no playable sound (EncodingError: Decoding failed)",
    );
  });

  it("keeps a good earlier take when the continued recorder part does not decode", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    fake.on("list_audio_slides", { "0": { duration_ms: 3000, recorded_at: "x", ext: "wav" } });
    fake.on("load_audio", { data: storedWav(3, FAKE_RATE), ext: "wav" });
    decode.mockRejectedValue(new DOMException("Decoding failed", "EncodingError"));
    await recordTake("Continue recording (R)", 1000);
    expect(fake.callsOf("save_audio")).toEqual([]);
    expect(screen.getByRole("alert")).toHaveTextContent(
      "Recording could not be saved: the recording holds no playable sound",
    );
    expect(status()).toContain("00:03");
  });

  it("a recorder error event ends the recording, even when no stop event follows", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    FakeMediaRecorder.losesStopEvent = true;
    decode.mockRejectedValue(new DOMException("Decoding failed", "EncodingError"));
    await mount();
    fireEvent.click(button("Record (R)"));
    await settle(1000);
    act(() => {
      FakeMediaRecorder.instances[0]?.onerror?.({
        error: new DOMException("The encoder stopped", "UnknownError"),
      });
    });
    expect(screen.getByRole("alert")).toHaveTextContent("Recording failed: The encoder stopped");
    expect(button("Stop recording")).toBeDisabled();
    await settle(5000);
    expect(screen.getByRole("alert")).toHaveTextContent(/Recording (failed|could not be saved)/);
    expect(screen.queryByRole("button", { name: "Stop recording" })).toBeNull();
    expect(button("Record (R)")).toBeInTheDocument();
    expect(tracks[0]?.stop).toHaveBeenCalled();
  });
});

describe("AudioRecorder playback", () => {
  let play: ReturnType<typeof vi.fn<() => Promise<void>>>;
  let pause: ReturnType<typeof vi.fn<() => void>>;
  beforeEach(() => {
    fake.on("list_audio_slides", { "0": { duration_ms: 8000, recorded_at: "x", ext: "mp4" } });
    play = vi.fn<() => Promise<void>>(async () => {});
    pause = vi.fn<() => void>();
    vi.spyOn(HTMLMediaElement.prototype, "play").mockImplementation(play);
    vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(pause);
  });

  it("drops a play answer for a slide no longer shown", async () => {
    const loaded = deferred<unknown>();
    fake.on("load_audio", () => loaded.promise);
    const { rerender } = await mount(0);
    fireEvent.click(button("Play"));
    await settle();
    rerender(<AudioRecorder filePath={DECK} slideIndex={1} />);
    await settle();
    loaded.resolve({ data: "AQID", ext: "mp4" });
    await settle();
    expect(play).not.toHaveBeenCalled();
    expect(useAppStore.getState().audio.isPlaying).toBe(false);
  });

  it("stops playback when the card unmounts", async () => {
    fake.on("load_audio", { data: "AQID", ext: "mp4" });
    const { unmount } = await mount(0);
    fireEvent.click(button("Play"));
    await settle();
    expect(play).toHaveBeenCalledTimes(1);
    expect(useAppStore.getState().audio.isPlaying).toBe(true);
    unmount();
    expect(pause).toHaveBeenCalled();
    expect(useAppStore.getState().audio.isPlaying).toBe(false);
  });

  it("seeks on the stored length while the container reports no duration", async () => {
    fake.on("load_audio", { data: "AQID", ext: "mp4" });
    vi.spyOn(HTMLMediaElement.prototype, "duration", "get").mockReturnValue(Infinity);
    await mount(0);
    fireEvent.click(button("Play"));
    await settle();
    const bar = screen.getByRole("slider", { name: "Playback position" });
    vi.spyOn(bar, "getBoundingClientRect").mockReturnValue({
      left: 100,
      width: 200,
    } as DOMRect);
    fireEvent.click(bar, { clientX: 150 });
    await settle();
    expect(fake.callsOf("load_audio")).toHaveLength(1);
    const element = play.mock.contexts[0] as HTMLMediaElement;
    expect(element.currentTime).toBe(2);
    expect(status()).toContain("00:02");
  });
});

describe("AudioRecorder take actions", () => {
  beforeEach(() => {
    fake.on("list_audio_slides", { "0": { duration_ms: 4200, recorded_at: "x", ext: "wav" } });
  });

  it("downloads through the save dialog, and a cancelled dialog exports nothing", async () => {
    fake.on("plugin:dialog|save", null);
    fake.on("export_audio", null);
    await mount();
    expect(status()).toContain("00:04");
    fireEvent.click(button("Download recording"));
    await settle();
    expect(fake.callsOf("plugin:dialog|save")).toEqual([
      {
        options: { defaultPath: "slide-1.wav", filters: [{ name: "Audio", extensions: ["wav"] }] },
      },
    ]);
    expect(fake.callsOf("export_audio")).toEqual([]);
    fake.on("plugin:dialog|save", "/home/ana/take.wav");
    fireEvent.click(button("Download recording"));
    await settle();
    expect(fake.callsOf("export_audio")).toEqual([
      { filePath: DECK, slideIndex: 0, destPath: "/home/ana/take.wav" },
    ]);
  });

  it("deletes after confirmation and clears the badge", async () => {
    fake.on("delete_audio", null);
    await mount();
    fireEvent.click(button("Delete recording"));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(fake.callsOf("delete_audio")).toEqual([]);
    fireEvent.click(button("Delete recording"));
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    await settle();
    expect(fake.callsOf("delete_audio")).toEqual([{ filePath: DECK, slideIndex: 0 }]);
    expect(useAppStore.getState().audio.audioAvailable["0"]).toBe(false);
    expect(status()).toBe("No recording");
  });

  it("collapses and expands its body from the header", async () => {
    await mount();
    const header = screen.getByRole("button", { name: /Audio Practice/ });
    fireEvent.click(header);
    expect(document.querySelector("[data-slot=audio-status]")).toBeNull();
    expect(header.textContent).toContain("expand_more");
    fireEvent.click(header);
    expect(status()).toContain("00:04");
  });
});
