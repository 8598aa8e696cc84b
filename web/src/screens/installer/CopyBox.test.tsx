import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { COPIED_MARK_MS, CopyBox } from "./CopyBox";

const writeText = vi.fn<(text: string) => Promise<void>>();

beforeEach(() => {
  vi.useFakeTimers();
  writeText.mockReset().mockResolvedValue(undefined);
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
});
afterEach(() => vi.useRealTimers());

const box = () => document.querySelector("[data-slot=copy-box]") as HTMLElement;
const button = () => screen.getByTitle("Copy to clipboard");

async function click(element: HTMLElement) {
  await act(async () => {
    fireEvent.click(element);
  });
}

describe("CopyBox", () => {
  it("copies its whole text on a click on the box and marks it for 1,500 ms", async () => {
    render(<CopyBox text={"git clone x\ncd tessavaron"} />);
    await click(box());
    expect(writeText).toHaveBeenCalledWith("git clone x\ncd tessavaron");
    expect(screen.getByText("Copied!")).toBeInTheDocument();
    expect(button().querySelector("[data-icon-name]")).toHaveAttribute("data-icon-name", "check");

    act(() => vi.advanceTimersByTime(COPIED_MARK_MS - 1));
    expect(screen.getByText("Copied!")).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByText("Copied!")).toBeNull();
    expect(button().querySelector("[data-icon-name]")).toHaveAttribute(
      "data-icon-name",
      "content_copy",
    );
  });

  it("copies once from its button", async () => {
    render(<CopyBox text="claude plugin install tessavaron" />);
    await click(button());
    expect(writeText).toHaveBeenCalledTimes(1);
    expect(screen.getByText("Copied!")).toBeInTheDocument();
  });

  it("copies again on a second click, and the mark lasts 1,500 ms from the last copy", async () => {
    render(<CopyBox text="a" />);
    await click(box());
    act(() => vi.advanceTimersByTime(1000));
    await click(box());
    expect(writeText).toHaveBeenCalledTimes(2);
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.getByText("Copied!")).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(500));
    expect(screen.queryByText("Copied!")).toBeNull();
  });

  it("shows nothing when the clipboard refuses", async () => {
    writeText.mockRejectedValue(new Error("denied"));
    render(<CopyBox text="a" />);
    await click(box());
    expect(screen.queryByText("Copied!")).toBeNull();
  });

  it("sets requests in italic secondary type and commands in the brand colour", () => {
    render(
      <>
        <CopyBox text="Install it for me" italic />
        <CopyBox text="ls" />
      </>,
    );
    expect(screen.getByText("Install it for me").className).toMatch(/italic/);
    expect(screen.getByText("Install it for me").className).toMatch(/text-secondary/);
    expect(screen.getByText("ls").className).toMatch(/--brand/);
    expect(screen.getByText("ls").className).not.toMatch(/italic/);
  });
});
