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

  it("shows the slide current when a slow load finishes, not the one it started with", () => {
    const { container, rerender } = render(<SlideStage slideIndex={0} />);
    const { frame, post } = frameOf(container);
    rerender(<SlideStage slideIndex={2} />);
    expect(post).not.toHaveBeenCalled();
    fireEvent.load(frame);
    expect(post.mock.calls).toEqual([[{ type: "navigate", slide: 2 }, "*"]]);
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
    expect(slots(container)).toEqual(["drawing-canvas", "trail-canvas", "laser-dot"]);
    expect(overlay(container)?.style.cursor).toBe("none");

    act(() => useAppStore.setState({ currentTool: "spotlight" }));
    expect(slots(container)).toEqual(["drawing-canvas", "spotlight"]);

    act(() => useAppStore.setState({ currentTool: "pen" }));
    expect(slots(container)).toEqual(["drawing-canvas"]);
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
