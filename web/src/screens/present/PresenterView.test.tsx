import { createMemoryHistory, RouterProvider } from "@tanstack/react-router";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { createAppRouter, preloadPresenter, validatePresentSearch } from "@/router";
import { initialAudio, initialPresentation, useAppStore } from "@/store/useAppStore";
import { fake } from "@/test/fakeTransport";

vi.mock("@/lib/transport", () => import("@/test/fakeTransport"));

// The stage is its own component with its own tests; here it only shows which slide it was
// given, how often it was built and how often its frame was asked to reload, and hands the
// view's slot listener to the tests, which report slots as the deck in its frame would.
const stage = vi.hoisted(() => ({
  builds: 0,
  reportSlots: undefined as ((slots: unknown[]) => void) | undefined,
}));
vi.mock("@/screens/present/stage/SlideStage", async () => {
  const { useState } = await import("react");
  const { slotsOfReport } = await import("@/screens/present/imageSlots");
  return {
    SlideStage: ({
      slideIndex,
      laserPointerEnabled,
      frameKey,
      onImageSlots,
      deckScripts,
    }: Record<string, unknown>) => {
      const [build] = useState(() => ++stage.builds);
      // What the stage hands on from its own frame's reports (the frame check is its test's).
      stage.reportSlots = (slots) => {
        const taken = slotsOfReport({ type: "image-slots", slots });
        if (taken) (onImageSlots as (slots: unknown[]) => void)(taken);
      };
      return (
        <div
          data-testid="stage"
          data-build={build}
          data-deck-scripts={String(deckScripts ?? true)}
          data-frame={String(frameKey ?? 0)}
          data-tools={String(laserPointerEnabled)}
        >
          {String(slideIndex)}
        </div>
      );
    },
  };
});

// Records what is observed, and lets a test say which thumbnails are in view.
class FakeIntersectionObserver {
  static current: FakeIntersectionObserver | null = null;
  observed = new Set<Element>();
  constructor(readonly callback: IntersectionObserverCallback) {
    FakeIntersectionObserver.current = this;
  }
  observe(element: Element) {
    this.observed.add(element);
  }
  unobserve(element: Element) {
    this.observed.delete(element);
  }
  disconnect() {
    this.observed.clear();
  }
  /** Puts exactly these indices in view, as a scroll would. */
  showOnly(indices: number[]) {
    const entries = [...this.observed].map((target) => ({
      target,
      isIntersecting: indices.includes(Number((target as HTMLElement).dataset.slideIndex)),
    }));
    this.callback(entries as unknown as IntersectionObserverEntry[], this as never);
  }
}

const DECK = "/home/ana/decks/talk.html";

// The presenter is a chunk of its own; loading it once here keeps its first import out of
// every wait below.
beforeAll(() => preloadPresenter());

beforeEach(() => {
  fake.reset();
  stage.builds = 0;
  fake.on("navigate_slide", null);
  fake.on("broadcast_draw", null);
  fake.on("stop_presentation", null);
  fake.on("open_audience_window", null);
  fake.on("plugin:opener|open_url", null);
  fake.on("load_notes", {});
  fake.on("list_audio_slides", {});
  useAppStore.setState({
    presentation: {
      ...initialPresentation,
      slideCount: 5,
      isActive: true,
      filePath: DECK,
      fileName: "talk.html",
      port: 9531,
    },
    laserPointerEnabled: false,
    currentTool: "laser",
    toolColor: "#ff0000",
    spotlightSize: 1,
    clearCanvasFlag: 0,
    toggleRecordingFlag: 0,
    showHotkeys: false,
    audio: initialAudio,
  });
  vi.stubGlobal("IntersectionObserver", FakeIntersectionObserver);
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => vi.unstubAllGlobals());

async function renderView(search = `?file=${encodeURIComponent(DECK)}`) {
  const history = createMemoryHistory({
    initialEntries: ["/", `/present${search}`],
    initialIndex: 1,
  });
  const router = createAppRouter(history);
  render(<RouterProvider router={router} />);
  if (search) await screen.findByRole("toolbar", { name: "Presenter tools" });
  return { router, user: userEvent.setup() };
}

const key = (init: KeyboardEventInit, target: EventTarget = window) =>
  act(() => {
    target.dispatchEvent(
      new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }),
    );
  });
const drawn = () => fake.callsOf("broadcast_draw").map((args) => args.msg);
const store = () => useAppStore.getState();

describe("a console the program loads anew on a running presentation", () => {
  it.each([
    ["with the deck's scripts", "", "true"],
    ["with the slide pages", "&stage=pages", "false"],
  ])(
    "takes the presentation up on the session's slide and its port, %s",
    async (_, stageParam, scripts) => {
      useAppStore.setState({ presentation: initialPresentation });
      // Keys pressed while the page was loading moved the session past the address's slide.
      fake.on("get_presentation_state", { current_slide: 3, slide_count: 5 });
      await renderView(`?file=${encodeURIComponent(DECK)}&slide=1&port=9600${stageParam}`);
      await waitFor(() =>
        expect(document.querySelector("[data-slot=slide-of]")).toHaveTextContent("Slide 4 of 5"),
      );
      expect(screen.getByTestId("stage")).toHaveTextContent("3");
      expect(screen.getByTestId("stage")).toHaveAttribute("data-deck-scripts", scripts);
      expect(store().presentation).toMatchObject({ port: 9600, filePath: DECK, isActive: true });
      expect(document.documentElement).toHaveAttribute("data-slide-keys");
      // The viewers are on that slide already: they hear nothing again, which would step them back.
      await fake.settle();
      expect(fake.callsOf("navigate_slide")).toEqual([]);
    },
  );

  it("follows the slide the program moved the session to while the page did not answer", async () => {
    await renderView();
    await waitFor(() => expect(fake.listenerCount("presentation://slide")).toBe(1));
    act(() => fake.emit("presentation://slide", { slide: 3 }));
    await waitFor(() => expect(screen.getByTestId("stage")).toHaveTextContent("3"));
    // The viewers are there already; the next key steps on from it.
    await fake.settle();
    expect(fake.callsOf("navigate_slide")).toEqual([]);
    key({ key: "ArrowRight" });
    await waitFor(() => expect(screen.getByTestId("stage")).toHaveTextContent("4"));
    expect(fake.callsOf("navigate_slide")).toEqual([{ index: 4, step: "next" }]);
  });
});

describe("the presenter's search parameters", () => {
  it.each([
    [{ file: "/d/a.html" }, { file: "/d/a.html" }],
    [
      { file: "/d/a.html", slide: 2, port: 9527 },
      { file: "/d/a.html", slide: 2, port: 9527 },
    ],
    [{ file: "/d/a.html", slide: 2 }, { file: "/d/a.html" }],
    [{ file: "/d/a.html", slide: -1, port: 9527 }, { file: "/d/a.html" }],
    [{ file: "/d/a.html", slide: 1.5, port: 9527 }, { file: "/d/a.html" }],
    [{ file: "/d/a.html", slide: 0, port: 70000 }, { file: "/d/a.html" }],
    [
      { file: "/d/a.html", stage: "pages" },
      { file: "/d/a.html", stage: "pages" },
    ],
    [{ file: "/d/a.html", stage: "deck" }, { file: "/d/a.html" }],
    [{ file: 7 }, { file: "" }],
  ])("%j reads as %j", (search, expected) => {
    expect(validatePresentSearch(search)).toStrictEqual(expected);
  });
});

describe("the top bar and toolbar", () => {
  it("read Slide 1 of — and 1 / — before the deck's slides are counted", async () => {
    useAppStore.setState({ presentation: { ...store().presentation, slideCount: 0 } });
    await renderView();
    expect(document.querySelector("[data-slot=slide-of]")).toHaveTextContent("Slide 1 of —");
    expect(document.querySelector("[data-slot=slide-position]")).toHaveTextContent("1 / —");
    expect(screen.getByText("Loading slides...")).toBeInTheDocument();
  });

  it("start the clock at 00:00 with the column closed, and freeze it at the end", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      await renderView();
      const timer = () => document.querySelector("[data-slot=presentation-timer]");
      fireEvent.click(screen.getByRole("button", { name: "Start Presentation" }));
      expect(timer()).toHaveTextContent("00:00");
      expect(screen.queryByRole("complementary", { name: "Slides" })).toBeNull();
      await act(async () => vi.advanceTimersByTime(65_000));
      expect(timer()).toHaveTextContent("01:05");
      fireEvent.click(screen.getByRole("button", { name: "End Presentation" }));
      await act(async () => vi.advanceTimersByTime(10_000));
      expect(timer()).toHaveTextContent("01:05");
      expect(screen.getByRole("complementary", { name: "Slides" })).toBeInTheDocument();
      fireEvent.click(screen.getByRole("button", { name: "Start Presentation" }));
      expect(timer()).toHaveTextContent("00:00");
    } finally {
      vi.useRealTimers();
    }
  });

  it("open the audience window on the server's port and the browser on /audience", async () => {
    const { user } = await renderView();
    await user.click(
      screen.getByTitle("Open audience window (drag to projector/external display)"),
    );
    await user.click(screen.getByTitle("Open audience view in browser"));
    expect(fake.callsOf("open_audience_window")).toEqual([{ port: 9531 }]);
    expect(fake.callsOf("plugin:opener|open_url")).toEqual([
      { url: "http://localhost:9531/audience" },
    ]);
  });

  it("Back is taken once while the presentation stops", async () => {
    let stopped: () => void = () => {};
    fake.on(
      "stop_presentation",
      () => new Promise<null>((resolve) => (stopped = () => resolve(null))),
    );
    const history = createMemoryHistory({
      initialEntries: [
        "/?entry=first",
        "/?entry=second",
        `/present?file=${encodeURIComponent(DECK)}`,
      ],
      initialIndex: 2,
    });
    const router = createAppRouter(history);
    render(<RouterProvider router={router} />);
    const back = await screen.findByRole("button", { name: "Back" });
    fireEvent.click(back);
    fireEvent.click(back);
    expect(back).toBeDisabled();
    await act(async () => stopped());
    await waitFor(() => expect(router.state.location.pathname).toBe("/"));
    expect(fake.callsOf("stop_presentation")).toHaveLength(1);
    // One step back, not two.
    expect(history.location.search).toBe("?entry=second");
  });

  it("Back stops the presentation, then goes back, also when stopping fails", async () => {
    fake.fail("stop_presentation", "Failed to stop: gone");
    const { router, user } = await renderView();
    await user.click(screen.getByRole("button", { name: "Back" }));
    await waitFor(() => expect(router.state.location.pathname).toBe("/"));
    expect(fake.callsOf("stop_presentation")).toHaveLength(1);
  });

  it("an empty file parameter goes straight back", async () => {
    const { router } = await renderView("");
    await waitFor(() => expect(router.state.location.pathname).toBe("/"));
  });

  it("tool buttons take their tint while current and the palette stays open on a swatch", async () => {
    const { user } = await renderView();
    const pen = screen.getByTitle("Pen (P)");
    expect(pen).toHaveAttribute("aria-pressed", "false");
    await user.click(pen);
    expect(store()).toMatchObject({ laserPointerEnabled: true, currentTool: "pen" });
    expect(pen).toHaveAttribute("aria-pressed", "true");
    expect(pen.className).toContain("bg-blue-500/20");
    expect(screen.getByTestId("stage")).toHaveAttribute("data-tools", "true");

    await user.click(screen.getByTitle("Color picker"));
    const palette = screen.getByRole("dialog", { name: "Colors" });
    await user.click(within(palette).getByTitle("#22c55e"));
    expect(store().toolColor).toBe("#22c55e");
    expect(screen.getByRole("dialog", { name: "Colors" })).toBeInTheDocument();
    await user.click(screen.getByTitle("Previous slide"));
    expect(screen.queryByRole("dialog", { name: "Colors" })).toBeNull();
  });
});

describe("the keyboard", () => {
  it("l twice turns the laser on and the tools off; p twice leaves the pen on", async () => {
    await renderView();
    key({ key: "l" });
    expect(store()).toMatchObject({ laserPointerEnabled: true, currentTool: "laser" });
    key({ key: "l" });
    expect(store().laserPointerEnabled).toBe(false);
    key({ key: "p" });
    key({ key: "p" });
    expect(store()).toMatchObject({ laserPointerEnabled: true, currentTool: "pen" });
  });

  it("Shift+L and letters typed into the notes do nothing; Control+C clears", async () => {
    await renderView();
    key({ key: "L", shiftKey: true });
    const editor = document.createElement("div");
    editor.setAttribute("contenteditable", "true");
    document.body.appendChild(editor);
    key({ key: "p" }, editor);
    key({ key: "ArrowRight" }, editor);
    expect(store().laserPointerEnabled).toBe(false);
    expect(fake.callsOf("navigate_slide")).toEqual([]);
    editor.remove();

    key({ key: "c", ctrlKey: true });
    expect(store().clearCanvasFlag).toBe(1);
    expect(drawn()).toEqual(['{"type":"draw","action":"clear"}']);
  });

  it("Escape with the palette open only closes it; then it hides the zoom and turns off", async () => {
    const { user } = await renderView();
    key({ key: "z" });
    await user.click(screen.getByTitle("Color picker"));
    key({ key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Colors" })).toBeNull();
    expect(store().laserPointerEnabled).toBe(true);
    expect(drawn()).toEqual([]);
    key({ key: "Escape" });
    expect(store().laserPointerEnabled).toBe(false);
    expect(drawn()).toEqual(['{"type":"zoom","visible":false}']);
  });

  it("a presentation remote's PageDown and PageUp, or ArrowDown and ArrowUp, move the slides", async () => {
    await renderView();
    const pageDown = new KeyboardEvent("keydown", { key: "PageDown", cancelable: true });
    act(() => void window.dispatchEvent(pageDown));
    expect(pageDown.defaultPrevented).toBe(true);
    await waitFor(() => expect(store().presentation.currentSlide).toBe(1));
    key({ key: "ArrowDown" });
    await waitFor(() => expect(store().presentation.currentSlide).toBe(2));
    key({ key: "PageUp" });
    await waitFor(() => expect(store().presentation.currentSlide).toBe(1));
    key({ key: "ArrowUp" });
    await waitFor(() => expect(store().presentation.currentSlide).toBe(0));
    expect(fake.callsOf("navigate_slide")).toEqual([
      { index: 1, step: "next" },
      { index: 2, step: "next" },
      { index: 1, step: "previous" },
      { index: 0, step: "previous" },
    ]);
  });

  it("a held tool key acts once per press; a held arrow goes on moving", async () => {
    await renderView();
    const hold = (name: string, repeats: number) => {
      key({ key: name });
      for (let i = 0; i < repeats; i++) key({ key: name, repeat: true });
    };
    hold("l", 30);
    expect(store()).toMatchObject({ laserPointerEnabled: true, currentTool: "laser" });
    hold("z", 30);
    expect(store()).toMatchObject({ laserPointerEnabled: true, currentTool: "zoom" });
    hold("r", 5);
    expect(store().toggleRecordingFlag).toBe(1);
    expect(drawn()).toEqual([]);

    key({ key: "ArrowRight" });
    await waitFor(() => expect(store().presentation.currentSlide).toBe(1));
    key({ key: "ArrowRight", repeat: true });
    await waitFor(() => expect(store().presentation.currentSlide).toBe(2));
  });

  it("Escape that closes the tips also ends the spotlight on the viewers and turns the tools off", async () => {
    const { user } = await renderView();
    key({ key: "s" });
    await user.click(screen.getByTitle("Tips & Shortcuts"));
    expect(screen.getByRole("dialog", { name: "Tips & Shortcuts" })).toBeInTheDocument();
    key({ key: "Escape" }, document.body);
    expect(screen.queryByRole("dialog", { name: "Tips & Shortcuts" })).toBeNull();
    expect(store().laserPointerEnabled).toBe(false);
    expect(drawn()).toEqual(['{"type":"spotlight","visible":false}']);
  });

  it("arrows and space navigate with their default prevented; r pulses the recorder", async () => {
    await renderView();
    const right = new KeyboardEvent("keydown", { key: "ArrowRight", cancelable: true });
    act(() => void window.dispatchEvent(right));
    expect(right.defaultPrevented).toBe(true);
    await waitFor(() => expect(store().presentation.currentSlide).toBe(1));
    key({ key: " " });
    await waitFor(() => expect(store().presentation.currentSlide).toBe(2));
    key({ key: "Home" });
    await waitFor(() => expect(store().presentation.currentSlide).toBe(0));
    key({ key: "r" });
    expect(store().toggleRecordingFlag).toBe(1);
    // A held key repeats its key-down; that must not stop the take it just started.
    key({ key: "r", repeat: true });
    key({ key: "r", repeat: true });
    expect(store().toggleRecordingFlag).toBe(1);
    expect(screen.getByTestId("stage")).toHaveTextContent("0");
  });

  it("Control shows the hotkey letters until it is released or the window loses focus", async () => {
    await renderView();
    key({ key: "Control" });
    expect(within(screen.getByTitle("Pen (P)")).getByText("P")).toBeInTheDocument();
    act(() => void window.dispatchEvent(new KeyboardEvent("keyup", { key: "Control" })));
    expect(store().showHotkeys).toBe(false);
    key({ key: "Control" });
    act(() => void window.dispatchEvent(new Event("blur")));
    expect(store().showHotkeys).toBe(false);
  });
});

describe("thumbnails", () => {
  it("frame only the visible items and two neighbours, and navigate on a click", async () => {
    useAppStore.setState({ presentation: { ...store().presentation, slideCount: 30 } });
    const { user } = await renderView();
    const observer = FakeIntersectionObserver.current!;
    expect(observer.observed.size).toBe(30);
    const framed = () =>
      [...document.querySelectorAll("[data-slot=slide-thumbnails] iframe")].map((frame) =>
        Number(frame.closest("[data-slide-index]")!.getAttribute("data-slide-index")),
      );
    act(() => observer.showOnly([0, 1, 2, 3, 4]));
    expect(framed()).toEqual([0, 1, 2, 3, 4, 5, 6]);
    const frame = screen.getByTitle("Slide 1");
    expect(frame).toHaveAttribute("src", "http://localhost:9531/slide/0");
    expect(frame).toHaveAttribute("sandbox", "allow-same-origin");
    expect(frame).toHaveAttribute("loading", "lazy");
    act(() => observer.showOnly([10, 11, 12, 13, 14]));
    expect(framed()).toEqual([8, 9, 10, 11, 12, 13, 14, 15, 16]);

    await user.click(document.querySelector("[data-slide-index='12']")!);
    await waitFor(() => expect(store().presentation.currentSlide).toBe(12));
    expect(fake.callsOf("navigate_slide")).toEqual([{ index: 12 }]);
    expect(document.querySelector("[data-slide-index='12']")).toHaveAttribute(
      "aria-current",
      "true",
    );
  });

  it("show the mic badge on slides with a recording", async () => {
    // The recorder in the side column fills the map from the deck's audio index.
    fake.on("list_audio_slides", { "3": { duration_ms: 1000, recorded_at: "x", ext: "webm" } });
    useAppStore.setState({ audio: { ...initialAudio, audioAvailable: { "3": true } } });
    await renderView();
    const badges = document.querySelectorAll("[data-slot=audio-badge]");
    expect(badges).toHaveLength(1);
    expect(badges[0]!.closest("[data-slide-index]")).toHaveAttribute("data-slide-index", "3");
  });
});

describe("image slots", () => {
  const report = (slots: unknown[]) => act(() => stage.reportSlots?.(slots));
  const paste = (file: File | null) => {
    const event = new Event("paste", { bubbles: true, cancelable: true }) as ClipboardEvent;
    const items = file ? [{ type: file.type, getAsFile: () => file }] : [];
    Object.defineProperty(event, "clipboardData", { value: { items } });
    act(() => void document.dispatchEvent(event));
    return event;
  };
  let uploads: { url: string; slot: string; file: string }[];
  let status: number;
  let uploadedBytes: number[][];
  beforeEach(() => {
    uploads = [];
    uploadedBytes = [];
    status = 200;
    fake.on("plugin:clipboard|read_image", null);
    vi.stubGlobal("fetch", async (url: string, init: RequestInit) => {
      const form = init.body as FormData;
      const file = form.get("file") as File;
      uploads.push({ url, slot: String(form.get("slot")), file: file.name });
      uploadedBytes.push([...new Uint8Array(await file.arrayBuffer())]);
      return new Response("{}", { status });
    });
  });
  const png = (name: string) => new File([new Uint8Array([137, 80])], name, { type: "image/png" });

  it("show one button per slot of the current slide, and upload the chosen file", async () => {
    await renderView();
    report([
      { id: "hero", slide: 0, hasImage: false },
      { id: "logo", slide: 0, hasImage: true },
      { id: "later", slide: 2, hasImage: false },
    ]);
    expect(screen.getByTitle('Upload image "hero"')).toBeInTheDocument();
    expect(screen.getByTitle('Replace image "logo"')).toBeInTheDocument();
    expect(screen.queryByTitle('Upload image "later"')).toBeNull();

    const input = document.querySelector<HTMLInputElement>("[data-slot=slot-file-input]")!;
    expect(input).toHaveAttribute(
      "accept",
      "image/png,image/jpeg,image/gif,image/webp,image/svg+xml",
    );
    const click = vi.spyOn(input, "click");
    fireEvent.click(screen.getByTitle('Upload image "hero"'));
    expect(click).toHaveBeenCalled();
    await userEvent.upload(input, png("a.png"));
    // The frame reloads to show the picture; the stage, with the presenter's drawing, stays.
    await waitFor(() => expect(screen.getByTestId("stage")).toHaveAttribute("data-frame", "1"));
    expect(screen.getByTestId("stage")).toHaveAttribute("data-build", "1");
    expect(uploads).toEqual([
      { url: "http://localhost:9531/upload-image", slot: "hero", file: "a.png" },
    ]);
    expect(screen.getByTitle('Replace image "hero"')).toBeInTheDocument();
    expect(input.value).toBe("");
  });

  it("a paste fills the first empty slot, else the first; without slots it is left alone", async () => {
    await renderView();
    report([
      { id: "a", slide: 0, hasImage: true },
      { id: "b", slide: 0, hasImage: false },
      { id: "c", slide: 0, hasImage: false },
    ]);
    expect(paste(png("one.png")).defaultPrevented).toBe(true);
    await waitFor(() => expect(uploads.map((upload) => upload.slot)).toEqual(["b"]));
    report([
      { id: "a", slide: 0, hasImage: true },
      { id: "b", slide: 0, hasImage: true },
    ]);
    paste(png("two.png"));
    await waitFor(() => expect(uploads.map((upload) => upload.slot)).toEqual(["b", "a"]));

    expect(paste(null).defaultPrevented).toBe(false);
    report([{ id: "elsewhere", slide: 3, hasImage: false }]);
    expect(paste(png("three.png")).defaultPrevented).toBe(false);
    expect(uploads).toHaveLength(2);
  });

  it("a paste whose event carries nothing takes the picture the shell reads from the clipboard", async () => {
    await renderView();
    report([
      { id: "a", slide: 0, hasImage: true },
      { id: "b", slide: 0, hasImage: false },
    ]);
    fake.on("plugin:clipboard|read_image", { type: "image/png", data: btoa("\x89PNG") });
    paste(null);
    await waitFor(() =>
      expect(uploads).toEqual([
        { url: "http://localhost:9531/upload-image", slot: "b", file: "pasted.png" },
      ]),
    );
    expect(uploadedBytes).toEqual([[0x89, 0x50, 0x4e, 0x47]]);
    // A clipboard without a picture, or a paste that carries text, uploads nothing more.
    fake.on("plugin:clipboard|read_image", null);
    paste(null);
    await fake.settle();
    expect(fake.callsOf("plugin:clipboard|read_image")).toHaveLength(2);
    const text = new Event("paste", { bubbles: true, cancelable: true }) as ClipboardEvent;
    Object.defineProperty(text, "clipboardData", {
      value: { items: [{ type: "text/plain", getAsFile: () => null }] },
    });
    act(() => void document.dispatchEvent(text));
    await fake.settle();
    expect(fake.callsOf("plugin:clipboard|read_image")).toHaveLength(2);
    expect(uploads).toHaveLength(1);
  });

  it("an answer with an error status changes nothing; a failed request is logged", async () => {
    await renderView();
    report([{ id: "hero", slide: 0, hasImage: false }]);
    status = 400;
    paste(png("a.png"));
    await waitFor(() => expect(uploads).toHaveLength(1));
    vi.stubGlobal("fetch", async () => {
      throw new TypeError("Load failed");
    });
    paste(png("b.png"));
    await waitFor(() =>
      expect(console.error).toHaveBeenCalledWith("Image upload failed:", expect.any(TypeError)),
    );
    expect(screen.getByTitle('Upload image "hero"')).toBeInTheDocument();
    expect(screen.getByTestId("stage")).toHaveAttribute("data-frame", "0");
  });

  it("a picture that cannot be stored tells the presenter why, until one is stored", async () => {
    let answer = new Response("Failed to write file: Permission denied (os error 13)", {
      status: 500,
    });
    vi.stubGlobal("fetch", async () => answer);
    await renderView();
    report([{ id: "hero", slide: 0, hasImage: false }]);
    paste(png("a.png"));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Image could not be stored: Failed to write file: Permission denied (os error 13)",
    );
    expect(screen.getByTitle('Upload image "hero"')).toBeInTheDocument();
    expect(screen.getByTestId("stage")).toHaveAttribute("data-frame", "0");

    vi.stubGlobal("fetch", async () => {
      throw new TypeError("Load failed");
    });
    paste(png("b.png"));
    await waitFor(() =>
      expect(screen.getByRole("alert")).toHaveTextContent("Image could not be stored: Load failed"),
    );
    fireEvent.click(screen.getByTitle("Dismiss"));
    expect(screen.queryByRole("alert")).toBeNull();

    answer = new Response("No space left on device", { status: 500 });
    vi.stubGlobal("fetch", async () => answer);
    paste(png("c.png"));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Image could not be stored: No space left on device",
    );
    answer = new Response('{"path":"/slides/assets/hero.png"}', { status: 200 });
    paste(png("d.png"));
    await waitFor(() => expect(screen.getByTestId("stage")).toHaveAttribute("data-frame", "1"));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("a malformed report is logged and ignored, and the slots before it stay", async () => {
    await renderView();
    report([{ id: "hero", slide: 0, hasImage: false }]);
    for (const slots of [[null], [{ id: "x", slide: "0", hasImage: false }], [{ slide: 0 }]]) {
      report(slots);
      expect(screen.getByRole("toolbar", { name: "Presenter tools" })).toBeInTheDocument();
      expect(screen.getByTitle('Upload image "hero"')).toBeInTheDocument();
    }
    expect(console.error).toHaveBeenCalledWith("Ignored a malformed image-slots report:", "[null]");
  });
});

describe("the side column", () => {
  it("holds the notes over the recorder; zen mode swaps it for the floating notes", async () => {
    fake.on("load_notes", { "0": "**Hello** there" });
    fake.on("save_note", null);
    const { user } = await renderView();
    const column = screen.getByRole("complementary", { name: "Notes" });
    const cards = [...column.children].map((card) => card.getAttribute("data-slot"));
    expect(cards).toEqual(["speaker-notes", "audio-recorder"]);
    expect(fake.callsOf("load_notes")[0]).toEqual({ filePath: DECK });

    await user.click(screen.getByTitle("Zen mode — hide notes panel"));
    expect(screen.queryByRole("complementary", { name: "Notes" })).toBeNull();
    const floating = await screen.findByText("Hello");
    expect(floating.closest("[data-slot=floating-notes]")).not.toBeNull();
    await user.click(screen.getByRole("button", { name: "Close notes" }));
    expect(screen.queryByText("No notes for this slide")).toBeNull();
    expect(document.querySelector("[data-slot=floating-notes]")).toBeNull();
    expect(document.querySelector("[data-slot=speaker-notes]")).not.toBeNull();
  });
});
