import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialAudio, useAppStore } from "@/store/useAppStore";
import { fake } from "@/test/fakeNative";
import { AudioRecorder } from "./AudioRecorder";

vi.mock("@/lib/native", () => import("@/test/fakeNative"));

const DECK = "/decks/talk.html";

// The web view's recorder, as far as the card uses it: a chunk every time slice, the last one
// before the stop event.
class FakeMediaRecorder {
  static instances: FakeMediaRecorder[] = [];
  static isTypeSupported = (type: string) => type === "audio/mp4";
  state: "inactive" | "recording" = "inactive";
  mimeType: string;
  ondataavailable: ((event: { data: Blob }) => void) | null = null;
  onstop: (() => void) | null = null;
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

beforeEach(() => {
  vi.useFakeTimers();
  fake.reset();
  useAppStore.setState({ audio: initialAudio, toggleRecordingFlag: 0, showHotkeys: false });
  FakeMediaRecorder.instances = [];
  tracks = [{ stop: vi.fn() }];
  getUserMedia = vi.fn(async () => ({ getTracks: () => tracks }));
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
  it("records a fresh take and saves it with the recorder's extension and wall-clock length", async () => {
    await mount(2);
    expect(status()).toBe("No recording");
    fireEvent.click(button("Record (R)"));
    fireEvent.click(button("Record (R)"));
    await settle();
    expect(getUserMedia).toHaveBeenCalledTimes(1);
    expect(FakeMediaRecorder.instances).toHaveLength(1);
    expect(useAppStore.getState().audio).toMatchObject({ isRecording: true, recordingSlide: 2 });
    await settle(2100);
    expect(status()).toBe("REC 00:02");

    fireEvent.click(button("Stop recording"));
    await settle();
    expect(fake.callsOf("save_audio")).toEqual([
      { filePath: DECK, slideIndex: 2, audioBase64: "AQID", durationMs: 2100, ext: "mp4" },
    ]);
    expect(tracks[0]?.stop).toHaveBeenCalled();
    expect(useAppStore.getState().audio.audioAvailable).toEqual({ "2": true });
    expect(useAppStore.getState().audio.isRecording).toBe(false);
    expect(status()).toContain("00:02");
    expect(button("Continue recording (R)")).toBeInTheDocument();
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

  it("continues from 09:50 as REC+, stops itself at 10:00, and saves the new take alone when joining fails", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    fake.on("list_audio_slides", { "0": { duration_ms: 590000, recorded_at: "x", ext: "webm" } });
    fake.on("load_audio", { data: "AAAA", ext: "webm" });
    await mount();
    fireEvent.click(button("Continue recording (R)"));
    await settle();
    expect(status()).toBe("REC+ 09:50");
    await settle(9900);
    expect(status()).toBe("REC+ 09:59");
    await settle(200);
    expect(FakeMediaRecorder.instances[0]?.state).toBe("inactive");
    await settle();
    // No audio decoding here, so the join fails and the new take replaces the earlier one.
    expect(logged).toHaveBeenCalledWith(
      "Failed to merge audio, saving new recording only:",
      expect.anything(),
    );
    expect(fake.callsOf("save_audio")).toEqual([
      expect.objectContaining({ slideIndex: 0, ext: "mp4", audioBase64: "AQID" }),
    ]);
    expect(fake.callsOf("save_audio")[0]?.durationMs).toBeCloseTo(10000, -2);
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
    await mount();
    fireEvent.click(button("Record (R)"));
    await settle(1000);
    fireEvent.click(button("Stop recording"));
    await settle();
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
    await settle();
    expect(status()).toBe("REC 00:00");
    act(() => useAppStore.getState().triggerToggleRecording());
    expect(status()).toBe("Saving...");
    act(() => useAppStore.getState().triggerToggleRecording());
    await settle();
    expect(getUserMedia).toHaveBeenCalledTimes(1);
    expect(fake.callsOf("save_audio")).toHaveLength(1);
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
