import { createMemoryHistory, RouterProvider } from "@tanstack/react-router";
import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { CommandArgs } from "@/lib/native";
import { createAppRouter, preloadPresenter } from "@/router";
import { initialPresentation, useAppStore } from "@/store/useAppStore";
import { deck } from "@/test/decks";
import { fake } from "@/test/fakeTransport";

vi.mock("@/lib/transport", () => import("@/test/fakeTransport"));

const LOCAL_DOWNLOAD = "/tmp/tessavaron-download-1.html";

// The presenter is a chunk of its own; loading it once here keeps its first import out of
// every wait below.
beforeAll(() => preloadPresenter());

beforeEach(() => {
  fake.reset();
  fake.on("plugin:app|version", "0.9.1");
  fake.on("get_onboarding_complete", true);
  fake.on("set_onboarding_complete", null);
  fake.on("get_recent_files", []);
  fake.on("scan_watched_folders", []);
  fake.on("start_presentation", { port: 9531, slide_count: 7 });
  fake.on("add_recent_file", null);
  fake.on("download_presentation", LOCAL_DOWNLOAD);
  // The installer tab loads with the screen and the Home tab's banner checks for updates.
  fake.on("get_skill_status", {
    claude_code: { installed: false, version: null },
    agent_skills: { installed: false, version: null },
  });
  fake.on("get_latest_version", "1.0.0");
  fake.on("plugin:updater|check", null);
  useAppStore.setState({ presentation: initialPresentation });
  vi.spyOn(console, "error").mockImplementation(() => {});
});

async function renderShell(entries = ["/"]) {
  const history = createMemoryHistory({
    initialEntries: entries,
    initialIndex: entries.length - 1,
  });
  const router = createAppRouter(history);
  const user = userEvent.setup();
  const view = render(<RouterProvider router={router} />);
  if (entries.at(-1) === "/") {
    await screen.findByText("Welcome to Tessavaron");
    await waitFor(() => expect(fake.listenerCount("drag-drop://drop")).toBe(1));
  }
  return { router, user, ...view };
}

const dragDropListeners = () =>
  ["enter", "over", "drop", "leave"].map((kind) => fake.listenerCount(`drag-drop://${kind}`));

const tab = (label: string) => screen.getByRole("button", { name: label });
const sidebarTab = (label: string) =>
  within(screen.getByRole("navigation", { name: "Library" })).getByTitle(label);

async function expectPresenter(router: ReturnType<typeof createAppRouter>, file: string) {
  await waitFor(() => expect(router.state.location.pathname).toBe("/present"));
  expect(router.state.location.search).toEqual({ file });
}

async function expectUnsupported(message: string) {
  expect(await screen.findByRole("heading", { name: "Unsupported HTML" })).toBeInTheDocument();
  expect(document.querySelector("[data-slot=open-error]")).toHaveTextContent(message);
}

describe("first start", () => {
  it("shows the onboarding; Skip closes it for good", async () => {
    fake.on("get_onboarding_complete", false);
    const { user } = await renderShell();
    const dialog = await screen.findByRole("dialog", { name: "Get Started" });
    expect(dialog).toHaveTextContent(
      "Tessavaron turns AI-generated HTML into professional presentations.",
    );
    for (const text of [
      "Prerequisite",
      "Have an AI Agent",
      "Step 1",
      "Install the Skill",
      "Step 2",
      "Generate Slides",
      "Step 3",
      "Present",
    ]) {
      expect(within(dialog).getByText(text)).toBeInTheDocument();
    }
    await user.click(within(dialog).getByRole("button", { name: "Skip" }));
    expect(screen.queryByRole("dialog", { name: "Get Started" })).toBeNull();
    expect(fake.callsOf("set_onboarding_complete")).toHaveLength(1);
  });

  it("is a real modal: focus stays in it and the library behind it is inert", async () => {
    fake.on("get_onboarding_complete", false);
    const { user } = await renderShell();
    const dialog = await screen.findByRole("dialog", { name: "Get Started" });
    const skip = within(dialog).getByRole("button", { name: "Skip" });
    const install = within(dialog).getByRole("button", { name: "Install Skill" });
    const background = document.querySelector("[data-slot=library-background]");
    expect(background).toHaveAttribute("inert");
    await waitFor(() => expect(skip).toHaveFocus());
    for (const expected of [install, skip, install]) {
      await user.tab();
      expect(expected).toHaveFocus();
    }
    await user.tab({ shift: true });
    expect(skip).toHaveFocus();
    await user.tab({ shift: true });
    expect(install).toHaveFocus();
    await user.click(skip);
    expect(background).not.toHaveAttribute("inert");
  });

  it("Install Skill closes it and opens the Skill Installer tab, even when the marker cannot be written", async () => {
    fake.on("get_onboarding_complete", false);
    fake.fail("set_onboarding_complete", "Failed to write onboarding marker: denied");
    const { user } = await renderShell();
    await user.click(await screen.findByRole("button", { name: "Install Skill" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.getByRole("heading", { name: "Skill Installer" })).toBeVisible();
    expect(sidebarTab("Skill Installer")).toHaveAttribute("aria-current", "page");
    expect(console.error).not.toHaveBeenCalled();
  });

  it.each([
    ["done before", () => fake.on("get_onboarding_complete", true)],
    ["unknown because the query failed", () => fake.fail("get_onboarding_complete", "boom")],
  ])("stays away when onboarding was %s; Show Guide brings it back", async (_name, arrange) => {
    arrange();
    const { user } = await renderShell();
    await act(() => fake.settle());
    expect(screen.queryByRole("dialog")).toBeNull();
    await user.click(sidebarTab("Help"));
    await user.click(screen.getByRole("button", { name: "Show Guide" }));
    expect(screen.getByRole("dialog", { name: "Get Started" })).toBeInTheDocument();
  });

  it("shows the version the framework reports, and no error when it cannot", async () => {
    const { unmount } = await renderShell();
    expect(await screen.findByText("v0.9.1")).toBeInTheDocument();
    unmount();
    fake.fail("plugin:app|version", "not allowed");
    await renderShell();
    await act(() => fake.settle());
    expect(screen.getByText(/^v$/)).toBeInTheDocument();
    expect(console.error).not.toHaveBeenCalled();
  });
});

describe("dropping files", () => {
  it("adds a valid deck to the library without opening it", async () => {
    fake.on("validate_presentation", {
      valid: true,
      slide_count: 11,
      error: null,
      format: "tessavaron",
    });
    const { router } = await renderShell();
    const loadsBefore = fake.callsOf("get_recent_files").length;
    act(() =>
      fake.dragDrop({
        type: "drop",
        paths: ["/home/ana/notes.txt", "/home/ana/talk.html", "/home/ana/b.html"],
      }),
    );
    await waitFor(() =>
      expect(fake.callsOf("add_recent_file")).toEqual([
        { path: "/home/ana/talk.html", slideCount: 11 },
      ]),
    );
    expect(fake.callsOf("validate_presentation")).toEqual([{ path: "/home/ana/talk.html" }]);
    await waitFor(() => expect(fake.callsOf("get_recent_files").length).toBe(loadsBefore + 1));
    expect(fake.callsOf("start_presentation")).toEqual([]);
    expect(router.state.location.pathname).toBe("/");
  });

  it.each([
    [
      "with its validation error",
      { valid: false, slide_count: 0, error: "No slides found in presentation." },
      "No slides found in presentation.",
    ],
    [
      "with a stock text when there is none",
      { valid: false, slide_count: 0, error: null },
      "Not a valid tessavaron presentation",
    ],
  ])("opens Help on Unsupported HTML for an invalid deck %s", async (_name, result, message) => {
    fake.on("validate_presentation", result);
    await renderShell();
    act(() => fake.dragDrop({ type: "drop", paths: ["/home/ana/page.htm"] }));
    await expectUnsupported(message);
    expect(fake.callsOf("add_recent_file")).toEqual([]);
  });

  it("ignores folders, other files and endings in capitals", async () => {
    await renderShell();
    act(() =>
      fake.dragDrop({
        type: "drop",
        paths: ["/home/ana/decks", "/home/ana/a.pdf", "/home/ana/A.HTML"],
      }),
    );
    await act(() => fake.settle());
    expect(fake.callsOf("validate_presentation")).toEqual([]);
  });

  it("logs a failed validation", async () => {
    fake.fail("validate_presentation", "Failed to read file: gone");
    await renderShell();
    act(() => fake.dragDrop({ type: "drop", paths: ["/home/ana/a.html"] }));
    await waitFor(() =>
      expect(console.error).toHaveBeenCalledWith(
        "Failed to add dropped file:",
        "Failed to read file: gone",
      ),
    );
  });

  it("lights the drop zone while files hover and unsubscribes on unmount", async () => {
    const { user, unmount } = await renderShell();
    await user.click(sidebarTab("Slides"));
    const zone = document.querySelector("[data-slot=drop-zone]")!;
    expect(zone).toHaveAttribute("data-drag-active", "false");
    act(() => fake.dragDrop({ type: "enter", paths: ["/a.html"] }));
    expect(zone).toHaveAttribute("data-drag-active", "true");
    act(() => fake.dragDrop({ type: "leave" }));
    expect(zone).toHaveAttribute("data-drag-active", "false");
    act(() => fake.dragDrop({ type: "over" }));
    act(() => fake.dragDrop({ type: "drop", paths: [] }));
    expect(zone).toHaveAttribute("data-drag-active", "false");
    unmount();
    expect(dragDropListeners()).toEqual([0, 0, 0, 0]);
  });

  it("drops a subscription that completes only after the screen has gone", async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const answerListen = fake.handlers["plugin:event|listen"]!;
    fake.on("plugin:event|listen", async (args: CommandArgs) => {
      await gate;
      return answerListen(args);
    });
    const history = createMemoryHistory({ initialEntries: ["/"] });
    const view = render(<RouterProvider router={createAppRouter(history)} />);
    await screen.findByText("Welcome to Tessavaron");
    view.unmount();
    await act(async () => release());
    await waitFor(() => expect(fake.callsOf("plugin:event|unlisten")).toHaveLength(4));
    expect(dragDropListeners()).toEqual([0, 0, 0, 0]);
  });
});

describe("the URL or path box", () => {
  async function openSlides() {
    const shell = await renderShell();
    await shell.user.click(sidebarTab("Slides"));
    return {
      ...shell,
      box: screen.getByPlaceholderText("Paste a URL or file path to open..."),
      open: screen.getByRole("button", { name: "Open" }),
    };
  }

  it("downloads a web deck, presents it and records it under its address", async () => {
    const { router, user, box } = await openSlides();
    await user.type(box, "  https://example.org/talk.html {Enter}");
    await expectPresenter(router, LOCAL_DOWNLOAD);
    expect(fake.callsOf("download_presentation")).toEqual([
      { url: "https://example.org/talk.html" },
    ]);
    expect(fake.callsOf("start_presentation")).toEqual([{ filePath: LOCAL_DOWNLOAD }]);
    expect(fake.callsOf("add_recent_file")).toEqual([
      { path: "https://example.org/talk.html", slideCount: 7 },
    ]);
  });

  it("shows Loading... and is disabled while it opens; empty text opens nothing", async () => {
    let finish!: (path: string) => void;
    fake.on("download_presentation", () => new Promise<string>((resolve) => (finish = resolve)));
    const { user, box, open, router } = await openSlides();
    expect(open).toBeDisabled();
    await user.type(box, "   {Enter}");
    expect(fake.callsOf("download_presentation")).toEqual([]);

    await user.clear(box);
    await user.type(box, "https://example.org/a.html");
    expect(open).toBeEnabled();
    await user.click(open);
    expect(screen.getByRole("button", { name: "Loading..." })).toBeDisabled();
    await act(async () => finish(LOCAL_DOWNLOAD));
    await expectPresenter(router, LOCAL_DOWNLOAD);
  });

  it.each([
    [
      "a refused download",
      "https://example.org/page.html",
      "download_presentation",
      "This file is not a supported tessavaron presentation.",
      "https://example.org/page.html",
    ],
    [
      "a text that is neither an address nor a local path, which only downloads",
      "talk.html",
      "download_presentation",
      "URL must start with http:// or https://",
      "talk.html",
    ],
    [
      "a failed start",
      "https://example.org/a.html",
      "start_presentation",
      "Failed to bind: address in use",
      "",
    ],
  ])("shows %s in Help and is ready again", async (_name, text, failing, message, leftInBox) => {
    fake.fail(failing, message);
    const { user, box } = await openSlides();
    await user.type(box, `${text}{Enter}`);
    await expectUnsupported(message);
    await user.click(sidebarTab("Slides"));
    expect(screen.getByPlaceholderText("Paste a URL or file path to open...")).toHaveValue(
      leftInBox,
    );
    expect(screen.getByRole("button", { name: "Open" })).toBeInTheDocument();
  });

  it.each([
    ["an absolute path", "/home/ana/My Talks/a.html", "/home/ana/My Talks/a.html"],
    ["a path in the home folder", "~/talks/a.html", "/home/ana/talks/a.html"],
  ])("opens %s as a local deck like a file:// address", async (_name, text, localPath) => {
    fake.on("plugin:path|resolve_directory", "/home/ana/");
    const { router, user, box } = await openSlides();
    await user.type(box, `${text}{Enter}`);
    await expectPresenter(router, localPath);
    expect(fake.callsOf("download_presentation")).toEqual([]);
    expect(fake.callsOf("start_presentation")).toEqual([{ filePath: localPath }]);
    expect(fake.callsOf("add_recent_file")).toEqual([{ path: localPath, slideCount: 7 }]);
  });

  it.each([
    [
      "a mistyped path",
      "/home/ana/tlak.html",
      "/home/ana/tlak.html",
      "File not found: /home/ana/tlak.html",
    ],
    [
      "a path in the home folder it may not read",
      "~/locked.html",
      "/home/ana/locked.html",
      "Failed to read file: Permission denied (os error 13)",
    ],
    [
      "a file:// text naming nothing",
      "file:///decks/gone.html",
      "/decks/gone.html",
      "File not found: /decks/gone.html",
    ],
  ])(
    "shows the refusal of %s in Help and keeps it in the box",
    async (_name, text, localPath, message) => {
      fake.on("plugin:path|resolve_directory", "/home/ana/");
      fake.fail("start_presentation", message);
      const { router, user, box } = await openSlides();
      await user.type(box, `${text}{Enter}`);
      await expectUnsupported(message);
      expect(fake.callsOf("start_presentation")).toEqual([{ filePath: localPath }]);
      expect(fake.callsOf("add_recent_file")).toEqual([]);
      expect(router.state.location.pathname).toBe("/");
      await user.click(sidebarTab("Slides"));
      expect(screen.getByPlaceholderText("Paste a URL or file path to open...")).toHaveValue(text);
      expect(screen.getByRole("button", { name: "Open" })).toBeEnabled();
    },
  );

  it("opens a file:// text as its decoded local path and empties the box", async () => {
    const { router, user, box } = await openSlides();
    await user.type(box, "file:///C:/decks/my%20talk.html{Enter}");
    await expectPresenter(router, "/C:/decks/my talk.html");
    expect(fake.callsOf("download_presentation")).toEqual([]);
    expect(fake.callsOf("add_recent_file")).toEqual([
      { path: "/C:/decks/my talk.html", slideCount: 7 },
    ]);
  });

  it("leaves a file:// text with a malformed escape in the box and says nothing", async () => {
    const { router, user, box } = await openSlides();
    await user.type(box, "file:///decks/100%.html{Enter}");
    await act(() => fake.settle());
    expect(box).toHaveValue("file:///decks/100%.html");
    expect(
      fake.calls.filter((call) =>
        ["start_presentation", "download_presentation"].includes(call.cmd),
      ),
    ).toEqual([]);
    expect(router.state.location.pathname).toBe("/");
    expect(console.error).not.toHaveBeenCalled();
  });
});

describe("a download that outlives the library", () => {
  const address = "https://slow.example.org/talk.html";

  it.each([
    [
      "the URL or path box",
      async (user: ReturnType<typeof userEvent.setup>) => {
        await user.click(sidebarTab("Slides"));
        await user.type(
          screen.getByPlaceholderText("Paste a URL or file path to open..."),
          `${address}{Enter}`,
        );
        expect(screen.getByRole("button", { name: "Loading..." })).toBeDisabled();
        await user.click(sidebarTab("Home"));
      },
    ],
    [
      "a library row holding a web address",
      async (user: ReturnType<typeof userEvent.setup>) => {
        await user.click(await screen.findByText("talk.html"));
        await waitFor(() => expect(fake.callsOf("download_presentation")).toHaveLength(1));
      },
    ],
  ])(
    "from %s lets the presenter go on; a deck opened meanwhile keeps its place",
    async (_road, startDownload) => {
      let finish!: (path: string) => void;
      fake.on("download_presentation", () => new Promise<string>((resolve) => (finish = resolve)));
      fake.on("load_sample_presentation", "/opt/samples/intro.html");
      fake.on("get_recent_files", [deck(address)]);
      const { router, user } = await renderShell();
      await startDownload(user);

      await user.click(screen.getByRole("button", { name: "Try a Sample" }));
      await expectPresenter(router, "/opt/samples/intro.html");

      await act(async () => finish(LOCAL_DOWNLOAD));
      await act(() => fake.settle());
      expect(fake.callsOf("download_presentation")).toEqual([{ url: address }]);
      expect(fake.callsOf("start_presentation")).toEqual([{ filePath: "/opt/samples/intro.html" }]);
      expect(router.state.location.search).toEqual({ file: "/opt/samples/intro.html" });
    },
  );
});

describe("opening from the library", () => {
  it("Try a Sample presents the sample deck and records it", async () => {
    fake.on("load_sample_presentation", "/opt/tessavaron/samples/introducing-tessavaron.html");
    const { router, user } = await renderShell();
    await user.click(screen.getByRole("button", { name: "Try a Sample" }));
    await expectPresenter(router, "/opt/tessavaron/samples/introducing-tessavaron.html");
    expect(fake.callsOf("add_recent_file")).toEqual([
      { path: "/opt/tessavaron/samples/introducing-tessavaron.html", slideCount: 7 },
    ]);
    expect(useAppStore.getState().presentation).toMatchObject({
      isActive: true,
      port: 9531,
      fileName: "introducing-tessavaron.html",
    });
    expect(await screen.findByText("introducing-tessavaron.html")).toBeInTheDocument();
  });

  it("keeps going when the library entry cannot be written", async () => {
    fake.on("load_sample_presentation", "/s/sample.html");
    fake.fail("add_recent_file", "Failed to write recent files: full");
    const { router, user } = await renderShell();
    await user.click(screen.getByRole("button", { name: "Try a Sample" }));
    await expectPresenter(router, "/s/sample.html");
  });

  it.each([
    ["This HTML file is not a supported slide format.", true],
    ["No slides found in presentation.", true],
    ["Failed to read file: permission denied", false],
  ])("a row whose start fails with %j goes to Help: %s", async (message, toHelp) => {
    fake.on("get_recent_files", [deck("/home/ana/decks/a.html")]);
    fake.fail("start_presentation", message);
    const { user, router } = await renderShell();
    await user.click(await screen.findByText("a.html"));
    if (toHelp) {
      await expectUnsupported(message);
    } else {
      await waitFor(() =>
        expect(console.error).toHaveBeenLastCalledWith("Failed to start presentation:", message),
      );
      expect(screen.getByText("Welcome to Tessavaron")).toBeInTheDocument();
    }
    expect(router.state.location.pathname).toBe("/");
  });

  it("a row holding a web address downloads it again; its refusal is only logged", async () => {
    const address = "https://example.org/k.html";
    fake.on("get_recent_files", [deck(address)]);
    const { user, router } = await renderShell();
    fake.fail("download_presentation", "This file is not a supported tessavaron presentation.");
    await user.click(await screen.findByText("k.html"));
    await waitFor(() =>
      expect(console.error).toHaveBeenLastCalledWith(
        "Failed to start presentation:",
        "This file is not a supported tessavaron presentation.",
      ),
    );
    expect(screen.queryByRole("heading", { name: "Unsupported HTML" })).toBeNull();

    fake.on("download_presentation", LOCAL_DOWNLOAD);
    await user.click(screen.getByText("k.html"));
    await expectPresenter(router, LOCAL_DOWNLOAD);
    expect(fake.callsOf("add_recent_file")).toEqual([{ path: address, slideCount: 7 }]);
  });

  it.each([
    ["a cancelled dialog does nothing", () => fake.on("open_file", null), null],
    ["a failed dialog is logged", () => fake.fail("open_file", "no display"), "no display"],
  ])("Open File: %s", async (_name, arrange, logged) => {
    arrange();
    const { user } = await renderShell();
    await user.click(screen.getByRole("button", { name: /Open File/ }));
    await act(() => fake.settle());
    expect(fake.callsOf("start_presentation")).toEqual([]);
    if (logged) expect(console.error).toHaveBeenCalledWith("Failed to open file:", logged);
    else expect(console.error).not.toHaveBeenCalled();
  });

  it("Open File presents the chosen deck; the drop zone opens the dialog too", async () => {
    fake.on("open_file", "/home/ana/chosen.html");
    const { user, router } = await renderShell();
    await user.click(sidebarTab("Slides"));
    await user.click(document.querySelector<HTMLElement>("[data-slot=drop-zone]")!);
    await expectPresenter(router, "/home/ana/chosen.html");
  });

  it("logs a failed sample", async () => {
    fake.fail("load_sample_presentation", "Failed to find sample: none");
    const { user } = await renderShell();
    await user.click(screen.getByRole("button", { name: "Try a Sample" }));
    await waitFor(() =>
      expect(console.error).toHaveBeenCalledWith(
        "Failed to load sample:",
        "Failed to find sample: none",
      ),
    );
  });
});

describe("the shell", () => {
  it("Home's cards say what they do and lead to their tabs", async () => {
    const { user } = await renderShell();
    const card = (title: string) =>
      screen.getByText(title, { selector: "span" }).closest("button")!;
    expect(card("Open Slides")).toHaveTextContent(
      "Browse, open, and present your HTML slide decks",
    );
    expect(card("Install Skill")).toHaveTextContent(
      "Set up the tessavaron skill for your AI agent",
    );
    expect(card("Open File")).toHaveTextContent("Open an HTML presentation from your filesystem");
    expect(
      screen.getByRole("heading", { name: "Get started with Tessavaron" }).nextElementSibling,
    ).toHaveTextContent(
      "Generate stunning presentations with your AI agent, then present them with dual-display sync — presenter view on your screen, clean slides in the browser for screen sharing.",
    );
    await user.click(card("Open Slides"));
    expect(screen.getByRole("heading", { name: "Slides" })).toBeInTheDocument();
    await user.click(sidebarTab("Home"));
    await user.click(card("Install Skill"));
    expect(screen.getByRole("heading", { name: "Skill Installer" })).toBeVisible();
  });

  it("the update banner heads the Home tab, Update Now opens Settings idle, and a folder added there reaches Home", async () => {
    fake.on("plugin:updater|check", { rid: 1, version: "0.10.0" });
    let folders: string[] = [];
    fake.on("get_watched_folders", () => folders);
    fake.on("add_watched_folder", ({ folder }: { folder: string }) => ((folders = [folder]), null));
    fake.on("scan_watched_folders", () =>
      folders.length ? [deck("/srv/talks/keynote.html")] : [],
    );
    const { user } = await renderShell();
    const banner = await screen.findByRole("status");
    expect(banner).toHaveTextContent("Version 0.10.0 is available");
    expect(banner.compareDocumentPosition(screen.getByText("Welcome to Tessavaron"))).toBe(
      Node.DOCUMENT_POSITION_FOLLOWING,
    );
    await user.click(within(banner).getByRole("button", { name: "Update Now" }));
    expect(screen.getByRole("heading", { name: "Settings" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Check for Updates" })).toBeInTheDocument();
    expect(fake.callsOf("plugin:updater|download_and_install")).toHaveLength(0);

    await user.type(
      screen.getByPlaceholderText("Enter folder path, e.g. ~/presentations"),
      "/srv/talks{Enter}",
    );
    await screen.findByText("/srv/talks");
    await user.click(sidebarTab("Home"));
    expect(await screen.findByText("keynote.html")).toBeInTheDocument();
  });

  it("Control+F switches to Slides and focuses the search; with Shift it does nothing", async () => {
    const { user } = await renderShell();
    await user.click(sidebarTab("Settings"));
    await user.keyboard("{Control>}{Shift>}F{/Shift}{/Control}");
    expect(screen.getByRole("heading", { name: "Settings" })).toBeInTheDocument();
    await user.keyboard("{Control>}f{/Control}");
    const search = await screen.findByPlaceholderText("Search slides...");
    await waitFor(() => expect(search).toHaveFocus());
  });

  it("searches the Slides list and clears the search", async () => {
    fake.on("get_recent_files", [deck("/d/demo-talk.html"), deck("/d/other.html")]);
    const { user } = await renderShell();
    await user.click(sidebarTab("Slides"));
    await user.type(screen.getByPlaceholderText("Search slides..."), "DEMO");
    await waitFor(() => expect(screen.queryByText("other.html")).toBeNull());
    expect(screen.getByText("demo-talk.html")).toBeInTheDocument();
    await user.click(screen.getByTitle("Clear search"));
    expect(await screen.findByText("other.html")).toBeInTheDocument();
    expect(screen.queryByTitle("Clear search")).toBeNull();
  });

  it("collapses the sidebar to icons and back", async () => {
    const { user } = await renderShell();
    await user.click(screen.getByTitle("Collapse sidebar"));
    expect(screen.getByTitle("Expand sidebar")).toBeInTheDocument();
    expect(sidebarTab("Slides")).not.toHaveTextContent("Slides");
    await user.click(screen.getByTitle("Expand sidebar"));
    expect(sidebarTab("Slides")).toHaveTextContent("Slides");
  });

  it("keeps the Skill Installer panel when another tab is shown", async () => {
    const { user } = await renderShell();
    const panel = document.querySelector("[data-tab-panel=installer]")!;
    expect(panel).not.toBeVisible();
    await user.click(sidebarTab("Skill Installer"));
    expect(panel).toBeVisible();
    await user.click(sidebarTab("Home"));
    expect(document.querySelector("[data-tab-panel=installer]")).toBe(panel);
  });

  it("the tips popover lists the tips and closes on Escape or a click outside", async () => {
    const { user } = await renderShell();
    await user.click(screen.getByTitle("Tips & Shortcuts"));
    const popover = screen.getByRole("dialog", { name: "Tips & Shortcuts" });
    expect([...popover.querySelectorAll("li")].map((row) => row.textContent)).toEqual([
      "Search slidesCtrl+F",
      "Open selected slideEnter",
      "Drag HTML files to importDrop",
    ]);
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog", { name: "Tips & Shortcuts" })).toBeNull();

    await user.click(screen.getByTitle("Tips & Shortcuts"));
    await act(() => new Promise((resolve) => setTimeout(resolve, 5)));
    await user.click(screen.getByText("Welcome to Tessavaron"));
    expect(screen.queryByRole("dialog", { name: "Tips & Shortcuts" })).toBeNull();
  });

  it("Help pages carry their texts and links", async () => {
    const { user } = await renderShell();
    await user.click(sidebarTab("Help"));
    expect(screen.getByText(/Go to/).closest("li")).toHaveTextContent(
      "Go to Skill Installer and install the tessavaron skill for your AI agent.",
    );
    expect(screen.getByText(/Use your agent/).closest("li")).toHaveTextContent(
      "Use your agent to generate an HTML presentation (e.g. /tessavaron in Claude Code).",
    );

    await user.click(tab("Unsupported HTML"));
    expect(
      screen.getByText("Tessavaron only supports presentations generated by compatible AI skills."),
    ).toBeInTheDocument();
    expect(screen.getByText(/Convert with AI/).closest("p")).toHaveTextContent(
      "Convert with AI: Use /tessavaron to convert this file into a presentation with full feature support — speaker notes, drawing tools, audience sync, and more.",
    );

    await user.click(tab("Links"));
    const links = screen.getAllByRole("link");
    expect(links.map((link) => [link.textContent, link.getAttribute("href")])).toEqual([
      ["menu_bookGuide", "https://tessavaron.example/docs"],
      ["languagetessavaron.example", "https://tessavaron.example"],
      ["codetessavaron Skill Repo", "https://code.tessavaron.example/tessavaron/tessavaron"],
    ]);
    for (const link of links) {
      expect(link).toHaveAttribute("target", "_blank");
      expect(link.getAttribute("rel")).toContain("noreferrer");
    }
  });
});

describe("the presenter route", () => {
  it("goes straight back without a file", async () => {
    const { router } = await renderShell(["/", "/present"]);
    await waitFor(() => expect(router.state.location.pathname).toBe("/"));
  });

  it("Back stops the presentation and returns to the library", async () => {
    fake.on("stop_presentation", null);
    useAppStore.setState({
      presentation: { ...initialPresentation, isActive: true, fileName: "a.html", slideCount: 3 },
    });
    const { router, user } = await renderShell(["/", "/present?file=%2Fd%2Fa.html"]);
    expect(router.state.location.search).toEqual({ file: "/d/a.html" });
    await user.click(await screen.findByRole("button", { name: "Back" }));
    await waitFor(() => expect(router.state.location.pathname).toBe("/"));
    expect(fake.callsOf("stop_presentation")).toHaveLength(1);
    expect(useAppStore.getState().presentation.isActive).toBe(false);
  });
});
