import type { Editor } from "@tiptap/react";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fake } from "@/test/fakeNative";
import { RESET_FAILED_ALERT, SpeakerNotesEditor } from "./SpeakerNotesEditor";

vi.mock("@/lib/native", () => import("@/test/fakeNative"));

const DECK = "/home/ana/decks/talk.html";
const docOf = (text: string) =>
  JSON.stringify({
    type: "doc",
    content: [{ type: "paragraph", content: [{ type: "text", text }] }],
  });

function editorOf(): Editor {
  const surface = document.querySelector(".tiptap") as (HTMLElement & { editor?: Editor }) | null;
  if (!surface?.editor) throw new Error("no editor");
  return surface.editor;
}

/** Lets pending replies and effects run without moving the clock. */
async function settle() {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
}

function saves() {
  return fake.callsOf("save_note");
}

beforeEach(() => {
  vi.useFakeTimers();
  fake.reset();
  fake.on("save_note", null);
});

afterEach(() => {
  vi.useRealTimers();
});

describe("SpeakerNotesEditor loading", () => {
  it("shows a JSON note and a plain note of the slide and saves nothing for loading", async () => {
    fake.on("load_notes", { "0": docOf("From JSON"), "1": "**Title**\n\n- point" });
    const { rerender } = render(<SpeakerNotesEditor filePath={DECK} slideIndex={0} />);
    await settle();
    expect(editorOf().getText()).toBe("From JSON");

    rerender(<SpeakerNotesEditor filePath={DECK} slideIndex={1} />);
    await settle();
    const json = editorOf().getJSON();
    expect(json.content?.[0]?.content?.[0]).toEqual({
      type: "text",
      text: "Title",
      marks: [{ type: "bold" }],
    });
    expect(json.content?.[1]?.type).toBe("bulletList");
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2000);
    });
    // Leaving slide 0 flushed its (unchanged) note; loading itself saves nothing.
    expect(saves()).toEqual([{ filePath: DECK, slideIndex: 0, text: docOf("From JSON") }]);
  });

  it("shows the placeholder for a slide without a note and for a white-space note", async () => {
    fake.on("load_notes", { "1": "   \n  " });
    const { rerender } = render(<SpeakerNotesEditor filePath={DECK} slideIndex={0} />);
    await settle();
    expect(editorOf().isEmpty).toBe(true);
    expect(document.querySelector("[data-placeholder]")).toHaveAttribute(
      "data-placeholder",
      "Add speaker notes, or ask your AI to generate them for you...",
    );
    rerender(<SpeakerNotesEditor filePath={DECK} slideIndex={1} />);
    await settle();
    expect(editorOf().isEmpty).toBe(true);
    expect(saves()).toEqual([]);
  });

  it("never applies a load reply for a slide that is no longer shown", async () => {
    const replies: ((notes: Record<string, string>) => void)[] = [];
    fake.on("load_notes", () => new Promise((resolve) => replies.push(resolve)));
    const { rerender } = render(<SpeakerNotesEditor filePath={DECK} slideIndex={0} />);
    await settle();
    rerender(<SpeakerNotesEditor filePath={DECK} slideIndex={1} />);
    await settle();
    const notes = { "0": docOf("zero"), "1": docOf("one") };
    replies[1]?.(notes);
    await settle();
    replies[0]?.(notes);
    await settle();
    expect(editorOf().getText()).toBe("one");
    // The note of slide 0 never arrived, so leaving it flushed nothing onto it.
    expect(saves()).toEqual([]);
  });

  it("after a failed load shows the slide empty, saves nothing, and saves what is typed there", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    fake.on("load_notes", { "0": docOf("slide zero") });
    const { rerender } = render(<SpeakerNotesEditor filePath={DECK} slideIndex={0} />);
    await settle();
    fake.fail("load_notes", "Failed to read notes: denied");
    rerender(<SpeakerNotesEditor filePath={DECK} slideIndex={1} />);
    await settle();
    expect(logged).toHaveBeenCalledWith("Failed to load notes:", "Failed to read notes: denied");
    expect(editorOf().isEmpty).toBe(true);
    rerender(<SpeakerNotesEditor filePath={DECK} slideIndex={2} />);
    await settle();
    await act(async () => void (await vi.advanceTimersByTimeAsync(1000)));
    // Slide 0's flush on leaving it; nothing for slide 1, whose note is unknown.
    expect(saves()).toEqual([{ filePath: DECK, slideIndex: 0, text: docOf("slide zero") }]);

    act(() => void editorOf().commands.insertContent("typed after"));
    await act(async () => void (await vi.advanceTimersByTimeAsync(500)));
    expect(saves().at(-1)).toEqual({ filePath: DECK, slideIndex: 2, text: docOf("typed after") });
  });

  it("is read-only while a slide's note loads, and an edit then lands on no slide", async () => {
    const replies: ((notes: Record<string, string>) => void)[] = [];
    fake.on("load_notes", () => new Promise((resolve) => replies.push(resolve)));
    const { rerender } = render(<SpeakerNotesEditor filePath={DECK} slideIndex={0} />);
    await settle();
    replies[0]?.({ "0": docOf("zero") });
    await settle();
    expect(editorOf().isEditable).toBe(true);
    rerender(<SpeakerNotesEditor filePath={DECK} slideIndex={1} />);
    await settle();
    expect(editorOf().isEditable).toBe(false);
    // Whatever reaches the editor before slide 1's note arrives is never saved under slide 1.
    act(() => void editorOf().commands.insertContent(" more"));
    await act(async () => void (await vi.advanceTimersByTimeAsync(1000)));
    expect(saves().filter((save) => save.slideIndex === 1)).toEqual([]);
    replies[1]?.({ "0": docOf("zero"), "1": docOf("one") });
    await settle();
    expect(editorOf().isEditable).toBe(true);
    expect(editorOf().getText()).toBe("one");
    expect(saves().filter((save) => save.slideIndex === 1)).toEqual([]);
  });
});

describe("SpeakerNotesEditor saving", () => {
  beforeEach(() => fake.on("load_notes", {}));

  it("saves the document once, 500 ms after the last edit", async () => {
    render(<SpeakerNotesEditor filePath={DECK} slideIndex={2} />);
    await settle();
    act(() => void editorOf().commands.insertContent("Hel"));
    await act(async () => void (await vi.advanceTimersByTimeAsync(300)));
    act(() => void editorOf().commands.insertContent("lo"));
    await act(async () => void (await vi.advanceTimersByTimeAsync(499)));
    expect(saves()).toEqual([]);
    await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
    expect(saves()).toEqual([{ filePath: DECK, slideIndex: 2, text: docOf("Hello") }]);
  });

  it("saves an edit under the slide left when the slide changes within 500 ms", async () => {
    const { rerender } = render(<SpeakerNotesEditor filePath={DECK} slideIndex={0} />);
    await settle();
    act(() => void editorOf().commands.insertContent("Say hello"));
    await act(async () => void (await vi.advanceTimersByTimeAsync(200)));
    rerender(<SpeakerNotesEditor filePath={DECK} slideIndex={1} />);
    // The flush goes out before the next slide's note is asked for.
    const order = fake.calls.map((call) => call.cmd);
    expect(order.slice(-2)).toEqual(["save_note", "load_notes"]);
    await settle();
    await act(async () => void (await vi.advanceTimersByTimeAsync(1000)));
    expect(saves()).toEqual([{ filePath: DECK, slideIndex: 0, text: docOf("Say hello") }]);
  });

  it("saves an emptied editor at once as an empty text and flushes nothing after it", async () => {
    fake.on("load_notes", { "0": docOf("old note") });
    const { rerender } = render(<SpeakerNotesEditor filePath={DECK} slideIndex={0} />);
    await settle();
    act(() => void editorOf().commands.clearContent(true));
    expect(saves()).toEqual([{ filePath: DECK, slideIndex: 0, text: "" }]);
    rerender(<SpeakerNotesEditor filePath={DECK} slideIndex={1} />);
    await settle();
    await act(async () => void (await vi.advanceTimersByTimeAsync(1000)));
    expect(saves()).toHaveLength(1);
  });

  it("counts white space and a lone hard break as content", async () => {
    render(<SpeakerNotesEditor filePath={DECK} slideIndex={0} />);
    await settle();
    act(() => void editorOf().commands.setHardBreak());
    await act(async () => void (await vi.advanceTimersByTimeAsync(500)));
    expect(saves()).toHaveLength(1);
    expect(saves()[0]?.text).toContain("hardBreak");
  });

  it("flushes on unmount", async () => {
    const { unmount } = render(<SpeakerNotesEditor filePath={DECK} slideIndex={3} />);
    await settle();
    act(() => void editorOf().commands.insertContent("bye"));
    unmount();
    expect(saves()).toEqual([{ filePath: DECK, slideIndex: 3, text: docOf("bye") }]);
  });

  it("logs a failed save", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    fake.fail("save_note", "Failed to write notes: disk full");
    render(<SpeakerNotesEditor filePath={DECK} slideIndex={0} />);
    await settle();
    act(() => void editorOf().commands.insertContent("x"));
    await act(async () => void (await vi.advanceTimersByTimeAsync(500)));
    expect(logged).toHaveBeenCalledWith("Failed to save note:", "Failed to write notes: disk full");
    expect(editorOf().getText()).toBe("x");
  });
});

describe("SpeakerNotesEditor reset and toolbar", () => {
  it("reloads the deck's notes as plain text and saves the slide's at once", async () => {
    fake.on("load_notes", { "0": docOf("edited") });
    fake.on("reload_sidecar_notes", { "0": '{"not": "json here"}\n- a' });
    render(<SpeakerNotesEditor filePath={DECK} slideIndex={0} />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: /Reset/ }));
    await settle();
    // The reloaded text is always read as plain text, never as JSON.
    expect(editorOf().getText()).toContain('{"not": "json here"}');
    expect(saves()).toEqual([
      { filePath: DECK, slideIndex: 0, text: JSON.stringify(editorOf().getJSON()) },
    ]);
    expect(screen.getByTitle("Reload notes from presentation")).toBeInTheDocument();
  });

  it("saves nothing for a reloaded note of white space only", async () => {
    fake.on("load_notes", { "0": docOf("edited") });
    fake.on("reload_sidecar_notes", { "0": "  \n\n  " });
    render(<SpeakerNotesEditor filePath={DECK} slideIndex={0} />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: /Reset/ }));
    await settle();
    expect(editorOf().isEmpty).toBe(true);
    expect(saves()).toEqual([]);
  });

  it("clears the editor and saves nothing when the slide has no reloaded note", async () => {
    fake.on("load_notes", { "1": docOf("edited") });
    fake.on("reload_sidecar_notes", { "0": "only slide one" });
    render(<SpeakerNotesEditor filePath={DECK} slideIndex={1} />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: /Reset/ }));
    await settle();
    expect(editorOf().isEmpty).toBe(true);
    expect(saves()).toEqual([]);
  });

  it("alerts when the deck has no embedded or sidecar notes and changes nothing", async () => {
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    fake.on("load_notes", { "0": docOf("mine") });
    fake.fail("reload_sidecar_notes", "No embedded or sidecar notes found");
    render(<SpeakerNotesEditor filePath={DECK} slideIndex={0} />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: /Reset/ }));
    await settle();
    expect(alert).toHaveBeenCalledWith(RESET_FAILED_ALERT);
    expect(editorOf().getText()).toBe("mine");
    expect(saves()).toEqual([]);
  });

  it("toggles bold and bullets on mouse-down and lights the button while active", async () => {
    fake.on("load_notes", { "0": docOf("word") });
    render(<SpeakerNotesEditor filePath={DECK} slideIndex={0} />);
    await settle();
    act(() => void editorOf().commands.selectAll());
    const boldButton = screen.getByRole("button", { name: "Bold" });
    expect(boldButton).toHaveAttribute("title", "Bold (⌘B)");
    expect(boldButton).toHaveAttribute("aria-pressed", "false");
    const pressed = fireEvent.mouseDown(boldButton);
    expect(pressed).toBe(false); // the default is cancelled, so the selection stays
    expect(editorOf().isActive("bold")).toBe(true);
    expect(boldButton).toHaveAttribute("aria-pressed", "true");
    expect(boldButton.className).toContain("--brand");

    act(() => void editorOf().commands.setTextSelection(2));
    fireEvent.mouseDown(screen.getByRole("button", { name: "Bullet list" }));
    expect(editorOf().isActive("bulletList")).toBe(true);
    expect(screen.getByRole("button", { name: "Bullet list" })).toHaveAttribute(
      "aria-pressed",
      "true",
    );
  });
});
