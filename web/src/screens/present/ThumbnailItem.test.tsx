import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ThumbnailItem } from "./ThumbnailItem";

// Reports the given size for every box it observes, as the engine does once it has laid it out.
function observeBoxesAs(width: number, height: number) {
  vi.stubGlobal(
    "ResizeObserver",
    class {
      constructor(private readonly callback: ResizeObserverCallback) {}
      observe(target: Element) {
        const entry = { target, contentRect: { width, height } } as unknown as ResizeObserverEntry;
        this.callback([entry], this as unknown as ResizeObserver);
      }
      unobserve() {}
      disconnect() {}
    },
  );
}

afterEach(() => vi.unstubAllGlobals());

function renderItem() {
  return render(
    <ThumbnailItem
      index={4}
      isActive={false}
      hasAudio
      showIframe
      port={9531}
      onNavigate={() => {}}
    />,
  );
}

describe("a thumbnail", () => {
  it("lays its slide out at the stage's 1920 x 1080 and scales it into the box it was given", () => {
    // A column a little narrower than the 160 px it was drawn for, as a scroll bar makes it.
    observeBoxesAs(150, 84.375);
    renderItem();
    const frame = screen.getByTitle("Slide 5");
    expect(frame).toHaveAttribute("src", "http://localhost:9531/slide/4");
    expect(frame.style.width).toBe("1920px");
    expect(frame.style.height).toBe("1080px");
    expect(frame.style.transform).toBe(`scale(${150 / 1920})`);
  });

  it("keeps its number and mic badges off the slide", () => {
    observeBoxesAs(160, 90);
    const { container } = renderItem();
    const slide = screen.getByTitle("Slide 5").parentElement!;
    const number = screen.getByText("5", { selector: "span" });
    const mic = container.querySelector("[data-slot=audio-badge]")!;
    for (const badge of [number, mic]) {
      expect(slide.contains(badge)).toBe(false);
      // Before the slide in the item, so at its top.
      expect(badge.compareDocumentPosition(slide) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    }
  });

  it("lays white under its slide only once the slide page has loaded, a pixel inside the box", () => {
    observeBoxesAs(160, 90);
    renderItem();
    const frame = screen.getByTitle("Slide 5");
    const sheet = () => frame.parentElement!.querySelector(".bg-white");
    expect(sheet()).toBeNull();
    fireEvent.load(frame);
    expect(sheet()).toHaveClass("inset-px");
    // Under the frame: earlier in the box, so painted first.
    expect(sheet()!.nextElementSibling).toBe(frame);
  });
});
