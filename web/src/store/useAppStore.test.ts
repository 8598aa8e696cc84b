// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fake } from "@/test/fakeTransport";
import {
  DEFAULT_PORT,
  initialAudio,
  initialPresentation,
  useAppStore,
  type AppState,
} from "./useAppStore";

vi.mock("@/lib/transport", () => import("@/test/fakeTransport"));

const initialState = useAppStore.getState();
const store = () => useAppStore.getState();

function showDeck(slideCount: number, currentSlide: number) {
  useAppStore.setState({
    presentation: { ...initialPresentation, slideCount, currentSlide, isActive: true },
  });
}

beforeEach(() => {
  fake.reset();
  fake.on("navigate_slide", null);
  useAppStore.setState(initialState, true);
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("navigation", () => {
  type Action = (state: AppState) => Promise<void>;
  // The slide keys send their step too: the native side takes it from the session's slide.
  const cases: [string, number, number, Action, number | null, string | null][] = [
    ["navigateSlide(2) inside the deck", 5, 0, (s) => s.navigateSlide(2), 2, null],
    ["navigateSlide(-1)", 5, 0, (s) => s.navigateSlide(-1), null, null],
    ["navigateSlide(slideCount)", 5, 0, (s) => s.navigateSlide(5), null, null],
    ["navigateSlide(1.5)", 5, 0, (s) => s.navigateSlide(1.5), null, null],
    ["any navigation of an empty deck", 0, 0, (s) => s.navigateSlide(0), null, null],
    ["lastSlide of an empty deck", 0, 0, (s) => s.lastSlide(), null, null],
    ["nextSlide in the middle", 5, 2, (s) => s.nextSlide(), 3, "next"],
    ["nextSlide on the last slide", 5, 4, (s) => s.nextSlide(), null, null],
    ["prevSlide in the middle", 5, 2, (s) => s.prevSlide(), 1, "previous"],
    ["prevSlide on the first slide", 5, 0, (s) => s.prevSlide(), null, null],
    ["firstSlide", 5, 3, (s) => s.firstSlide(), 0, "first"],
    ["lastSlide", 5, 1, (s) => s.lastSlide(), 4, "last"],
  ];

  it.each(cases)("%s", async (_name, slideCount, currentSlide, action, expected, step) => {
    showDeck(slideCount, currentSlide);
    await action(store());
    if (expected === null) {
      expect(fake.callsOf("navigate_slide")).toEqual([]);
      expect(store().presentation.currentSlide).toBe(currentSlide);
    } else {
      expect(fake.callsOf("navigate_slide")).toEqual([
        step === null ? { index: expected } : { index: expected, step },
      ]);
      expect(store().presentation.currentSlide).toBe(expected);
    }
  });

  it("steps each of quick presses from the slide last asked for, not the one last answered", async () => {
    showDeck(9, 2);
    const answers: (() => void)[] = [];
    fake.on("navigate_slide", (args: { index: number }) => {
      const { index } = args;
      return new Promise<number>((resolve) => answers.push(() => resolve(index)));
    });
    const presses = [
      store().nextSlide(),
      store().nextSlide(),
      store().prevSlide(),
      store().nextSlide(),
    ];
    await vi.waitFor(() => expect(answers).toHaveLength(4));
    expect(fake.callsOf("navigate_slide")).toEqual([
      { index: 3, step: "next" },
      { index: 4, step: "next" },
      { index: 3, step: "previous" },
      { index: 4, step: "next" },
    ]);
    for (const answer of answers) answer();
    await Promise.all(presses);
    expect(store().presentation.currentSlide).toBe(4);
    // Nothing is left asked for: the next press steps from the slide shown.
    fake.on("navigate_slide", null);
    await store().nextSlide();
    expect(fake.callsOf("navigate_slide").at(-1)).toEqual({ index: 5, step: "next" });
  });

  it("shows the session's slide the native side answers a step with", async () => {
    showDeck(9, 2);
    // The program had moved the session to slide 6 while this page did not answer.
    fake.on("navigate_slide", 7);
    await store().nextSlide();
    expect(store().presentation.currentSlide).toBe(7);
    store().followSlide(5);
    expect(store().presentation.currentSlide).toBe(5);
    await store().nextSlide();
    expect(fake.callsOf("navigate_slide").at(-1)).toEqual({ index: 6, step: "next" });
  });

  it("keeps the old slide and logs when the native side refuses, without rejecting", async () => {
    showDeck(5, 1);
    fake.fail("navigate_slide", "No presentation loaded");
    await expect(store().navigateSlide(3)).resolves.toBeUndefined();
    expect(store().presentation.currentSlide).toBe(1);
    expect(console.error).toHaveBeenCalledWith("Failed to navigate:", "No presentation loaded");
  });

  it("moves only once the native side has answered", async () => {
    showDeck(5, 0);
    let answer!: () => void;
    fake.on("navigate_slide", () => new Promise<null>((resolve) => (answer = () => resolve(null))));
    const pending = store().navigateSlide(4);
    await Promise.resolve();
    expect(store().presentation.currentSlide).toBe(0);
    answer();
    await pending;
    expect(store().presentation.currentSlide).toBe(4);
  });
});

describe("startPresentation", () => {
  it("sends only the path and records the reply, the path and its file name", async () => {
    fake.on("start_presentation", { port: 9600, slide_count: 12 });
    useAppStore.setState({
      presentation: { ...initialPresentation, currentSlide: 7, slideCount: 9 },
    });
    await store().startPresentation("C:\\decks\\talk.html");
    expect(fake.callsOf("start_presentation")).toEqual([{ filePath: "C:\\decks\\talk.html" }]);
    expect(store().presentation).toEqual({
      currentSlide: 0,
      slideCount: 12,
      isActive: true,
      filePath: "C:\\decks\\talk.html",
      fileName: "talk.html",
      port: 9600,
    });
  });

  it.each([
    ["/home/ana/decks/talk.html", "talk.html"],
    ["relative.html", "relative.html"],
    ["/home/ana/decks/", null],
    ["C:\\decks\\", null],
  ])("names %s as %s", async (path, fileName) => {
    fake.on("start_presentation", { port: DEFAULT_PORT, slide_count: 1 });
    await store().startPresentation(path);
    expect(store().presentation.fileName).toBe(fileName);
  });

  it("leaves the presentation as it was, logs, and rejects with the native text on failure", async () => {
    fake.fail("start_presentation", "No slides found in presentation.");
    const before = store().presentation;
    await expect(store().startPresentation("/d/empty.html")).rejects.toBe(
      "No slides found in presentation.",
    );
    expect(store().presentation).toBe(before);
    expect(console.error).toHaveBeenCalledWith(
      "Failed to start presentation:",
      "No slides found in presentation.",
    );
  });
});

describe("stopPresentation", () => {
  it("clears only isActive and keeps the rest for the next screen", async () => {
    fake.on("stop_presentation", null);
    const running = {
      currentSlide: 3,
      slideCount: 8,
      isActive: true,
      filePath: "/d/a.html",
      fileName: "a.html",
      port: 9530,
    };
    useAppStore.setState({ presentation: running });
    await store().stopPresentation();
    expect(fake.callsOf("stop_presentation")).toEqual([{}]);
    expect(store().presentation).toEqual({ ...running, isActive: false });
  });

  it("logs a failure, keeps the state and does not reject", async () => {
    fake.fail("stop_presentation", "boom");
    showDeck(3, 1);
    await expect(store().stopPresentation()).resolves.toBeUndefined();
    expect(store().presentation.isActive).toBe(true);
    expect(console.error).toHaveBeenCalledWith("Failed to stop:", "boom");
  });
});

describe("a fresh store", () => {
  type Action = (state: AppState) => Promise<void>;
  it.each<[string, Action]>([
    ["navigateSlide(0)", (s) => s.navigateSlide(0)],
    ["nextSlide", (s) => s.nextSlide()],
    ["prevSlide", (s) => s.prevSlide()],
    ["firstSlide", (s) => s.firstSlide()],
    ["lastSlide", (s) => s.lastSlide()],
  ])("has no deck to move in: %s sends nothing", async (_name, action) => {
    await action(store());
    expect(fake.callsOf("navigate_slide")).toEqual([]);
    expect(store().presentation).toMatchObject({ currentSlide: 0, isActive: false });
  });

  it("names no deck and points at the native default port until a start succeeds", async () => {
    expect(store().presentation).toMatchObject({ filePath: null, fileName: null });
    fake.fail("start_presentation", "Failed to read file: gone");
    await expect(store().startPresentation("/d/gone.html")).rejects.toBeDefined();
    expect(store().presentation.port).toBe(DEFAULT_PORT);
    fake.on("start_presentation", { port: 9600, slide_count: 2 });
    await store().startPresentation("/d/talk.html");
    expect(store().presentation.port).toBe(9600);
  });

  it("offers the red laser and the middle spotlight first, with the overlay and hotkey faces off", () => {
    expect(store()).toMatchObject({
      currentTool: "laser",
      toolColor: "#ff0000",
      spotlightSize: 1,
      showHotkeys: false,
    });
    store().toggleLaserPointer();
    expect(store().laserPointerEnabled).toBe(true);
  });

  it("knows of no recording: the first take marks only its own slide", () => {
    expect(store().audio).toMatchObject({ isRecording: false, isPlaying: false });
    store().setAudioRecording(true);
    expect(store().audio.recordingSlide).toBeNull();
    store().markAudioAvailable(4, true);
    expect(store().audio.audioAvailable).toEqual({ "4": true });
  });
});

describe("plain setters", () => {
  it("pulses and toggles change by one step each time", () => {
    store().triggerClearCanvas();
    store().triggerClearCanvas();
    store().triggerToggleRecording();
    store().toggleLaserPointer();
    expect(store()).toMatchObject({
      clearCanvasFlag: 2,
      toggleRecordingFlag: 1,
      laserPointerEnabled: true,
    });
    store().toggleLaserPointer();
    expect(store().laserPointerEnabled).toBe(false);
  });

  it("setSlideCount marks the presentation active", () => {
    store().setSlideCount(6);
    expect(store().presentation).toMatchObject({ slideCount: 6, isActive: true });
  });

  it("tool setters set their key", () => {
    store().setCurrentTool("highlighter");
    store().setToolColor("#22c55e");
    store().setSpotlightSize(2);
    store().setShowHotkeys(true);
    expect(store()).toMatchObject({
      currentTool: "highlighter",
      toolColor: "#22c55e",
      spotlightSize: 2,
      showHotkeys: true,
    });
  });
});

describe("audio actions", () => {
  it("recording on sets the slide (or keeps the last one) and resets the duration; off clears the slide only", () => {
    store().setRecordingDuration(4200);
    store().setAudioRecording(true, 3);
    expect(store().audio).toMatchObject({
      isRecording: true,
      recordingSlide: 3,
      recordingDuration: 0,
    });

    store().setRecordingDuration(1500);
    store().setAudioRecording(false);
    expect(store().audio).toMatchObject({
      isRecording: false,
      recordingSlide: null,
      recordingDuration: 1500,
    });

    useAppStore.setState({ audio: { ...store().audio, recordingSlide: 5 } });
    store().setAudioRecording(true);
    expect(store().audio.recordingSlide).toBe(5);
  });

  it("marks one slide without touching the others and never changes a slice in place", () => {
    store().setAudioAvailable({ "0": true });
    const before = store().audio;
    store().markAudioAvailable(2, true);
    expect(store().audio.audioAvailable).toEqual({ "0": true, "2": true });
    expect(before.audioAvailable).toEqual({ "0": true });
    expect(initialAudio.audioAvailable).toEqual({});
    store().setAudioPlaying(true);
    expect(store().audio.isPlaying).toBe(true);
  });
});
