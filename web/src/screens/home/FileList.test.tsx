import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { deck, decks } from "@/test/decks";
import { fake } from "@/test/fakeTransport";
import { FileList, type FileListProps } from "./FileList";

vi.mock("@/lib/transport", () => import("@/test/fakeTransport"));

function library(recent: ReturnType<typeof deck>[], watched: ReturnType<typeof deck>[] = []) {
  fake.on("get_recent_files", () => recent);
  fake.on("scan_watched_folders", () => watched);
}

async function renderList(props: Partial<FileListProps> = {}) {
  const onPresent = vi.fn();
  const view = render(<FileList onPresent={onPresent} {...props} />);
  await waitFor(() => expect(fake.callsOf("scan_watched_folders").length).toBeGreaterThan(0));
  return { ...view, onPresent };
}

const rowNames = () =>
  screen
    .queryAllByRole("button")
    .filter((el) => el.dataset.slot === "file-row")
    .map((row) => row.querySelector(".truncate")!.textContent);

const rows = () => screen.queryAllByRole("button").filter((el) => el.dataset.slot === "file-row");

beforeEach(() => {
  fake.reset();
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("joining the lists", () => {
  it("shows recent decks, then watched ones, a deck in both once as its recent row", async () => {
    library(
      [
        deck("/d/b.html", { slide_count: 4, last_opened: "2026-03-05T12:00:00Z" }),
        deck("/d/a.html"),
      ],
      [deck("/w/c.html", { slide_count: 9 }), deck("/d/b.html", { slide_count: 4 })],
    );
    await renderList();
    await waitFor(() => expect(rowNames()).toEqual(["b.html", "a.html", "c.html"]));
    expect(rows().map((row) => row.dataset.source)).toEqual(["recent", "recent", "watched"]);
    const [recentRow, , watchedRow] = rows();
    const meta = (row: HTMLElement | undefined) =>
      row!.querySelector("[data-slot=file-meta]")!.textContent;
    const day = new Date("2026-03-05T12:00:00Z").toLocaleDateString("en-US", {
      month: "short",
      day: "numeric",
    });
    expect(meta(recentRow)).toBe(`/d/ · 4 slides · ${day}`);
    expect(within(recentRow!).getByTitle("Remove from recents")).toBeInTheDocument();
    // A watched deck shows no slide count and cannot be removed from the recents.
    expect(meta(watchedRow)).toBe("/w/");
    expect(within(watchedRow!).queryByTitle("Remove from recents")).toBeNull();
  });

  it("cuts each source list to the limit before joining", async () => {
    library(decks(7, "/r"), decks(7, "/w"));
    await renderList({ limit: 5 });
    await waitFor(() => expect(rows()).toHaveLength(10));
  });

  it("shows the title unless told not to, and nothing at all for an empty library", async () => {
    library([deck("/d/a.html")]);
    const { unmount } = await renderList();
    expect(await screen.findByText("Recent Slides")).toHaveClass("section-label");
    unmount();

    await renderList({ showTitle: false });
    await waitFor(() => expect(rows()).toHaveLength(1));
    expect(screen.queryByText("Recent Slides")).toBeNull();
    unmount();

    library([], []);
    const empty = await renderList();
    expect(empty.container).toBeEmptyDOMElement();
  });

  it.each([
    ["tessavaron", "T", "Created by tessavaron skill"],
    ["frontend-slides", "F", "Created by frontend-slides skill · Basic compatibility"],
    ["unknown", "?", "Unknown format"],
    ["reveal.js", "?", "Unknown format"],
  ])("gives a %s deck the badge %s", async (format, label, title) => {
    library([deck("/d/a.html", { format })]);
    await renderList();
    const badge = await screen.findByTitle(title);
    expect(badge).toHaveTextContent(label);
  });

  it("gives a deck without a format no badge", async () => {
    library([deck("/d/a.html", { format: null }), deck("/d/b.html", { format: undefined })]);
    const { container } = await renderList();
    await waitFor(() => expect(rows()).toHaveLength(2));
    expect(container.querySelector("[data-slot=format-badge]")).toBeNull();
  });

  it("logs a failed load and keeps the lists it had", async () => {
    library([deck("/d/a.html")]);
    const { rerender, onPresent } = await renderList({ refreshKey: 0 });
    await waitFor(() => expect(rows()).toHaveLength(1));
    fake.fail("scan_watched_folders", "Failed to read folders: denied");
    rerender(<FileList onPresent={onPresent} refreshKey={1} />);
    await waitFor(() =>
      expect(console.error).toHaveBeenCalledWith(
        "Failed to load files:",
        "Failed to read folders: denied",
      ),
    );
    expect(rows()).toHaveLength(1);
  });
});

describe("search and paging", () => {
  it("matches names without regard to letter case", async () => {
    library([deck("/d/demo-talk.html"), deck("/d/other.html")], [deck("/w/Big-DEMO.html")]);
    await renderList({ searchQuery: "DEMO" });
    await waitFor(() => expect(rowNames()).toEqual(["demo-talk.html", "Big-DEMO.html"]));
  });

  it("says what found nothing", async () => {
    library([deck("/d/a.html")]);
    await renderList({ searchQuery: "zebra" });
    expect(await screen.findByText('No slides matching "zebra"')).toBeInTheDocument();
    expect(screen.queryByText("Recent Slides")).toBeNull();
  });

  it("pages ten rows at a time with its range and page numbers", async () => {
    const user = userEvent.setup();
    library(decks(15), decks(8, "/w"));
    await renderList({ pageSize: 10 });
    await waitFor(() => expect(rows()).toHaveLength(10));
    expect(screen.getByText("1–10 of 23")).toBeInTheDocument();
    expect(screen.getByText("1 / 3")).toBeInTheDocument();
    expect(screen.getByTitle("Previous page")).toBeDisabled();

    await user.click(screen.getByTitle("Next page"));
    await user.click(screen.getByTitle("Next page"));
    expect(screen.getByText("21–23 of 23")).toBeInTheDocument();
    expect(screen.getByText("3 / 3")).toBeInTheDocument();
    expect(rows()).toHaveLength(3);
    expect(screen.getByTitle("Next page")).toBeDisabled();
  });

  it("returns to the first page when the query changes", async () => {
    const user = userEvent.setup();
    library(decks(25));
    const { rerender, onPresent } = await renderList({ pageSize: 10, searchQuery: "" });
    await waitFor(() => expect(rows()).toHaveLength(10));
    await user.click(screen.getByTitle("Next page"));
    expect(screen.getByText("2 / 3")).toBeInTheDocument();
    rerender(<FileList onPresent={onPresent} pageSize={10} searchQuery="talk" />);
    expect(screen.getByText("1 / 3")).toBeInTheDocument();
    expect(rowNames()[0]).toBe("talk-01.html");
  });

  it("shows no pager for a single page or without a page size", async () => {
    library(decks(10));
    const { unmount } = await renderList({ pageSize: 10 });
    await waitFor(() => expect(rows()).toHaveLength(10));
    expect(screen.queryByTitle("Next page")).toBeNull();
    unmount();
    library(decks(30));
    await renderList();
    await waitFor(() => expect(rows()).toHaveLength(30));
    expect(screen.queryByTitle("Next page")).toBeNull();
  });
});

describe("row actions", () => {
  it("opens the deck on a click or Enter, but not from its action buttons", async () => {
    const user = userEvent.setup();
    library([deck("/d/a.html")]);
    fake.on("reveal_in_folder", null);
    const { onPresent } = await renderList();
    const [row] = await waitFor(() => {
      expect(rows()).toHaveLength(1);
      return rows();
    });
    await user.click(within(row!).getByTitle("Open containing folder"));
    expect(onPresent).not.toHaveBeenCalled();
    expect(fake.callsOf("reveal_in_folder")).toEqual([{ path: "/d/a.html" }]);

    await user.click(row!);
    row!.focus();
    await user.keyboard("{Enter}");
    expect(onPresent.mock.calls).toEqual([["/d/a.html"], ["/d/a.html"]]);
  });

  it("removes a recent deck and loads both lists again", async () => {
    const user = userEvent.setup();
    const recent = [deck("/d/a.html"), deck("/d/b.html")];
    library(recent);
    fake.on("remove_recent_file", ({ path }: { path?: unknown }) => {
      recent.splice(
        recent.findIndex((file) => file.path === path),
        1,
      );
      return null;
    });
    await renderList();
    await waitFor(() => expect(rows()).toHaveLength(2));
    await user.click(within(rows()[0]!).getByTitle("Remove from recents"));
    await waitFor(() => expect(rowNames()).toEqual(["b.html"]));
    expect(fake.callsOf("remove_recent_file")).toEqual([{ path: "/d/a.html" }]);
    expect(fake.callsOf("get_recent_files")).toHaveLength(2);
  });

  it("deletes a file only after the user confirms, naming it", async () => {
    const user = userEvent.setup();
    library([deck("C:\\decks\\talk.html")]);
    fake.on("delete_file", null);
    const confirm = vi
      .spyOn(window, "confirm")
      .mockReturnValueOnce(false)
      .mockReturnValueOnce(true);
    await renderList();
    await waitFor(() => expect(rows()).toHaveLength(1));

    await user.click(within(rows()[0]!).getByTitle("Delete file"));
    expect(confirm).toHaveBeenLastCalledWith(
      'Delete "talk.html" from disk? This cannot be undone.',
    );
    expect(fake.callsOf("delete_file")).toEqual([]);

    await user.click(within(rows()[0]!).getByTitle("Delete file"));
    await waitFor(() =>
      expect(fake.callsOf("delete_file")).toEqual([{ path: "C:\\decks\\talk.html" }]),
    );
    await waitFor(() => expect(fake.callsOf("get_recent_files")).toHaveLength(2));
  });

  it.each([
    ["Open containing folder", "reveal_in_folder", "Failed to reveal in folder:"],
    ["Remove from recents", "remove_recent_file", "Failed to remove file:"],
    ["Delete file", "delete_file", "Failed to delete file:"],
  ])("logs a failure of %s", async (title, cmd, prefix) => {
    const user = userEvent.setup();
    library([deck("/d/a.html")]);
    fake.fail(cmd, "denied");
    vi.spyOn(window, "confirm").mockReturnValue(true);
    await renderList();
    await waitFor(() => expect(rows()).toHaveLength(1));
    await user.click(within(rows()[0]!).getByTitle(title));
    await waitFor(() => expect(console.error).toHaveBeenCalledWith(prefix, "denied"));
    expect(fake.callsOf("get_recent_files")).toHaveLength(1);
  });
});
