import { act, fireEvent, render } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fake } from "@/test/fakeNative";
import { initialPresentation, useAppStore } from "@/store/useAppStore";
import { SlideStage } from "./SlideStage";

vi.mock("@/lib/native", () => import("@/test/fakeNative"));

const initialState = useAppStore.getState();

beforeEach(() => {
  fake.reset();
  useAppStore.setState(initialState, true);
  useAppStore.setState({ presentation: { ...initialPresentation, port: 40123 } });
});

function frameOf(container: HTMLElement) {
  const frame = container.querySelector("iframe");
  if (!frame?.contentWindow) throw new Error("no frame");
  return { frame, post: vi.spyOn(frame.contentWindow, "postMessage") };
}

describe("the stage's preview frame", () => {
  it("loads the deck once in preview mode and moves it only by messages", () => {
    const { container, rerender } = render(<SlideStage slideIndex={0} />);
    const { frame, post } = frameOf(container);
    expect(frame.getAttribute("src")).toBe("http://localhost:40123/?preview=true&slide=0");
    expect(frame).toHaveAttribute("title", "Slide 1");

    fireEvent.load(frame);
    expect(post).toHaveBeenLastCalledWith({ type: "navigate", slide: 0 }, "*");
    rerender(<SlideStage slideIndex={3} />);
    expect(post).toHaveBeenLastCalledWith({ type: "navigate", slide: 3 }, "*");
    expect(frame.getAttribute("src")).toBe("http://localhost:40123/?preview=true&slide=0");
    expect(frame).toHaveAttribute("title", "Slide 4");
  });

  it("lays white under the deck once it has loaded, anew for each load of the frame", () => {
    const { container, rerender } = render(<SlideStage slideIndex={0} />);
    const sheet = () => container.querySelector<HTMLElement>("[data-slot=stage-sheet]");
    expect(sheet()).toBeNull();
    fireEvent.load(frameOf(container).frame);
    // At the initial scale of 1, one device pixel inside the frame's edges.
    expect(sheet()).toHaveStyle({ inset: `${1 / (window.devicePixelRatio || 1)}px` });
    rerender(<SlideStage slideIndex={0} frameKey={1} />);
    expect(sheet()).toBeNull();
    fireEvent.load(frameOf(container).frame);
    expect(sheet()).not.toBeNull();
  });

  it("without the deck's scripts shows each slide's own page, sandboxed like a thumbnail", () => {
    const { container, rerender } = render(<SlideStage slideIndex={1} deckScripts={false} />);
    const first = frameOf(container).frame;
    expect(first.getAttribute("src")).toBe("http://localhost:40123/slide/1");
    expect(first.getAttribute("sandbox")).toBe("allow-same-origin");
    rerender(<SlideStage slideIndex={4} deckScripts={false} />);
    const next = frameOf(container).frame;
    expect(next.getAttribute("src")).toBe("http://localhost:40123/slide/4");
    expect(next.getAttribute("sandbox")).toBe("allow-same-origin");
    expect(next).toHaveAttribute("title", "Slide 5");
  });

  it("shows the slide current when a slow load finishes, not the one it started with", () => {
    const { container, rerender } = render(<SlideStage slideIndex={0} />);
    const { frame, post } = frameOf(container);
    rerender(<SlideStage slideIndex={2} />);
    expect(post).not.toHaveBeenCalled();
    fireEvent.load(frame);
    expect(post.mock.calls).toEqual([[{ type: "navigate", slide: 2 }, "*"]]);
  });
});

describe("slot reports", () => {
  const report = { type: "image-slots", slots: [{ id: "hero", slide: 0, hasImage: false }] };
  const post = (source: MessageEventSource | null, data: unknown = report) =>
    act(() => void window.dispatchEvent(new MessageEvent("message", { data, source })));

  it("are taken from the deck's page in the preview frame, from no other window", () => {
    const onImageSlots = vi.fn();
    // Another frame of the console (a thumbnail's; jsdom shows a cross-origin frame no
    // document, so the deck's own nested frames are the real window's test).
    const thumbnail = document.body.appendChild(document.createElement("iframe"));
    const { container } = render(<SlideStage slideIndex={0} onImageSlots={onImageSlots} />);
    const { frame } = frameOf(container);
    const strangers: [string, MessageEventSource | null][] = [
      ["the console itself", window],
      ["another frame", thumbnail.contentWindow],
      ["no window", null],
    ];
    for (const [who, source] of strangers) {
      expect(source === frame.contentWindow, who).toBe(false);
      post(source);
    }
    expect(onImageSlots).not.toHaveBeenCalled();

    post(frame.contentWindow);
    expect(onImageSlots).toHaveBeenCalledExactlyOnceWith(report.slots);
    post(frame.contentWindow, { type: "navigate", slide: 2 });
    expect(onImageSlots).toHaveBeenCalledOnce();
    thumbnail.remove();
  });

  it("follow the frame when it is built anew, and no longer come from the old one", () => {
    const onImageSlots = vi.fn();
    const { container, rerender } = render(
      <SlideStage slideIndex={0} onImageSlots={onImageSlots} />,
    );
    const old = frameOf(container).frame.contentWindow;
    rerender(<SlideStage slideIndex={0} frameKey={1} onImageSlots={onImageSlots} />);
    const { frame } = frameOf(container);
    expect(frame.contentWindow === old).toBe(false);
    post(old);
    expect(onImageSlots).not.toHaveBeenCalled();
    post(frame.contentWindow);
    expect(onImageSlots).toHaveBeenCalledOnce();
  });
});

describe("the tool overlay", () => {
  const overlay = (container: HTMLElement) =>
    container.querySelector<HTMLElement>('[data-slot="tool-overlay"]');
  const slots = (container: HTMLElement) =>
    [...(overlay(container)?.querySelectorAll("[data-slot]") ?? [])].map((el) =>
      el.getAttribute("data-slot"),
    );

  it("exists only while the tools are on, with the parts of the current tool", () => {
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
    const { container, rerender } = render(<SlideStage slideIndex={0} />);
    expect(overlay(container)).toBeNull();

    rerender(<SlideStage slideIndex={0} laserPointerEnabled />);
    expect(slots(container)).toEqual(["trail-canvas", "laser-dot"]);
    expect(overlay(container)?.style.cursor).toBe("none");

    act(() => useAppStore.setState({ currentTool: "spotlight" }));
    expect(slots(container)).toEqual(["spotlight"]);

    act(() => useAppStore.setState({ currentTool: "pen" }));
    expect(slots(container)).toEqual([]);
    expect(overlay(container)?.style.cursor).toMatch(
      /^url\("data:image\/svg\+xml,.*"\) 6 26, crosshair$/,
    );

    act(() => useAppStore.setState({ currentTool: "zoom" }));
    expect(overlay(container)?.style.cursor).toBe("zoom-in");
  });

  it("hides the viewers' dot when the tools go off while it shows", () => {
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
    fake.on("broadcast_cursor", null);
    const { container, rerender } = render(<SlideStage slideIndex={0} laserPointerEnabled />);
    fireEvent.pointerMove(overlay(container)!, { clientX: 0, clientY: 0 });
    rerender(<SlideStage slideIndex={0} />);
    expect(fake.callsOf("broadcast_cursor")).toEqual([
      { x: 0, y: 0, visible: true },
      { x: 0, y: 0, visible: false },
    ]);
  });
});

describe("what outlives the tools and the frame", () => {
  const canvas = (container: HTMLElement) =>
    container.querySelector<HTMLCanvasElement>('[data-slot="drawing-canvas"]');

  it("keeps one drawing canvas while the tools go off and on and the frame reloads", () => {
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
    const { container, rerender } = render(<SlideStage slideIndex={0} laserPointerEnabled />);
    const drawing = canvas(container);
    const firstFrame = container.querySelector("iframe");
    expect(drawing).not.toBeNull();

    rerender(<SlideStage slideIndex={0} />);
    expect(canvas(container)).toBe(drawing);
    rerender(<SlideStage slideIndex={0} laserPointerEnabled />);
    expect(canvas(container)).toBe(drawing);

    // An upload reloads the frame alone: a new frame, the same stage and drawing.
    rerender(<SlideStage slideIndex={0} laserPointerEnabled frameKey={1} />);
    const secondFrame = container.querySelector("iframe");
    expect(secondFrame).not.toBe(firstFrame);
    expect(secondFrame?.getAttribute("src")).toBe("http://localhost:40123/?preview=true&slide=0");
    expect(canvas(container)).toBe(drawing);
  });
});

describe("pointers on the overlay", () => {
  it("a cancelled pointer ends its stroke and a second pointer draws nothing meanwhile", () => {
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
    fake.on("broadcast_draw", null);
    useAppStore.setState({ currentTool: "pen" });
    const { container } = render(<SlideStage slideIndex={0} laserPointerEnabled />);
    const overlay = container.querySelector<HTMLElement>('[data-slot="tool-overlay"]')!;
    const actions = () =>
      fake.callsOf("broadcast_draw").map((args) => JSON.parse(String(args.msg)).action);

    fireEvent.pointerDown(overlay, { pointerId: 3, button: 0, pointerType: "touch" });
    fireEvent.pointerDown(overlay, { pointerId: 4, button: 0, pointerType: "touch" });
    fireEvent.pointerUp(overlay, { pointerId: 4, pointerType: "touch" });
    expect(actions()).toEqual(["start"]);
    fireEvent.pointerCancel(overlay, { pointerId: 3, pointerType: "touch" });
    expect(actions()).toEqual(["start", "end"]);
    fireEvent.pointerMove(overlay, { pointerId: 3, pointerType: "touch" });
    expect(actions()).toEqual(["start", "end"]);
  });
});

describe("the keyboard focus", () => {
  it("never rests in the preview frame: it is out of the tab order and handed back", () => {
    const { container } = render(<SlideStage slideIndex={0} />);
    const frame = container.querySelector("iframe")!;
    expect(frame.tabIndex).toBe(-1);
    // As a deck script focusing its own page leaves it: the frame active, the console blurred.
    frame.focus();
    expect(document.activeElement).toBe(frame);
    act(() => void window.dispatchEvent(new Event("blur")));
    expect(document.activeElement).not.toBe(frame);
  });
});
