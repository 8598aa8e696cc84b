import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fake } from "@/test/fakeNative";
import { FloatingNotes } from "./FloatingNotes";

vi.mock("@/lib/native", () => import("@/test/fakeNative"));

const DECK = "/decks/talk.html";

async function show(notes: Record<string, string> | Error, slideIndex = 0, onClose = () => {}) {
  if (notes instanceof Error) fake.fail("load_notes", notes.message);
  else fake.on("load_notes", notes);
  const view = render(<FloatingNotes filePath={DECK} slideIndex={slideIndex} onClose={onClose} />);
  await act(async () => {});
  return view;
}

function body(): HTMLElement {
  return document.querySelector(".prose-notes") as HTMLElement;
}

beforeEach(() => fake.reset());

describe("FloatingNotes", () => {
  it("renders a plain note's bold title and bullets and never saves", async () => {
    await show({ "0": "**Intro**\nWelcome\n\n- one\n- two" });
    expect(body().querySelector("strong")).toHaveTextContent("Intro");
    expect([...body().querySelectorAll("li")].map((li) => li.textContent)).toEqual(["one", "two"]);
    expect(fake.callsOf("save_note")).toEqual([]);
  });

  it("renders a JSON note and follows the slide", async () => {
    const note = JSON.stringify({
      type: "doc",
      content: [{ type: "heading", attrs: { level: 2 }, content: [{ type: "text", text: "Hi" }] }],
    });
    const { rerender } = await show({ "1": note });
    expect(screen.getByText("No notes for this slide")).toBeInTheDocument();
    rerender(<FloatingNotes filePath={DECK} slideIndex={1} onClose={() => {}} />);
    await act(async () => {});
    expect(body().querySelector("h2")).toHaveTextContent("Hi");
  });

  it.each([
    ["no entry", {}],
    ["an empty text", { "0": "" }],
    ["a failed load", new Error("Failed to read notes: denied")],
    ["a document the schema cannot render", { "0": '{"type":"doc","content":[{"type":"video"}]}' }],
  ])("reads 'No notes for this slide' for %s", async (_name, notes) => {
    await show(notes as Record<string, string> | Error);
    expect(screen.getByText("No notes for this slide")).toBeInTheDocument();
  });

  it("runs nothing a note carries: handler attributes and script links are removed", async () => {
    const hostile = JSON.stringify({
      type: "doc",
      content: [
        {
          type: "paragraph",
          content: [
            {
              type: "text",
              text: "click",
              marks: [{ type: "link", attrs: { href: "javascript:window.__ran=1" } }],
            },
            { type: "text", text: '<img src=x onerror="window.__ran=2">' },
          ],
        },
      ],
    });
    await show({ "0": hostile, "1": '<img src=x onerror="window.__ran=3">' });
    const elements = [...body().querySelectorAll("*")];
    expect(elements.map((element) => element.tagName)).not.toContain("IMG");
    for (const element of elements) {
      for (const attribute of element.attributes) {
        expect(attribute.name).not.toMatch(/^on/i);
        expect(attribute.value).not.toMatch(/^\s*javascript:/i);
      }
    }
    // The would-be markup shows as the text it is.
    expect(body()).toHaveTextContent('<img src=x onerror="window.__ran=2">');
    const { unmount } = render(<FloatingNotes filePath={DECK} slideIndex={1} onClose={() => {}} />);
    await act(async () => {});
    expect(document.querySelectorAll("img")).toHaveLength(0);
    expect((window as { __ran?: number }).__ran).toBeUndefined();
    unmount();
  });

  it("starts at (innerWidth - 340, 80) and is dragged by its header", async () => {
    await show({});
    const card = document.querySelector("[data-slot=floating-notes]") as HTMLElement;
    expect(card.style.left).toBe(`${window.innerWidth - 340}px`);
    expect(card.style.top).toBe("80px");
    const header = document.querySelector("[data-slot=floating-notes-header]") as HTMLElement;
    fireEvent.mouseDown(header, { clientX: window.innerWidth - 330, clientY: 90, button: 0 });
    expect(document.body.style.cursor).toBe("grabbing");
    fireEvent.mouseMove(document, { clientX: 110, clientY: 30 });
    expect(card.style.left).toBe("100px");
    expect(card.style.top).toBe("20px");
    fireEvent.mouseUp(document);
    expect(document.body.style.cursor).toBe("");
    fireEvent.mouseMove(document, { clientX: 500, clientY: 500 });
    expect(card.style.left).toBe("100px");
  });

  it("closes by its button without starting a drag", async () => {
    const onClose = vi.fn();
    await show({}, 0, onClose);
    const close = screen.getByRole("button", { name: "Close notes" });
    fireEvent.mouseDown(close, { button: 0 });
    expect(document.body.style.cursor).toBe("");
    fireEvent.click(close);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
