import { act, cleanup, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { UPDATE_MANIFEST_URL } from "@/lib/settings";
import { MANIFEST_FETCH_TIMEOUT_MS } from "@/lib/updateCheck";
import { startUpdateInstall, useUpdateDownload } from "@/lib/updateDownload";
import { fake } from "@/test/fakeTransport";
import { SettingsPanel } from "./SettingsPanel";
import { UpdateBanner } from "./UpdateBanner";

vi.mock("@/lib/transport", () => import("@/test/fakeTransport"));

const fetchMock = vi.fn<(url: string, init?: RequestInit) => Promise<Response>>();
let errors: unknown[][];
let warnings: unknown[][];

beforeEach(() => {
  fake.reset();
  useUpdateDownload.setState({ downloading: false, percent: 0 });
  fake.on("plugin:app|version", "0.9.1");
  fake.on("get_watched_folders", []);
  fake.on("plugin:process|restart", null);
  fetchMock.mockReset();
  vi.stubGlobal("fetch", fetchMock);
  errors = [];
  warnings = [];
  vi.spyOn(console, "error").mockImplementation((...args) => void errors.push(args));
  vi.spyOn(console, "warn").mockImplementation((...args) => void warnings.push(args));
});

function manifest(body: unknown) {
  fetchMock.mockResolvedValue(
    new Response(typeof body === "string" ? body : JSON.stringify(body), { status: 200 }),
  );
}

function renderPanel(onFoldersChanged = vi.fn()) {
  const user = userEvent.setup();
  render(<SettingsPanel onFoldersChanged={onFoldersChanged} />);
  return { user, onFoldersChanged };
}

const about = () => within(screen.getByRole("region", { name: "About" }));
const folders = () => within(screen.getByRole("region", { name: "Monitor Folders" }));
const loggedWith = (list: unknown[][], text: string) => list.some((args) => args[0] === text);

type Scenario = {
  name: string;
  arrange: () => void;
  panel: string;
  banner: string | null;
  fallbackFailed?: boolean;
};

const COMPONENT_THROWS = () =>
  fake.fail("plugin:updater|check", "Could not reach the update endpoint");

describe("the update check", () => {
  const scenarios: Scenario[] = [
    {
      name: "the component answers an update",
      arrange: () => fake.on("plugin:updater|check", { rid: 1, version: "0.10.0" }),
      panel: "Update to 0.10.0",
      banner: "0.10.0",
    },
    {
      name: "the component answers nothing",
      arrange: () => fake.on("plugin:updater|check", null),
      panel: "Up to date",
      banner: null,
    },
    {
      name: "the component throws; the manifest is newer",
      arrange: () => (COMPONENT_THROWS(), manifest({ version: "0.10.0" })),
      panel: "Update to 0.10.0",
      banner: "0.10.0",
    },
    {
      name: "the component throws; the manifest is older (any difference counts)",
      arrange: () => (COMPONENT_THROWS(), manifest({ version: "0.8.0" })),
      panel: "Update to 0.8.0",
      banner: "0.8.0",
    },
    {
      name: "the component throws; the manifest names the running version",
      arrange: () => (COMPONENT_THROWS(), manifest({ version: "0.9.1" })),
      panel: "Up to date",
      banner: null,
    },
    {
      name: "the component throws; the manifest has no version",
      arrange: () => (COMPONENT_THROWS(), manifest({ notes: "x" })),
      panel: "Up to date",
      banner: null,
    },
    {
      name: "the component throws; the manifest is not JSON",
      arrange: () => (COMPONENT_THROWS(), manifest("<html>not found</html>")),
      panel: "Check for Updates",
      banner: null,
      fallbackFailed: true,
    },
    {
      name: "the component throws; the fetch fails",
      arrange: () => (
        COMPONENT_THROWS(),
        fetchMock.mockRejectedValue(new TypeError("Load failed"))
      ),
      panel: "Check for Updates",
      banner: null,
      fallbackFailed: true,
    },
  ];

  it.each(scenarios)("$name: the panel shows $panel", async (scenario) => {
    scenario.arrange();
    const { user } = renderPanel();
    await user.click(about().getByRole("button", { name: "Check for Updates" }));
    expect(await about().findByText(scenario.panel)).toBeInTheDocument();
    expect(about().queryByText("Checking...")).toBeNull();
    expect(loggedWith(errors, "Browser update check also failed:")).toBe(!!scenario.fallbackFailed);
  });

  it.each(scenarios)("$name: the banner shows $banner", async (scenario) => {
    scenario.arrange();
    render(<UpdateBanner onGoToSettings={() => {}} />);
    await waitFor(() => expect(fake.callsOf("plugin:updater|check")).toHaveLength(1));
    if (scenario.banner) {
      const banner = await screen.findByRole("status");
      expect(banner).toHaveTextContent(`Version ${scenario.banner} is available`);
      expect(within(banner).getByText(scenario.banner).tagName).toBe("STRONG");
    } else {
      // Let a fallback settle before judging that nothing is shown.
      await act(async () => new Promise((resolve) => setTimeout(resolve, 20)));
      expect(screen.queryByRole("status")).toBeNull();
    }
    expect(fake.callsOf("plugin:updater|download_and_install")).toHaveLength(0);
  });

  it("the fallback reads the configured manifest address, or the automation stand-in", async () => {
    COMPONENT_THROWS();
    manifest({ version: "0.9.1" });
    const { user } = renderPanel();
    await user.click(about().getByRole("button", { name: "Check for Updates" }));
    await about().findByText("Up to date");
    expect(fetchMock).toHaveBeenCalledWith(UPDATE_MANIFEST_URL, expect.anything());
    expect(warnings.length).toBe(1);

    // What the shell puts into the page when the WebDriver started the program.
    vi.stubGlobal("__tessavaronAutomation", {
      updateManifestUrl: "http://127.0.0.1:4711/latest.json",
    });
    try {
      render(<UpdateBanner onGoToSettings={() => {}} />);
      await waitFor(() =>
        expect(fetchMock).toHaveBeenCalledWith(
          "http://127.0.0.1:4711/latest.json",
          expect.anything(),
        ),
      );
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("gives up a manifest that never answers after 10 s, so Checking... ends", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      COMPONENT_THROWS();
      // Like the real fetch, the stand-in ends only when its request is aborted.
      fetchMock.mockImplementation(
        (_url, init) =>
          new Promise((_resolve, reject) =>
            init?.signal?.addEventListener("abort", () => reject(init.signal?.reason)),
          ),
      );
      const { user } = renderPanel();
      await user.click(about().getByRole("button", { name: "Check for Updates" }));
      expect(about().getByText("Checking...")).toBeInTheDocument();
      await act(async () => vi.advanceTimersByTime(MANIFEST_FETCH_TIMEOUT_MS - 100));
      expect(about().getByText("Checking...")).toBeInTheDocument();
      await act(async () => vi.advanceTimersByTime(200));
      expect(await about().findByRole("button", { name: "Check for Updates" })).toBeInTheDocument();
      expect(loggedWith(errors, "Browser update check also failed:")).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  it("shows Checking... while the component is asked", async () => {
    let answer: (value: unknown) => void = () => {};
    fake.on("plugin:updater|check", () => new Promise((resolve) => (answer = resolve)));
    const { user } = renderPanel();
    await user.click(about().getByRole("button", { name: "Check for Updates" }));
    expect(about().getByText("Checking...")).toBeInTheDocument();
    await act(async () => answer(null));
    expect(about().getByText("Up to date")).toBeInTheDocument();
  });
});

describe("installing", () => {
  function offer(version = "0.10.0") {
    fake.on("plugin:updater|check", { rid: 7, version });
  }

  async function startInstall() {
    const { user } = renderPanel();
    await user.click(about().getByRole("button", { name: "Check for Updates" }));
    await user.click(await about().findByRole("button", { name: /^Update to / }));
    return user;
  }

  it("shows the percentage from the progress events, then restarts", async () => {
    offer();
    let finish: () => void = () => {};
    fake.on("plugin:updater|download_and_install", (args: unknown) => {
      expect(args).toEqual({ rid: 7 });
      return new Promise<null>((resolve) => (finish = () => resolve(null)));
    });
    await startInstall();
    expect(about().getByText("Downloading 0%")).toBeInTheDocument();
    act(() => fake.downloadProgress?.({ event: "Started", data: { contentLength: 3000 } }));
    act(() => fake.downloadProgress?.({ event: "Progress", data: { chunkLength: 1000 } }));
    expect(about().getByText("Downloading 33%")).toBeInTheDocument();
    act(() => fake.downloadProgress?.({ event: "Progress", data: { chunkLength: 2000 } }));
    act(() => fake.downloadProgress?.({ event: "Finished" }));
    expect(about().getByText("Downloading 100%")).toBeInTheDocument();
    expect(fake.callsOf("plugin:process|restart")).toHaveLength(0);
    await act(async () => finish());
    expect(fake.callsOf("plugin:process|restart")).toHaveLength(1);
  });

  it("stays at 0% without a total", async () => {
    offer();
    fake.on("plugin:updater|download_and_install", () => {
      fake.downloadProgress?.({ event: "Started", data: { contentLength: null } });
      fake.downloadProgress?.({ event: "Progress", data: { chunkLength: 5000 } });
      return new Promise(() => {});
    });
    await startInstall();
    expect(await about().findByText("Downloading 0%")).toBeInTheDocument();
  });

  it("goes back to idle on a failure, keeping the last percentage for the next attempt", async () => {
    offer();
    fake.on("plugin:updater|download_and_install", () => {
      fake.downloadProgress?.({ event: "Started", data: { contentLength: 100 } });
      fake.downloadProgress?.({ event: "Progress", data: { chunkLength: 40 } });
      throw "Failed to verify the update: the signature does not verify";
    });
    const user = await startInstall();
    expect(await about().findByRole("button", { name: "Check for Updates" })).toBeInTheDocument();
    expect(loggedWith(errors, "Update failed:")).toBe(true);
    expect(fake.callsOf("plugin:process|restart")).toHaveLength(0);

    fake.on("plugin:updater|download_and_install", () => new Promise(() => {}));
    await user.click(about().getByRole("button", { name: "Check for Updates" }));
    await user.click(await about().findByRole("button", { name: /^Update to / }));
    expect(about().getByText("Downloading 40%")).toBeInTheDocument();
  });

  it.each([
    ["answers an update", () => fake.on("plugin:updater|check", { rid: 3, version: "0.10.0" }), 1],
    ["answers nothing", () => fake.on("plugin:updater|check", null), 0],
    ["throws", () => COMPONENT_THROWS(), 0],
  ])(
    "after a fallback that found only a version, asks the component again; when it %s",
    async (_name, second, installs) => {
      COMPONENT_THROWS();
      manifest({ version: "0.10.0" });
      fake.on("plugin:updater|download_and_install", null);
      const { user } = renderPanel();
      await user.click(about().getByRole("button", { name: "Check for Updates" }));
      const updateButton = await about().findByRole("button", { name: "Update to 0.10.0" });
      second();
      await user.click(updateButton);
      if (installs) {
        await waitFor(() => expect(fake.callsOf("plugin:process|restart")).toHaveLength(1));
        expect(fake.callsOf("plugin:updater|download_and_install")).toEqual([{ rid: 3 }]);
      } else {
        expect(
          await about().findByRole("button", { name: "Check for Updates" }),
        ).toBeInTheDocument();
        expect(loggedWith(errors, "Update failed:")).toBe(true);
        expect(fake.callsOf("plugin:updater|download_and_install")).toHaveLength(0);
      }
    },
  );
});

describe("a download that outlives the panel", () => {
  it("a new showing shows the running download instead of offering it again, and it restarts once done", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      fake.on("plugin:updater|check", { rid: 7, version: "0.10.0" });
      let finish: () => void = () => {};
      fake.on(
        "plugin:updater|download_and_install",
        () => new Promise<null>((resolve) => (finish = () => resolve(null))),
      );
      const first = renderPanel();
      await first.user.click(about().getByRole("button", { name: "Check for Updates" }));
      await first.user.click(await about().findByRole("button", { name: "Update to 0.10.0" }));
      act(() => fake.downloadProgress?.({ event: "Started", data: { contentLength: 1000 } }));
      act(() => fake.downloadProgress?.({ event: "Progress", data: { chunkLength: 250 } }));
      expect(about().getByText("Downloading 25%")).toBeInTheDocument();

      // Leaving Settings and coming back: the download is still the one shown.
      cleanup();
      renderPanel();
      expect(about().getByText("Downloading 25%")).toBeInTheDocument();
      expect(about().queryByRole("button", { name: "Check for Updates" })).toBeNull();
      act(() => fake.downloadProgress?.({ event: "Progress", data: { chunkLength: 750 } }));
      expect(about().getByText("Downloading 100%")).toBeInTheDocument();

      // Leaving again before it ends: the restart still follows, once.
      cleanup();
      await act(async () => finish());
      await vi.waitFor(() => expect(fake.callsOf("plugin:process|restart")).toHaveLength(1));
      expect(fake.callsOf("plugin:updater|download_and_install")).toEqual([{ rid: 7 }]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("a second start while one runs starts nothing", async () => {
    fake.on("plugin:updater|check", { rid: 7, version: "0.10.0" });
    fake.on("plugin:updater|download_and_install", () => new Promise(() => {}));
    const { user } = renderPanel();
    await user.click(about().getByRole("button", { name: "Check for Updates" }));
    await user.click(await about().findByRole("button", { name: "Update to 0.10.0" }));
    const update = { kind: "version", version: "0.10.0" } as const;
    expect(await startUpdateInstall(update)).toBe(false);
    expect(fake.callsOf("plugin:updater|download_and_install")).toHaveLength(1);
    expect(fake.callsOf("plugin:updater|check")).toHaveLength(1);
  });
});

describe("the update banner", () => {
  it("Later hides it; a new mount checks and shows it again; Update Now leads to the settings", async () => {
    fake.on("plugin:updater|check", { rid: 1, version: "0.10.0" });
    const user = userEvent.setup();
    const onGoToSettings = vi.fn();
    const first = render(<UpdateBanner onGoToSettings={onGoToSettings} />);
    await screen.findByRole("status");
    await user.click(screen.getByRole("button", { name: "Later" }));
    expect(screen.queryByRole("status")).toBeNull();
    first.unmount();

    render(<UpdateBanner onGoToSettings={onGoToSettings} />);
    await screen.findByRole("status");
    expect(fake.callsOf("plugin:updater|check")).toHaveLength(2);
    await user.click(screen.getByRole("button", { name: "Update Now" }));
    expect(onGoToSettings).toHaveBeenCalledTimes(1);
    expect(fake.callsOf("plugin:updater|download_and_install")).toHaveLength(0);
  });
});

describe("the panel's other cards", () => {
  it("shows the version as answered, the fixed port and the repository without its scheme", async () => {
    renderPanel();
    expect(await about().findByText("0.9.1")).toBeInTheDocument();
    expect(screen.getByText("9527 (default)")).toBeInTheDocument();
    expect(about().getByText("code.tessavaron.example/tessavaron/tessavaron")).toBeInTheDocument();
  });
});

describe("watched folders", () => {
  it("lists the folders in the native order with their display form", async () => {
    fake.on("get_watched_folders", ["/Users/ana/decks", "C:\\Users\\bob\\talks", "/srv/talks"]);
    renderPanel();
    const list = await folders().findByRole("list");
    expect(
      within(list)
        .getAllByRole("listitem")
        .map((row) => row.textContent),
    ).toEqual(["folder~/decksclose", "folderC:/Users/bob/talksclose", "folder/srv/talksclose"]);
  });

  it("says so when there are none, and logs a failed load", async () => {
    fake.fail("get_watched_folders", "Failed to read folders: denied");
    renderPanel();
    expect(folders().getByText("No folders added yet.")).toBeInTheDocument();
    await waitFor(() => expect(loggedWith(errors, "Failed to load folders:")).toBe(true));
  });

  it("adds a typed folder trimmed, clears the input and reports the change", async () => {
    const stored: string[] = [];
    fake.on("add_watched_folder", ({ folder }: { folder: string }) => (stored.push(folder), null));
    fake.on("get_watched_folders", () => [...stored]);
    const { user, onFoldersChanged } = renderPanel();
    const input = folders().getByPlaceholderText("Enter folder path, e.g. ~/presentations");
    const add = folders().getByRole("button", { name: "Add" });
    expect(add).toBeDisabled();
    await user.type(input, "   ");
    expect(add).toBeDisabled();
    await user.clear(input);
    await user.type(input, "  /srv/talks  {Enter}");
    await folders().findByText("/srv/talks");
    expect(fake.callsOf("add_watched_folder")).toEqual([{ folder: "/srv/talks" }]);
    expect(input).toHaveValue("");
    expect(onFoldersChanged).toHaveBeenCalledTimes(1);
  });

  it("keeps the list and the input when the folder is refused", async () => {
    fake.on("get_watched_folders", ["/srv/talks"]);
    fake.fail("add_watched_folder", "Failed to add folder: Not a directory");
    const { user, onFoldersChanged } = renderPanel();
    await folders().findByText("/srv/talks");
    const input = folders().getByPlaceholderText("Enter folder path, e.g. ~/presentations");
    await user.type(input, "/srv/talks/a.html");
    await user.click(folders().getByRole("button", { name: "Add" }));
    await waitFor(() => expect(loggedWith(errors, "Failed to add folder:")).toBe(true));
    expect(input).toHaveValue("/srv/talks/a.html");
    expect(folders().getAllByRole("listitem")).toHaveLength(1);
    expect(onFoldersChanged).not.toHaveBeenCalled();
  });

  it("shows the refusal of a typed folder beside the box until a folder is taken", async () => {
    const stored: string[] = [];
    fake.on("add_watched_folder", ({ folder }: { folder: string }) => {
      if (folder !== "/srv/talks") throw `'${folder}' is not a valid directory`;
      stored.push(folder);
      return null;
    });
    fake.on("get_watched_folders", () => [...stored]);
    const { user } = renderPanel();
    const input = folders().getByPlaceholderText("Enter folder path, e.g. ~/presentations");
    await user.type(input, "~/presentatons{Enter}");
    const refusal = await folders().findByRole("alert");
    expect(refusal).toHaveTextContent("'~/presentatons' is not a valid directory");
    expect(input).toHaveValue("~/presentatons");

    await user.clear(input);
    await user.type(input, "/srv/talks{Enter}");
    await folders().findByText("/srv/talks");
    expect(folders().queryByRole("alert")).toBeNull();
  });

  it("adds a picked folder, and does nothing when the picker is cancelled", async () => {
    let picked: string | null = null;
    fake.on("pick_folder", () => picked);
    fake.on("add_watched_folder", null);
    const { user, onFoldersChanged } = renderPanel();
    await user.click(folders().getByRole("button", { name: /Add Folder/ }));
    expect(fake.callsOf("add_watched_folder")).toHaveLength(0);
    picked = "/srv/picked";
    await user.click(folders().getByRole("button", { name: /Add Folder/ }));
    await waitFor(() => expect(onFoldersChanged).toHaveBeenCalledTimes(1));
    expect(fake.callsOf("add_watched_folder")).toEqual([{ folder: "/srv/picked" }]);
  });

  it("removes a folder by its stored text, not its display form", async () => {
    let stored = ["/Users/ana/decks", "/srv/talks"];
    fake.on("get_watched_folders", () => [...stored]);
    fake.on("remove_watched_folder", ({ folder }: { folder: string }) => {
      stored = stored.filter((entry) => entry !== folder);
      return null;
    });
    const { user, onFoldersChanged } = renderPanel();
    const row = (await folders().findByText("~/decks")).closest("li") as HTMLElement;
    await user.click(within(row).getByTitle("Remove folder"));
    await waitFor(() => expect(folders().queryByText("~/decks")).toBeNull());
    expect(fake.callsOf("remove_watched_folder")).toEqual([{ folder: "/Users/ana/decks" }]);
    expect(onFoldersChanged).toHaveBeenCalledTimes(1);
  });

  it("logs a failed removal and keeps the row", async () => {
    fake.on("get_watched_folders", ["/srv/talks"]);
    fake.fail("remove_watched_folder", "Failed to remove folder: denied");
    const { user, onFoldersChanged } = renderPanel();
    await user.click(await folders().findByTitle("Remove folder"));
    await waitFor(() => expect(loggedWith(errors, "Failed to remove folder:")).toBe(true));
    expect(folders().getByText("/srv/talks")).toBeInTheDocument();
    expect(onFoldersChanged).not.toHaveBeenCalled();
  });
});
