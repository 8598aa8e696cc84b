import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  checkUpdate,
  getVersion,
  homeDir,
  invoke,
  listen,
  onDragDropEvent,
  openUrl,
  relaunch,
  saveDialog,
  updateManifestUrlOverride,
  type DownloadEvent,
} from "./native";
import { relay, type Request } from "@/test/shellRelay";

// The real transport runs under the facade here, so these tests see the envelopes the shell sees.
const { requests, reply, nativeEvent, lastRequest, answerListens } = relay;

beforeEach(relay.install);
afterEach(relay.uninstall);

describe("invoke", () => {
  it("sends an empty arguments object when none are given and resolves null for nothing", async () => {
    const result = invoke("stop_presentation");
    expect(lastRequest().args).toEqual({});
    reply(lastRequest().id, true, null);
    await expect(result).resolves.toBeNull();
  });
});

describe("events", () => {
  let stopAnswering: () => void;
  beforeEach(() => {
    stopAnswering = answerListens();
  });
  afterEach(() => stopAnswering());

  it("delivers payloads of its own listener id and stops after unlisten", async () => {
    const received: unknown[] = [];
    const unlisten = await listen("audience-viewport", (payload) => received.push(payload));
    const listenRequest = requests.find((request) => request.cmd === "plugin:event|listen")!;
    expect(listenRequest.args).toEqual({ event: "audience-viewport" });

    nativeEvent("audience-viewport", 100, { width: 1920, height: 1080 });
    nativeEvent("audience-viewport", 101, { width: 1, height: 1 });
    nativeEvent("other-event", 100, { width: 2, height: 2 });
    expect(received).toEqual([{ width: 1920, height: 1080 }]);

    unlisten();
    expect(lastRequest()).toMatchObject({
      cmd: "plugin:event|unlisten",
      args: { event: "audience-viewport", eventId: 100 },
    });
    nativeEvent("audience-viewport", 100, { width: 3, height: 3 });
    expect(received).toHaveLength(1);

    unlisten();
    expect(requests.filter((request) => request.cmd === "plugin:event|unlisten")).toHaveLength(1);
  });

  it("turns the window's drag-and-drop events into one stream and unsubscribes all four", async () => {
    const seen: unknown[] = [];
    const unlisten = await onDragDropEvent((event) => seen.push(event));
    const listened = requests
      .filter((request) => request.cmd === "plugin:event|listen")
      .map((request) => request.args.event);
    expect(listened).toEqual([
      "drag-drop://enter",
      "drag-drop://over",
      "drag-drop://drop",
      "drag-drop://leave",
    ]);

    const position = { x: 10, y: 20 };
    nativeEvent("drag-drop://enter", 100, { paths: ["/a.html"], position });
    nativeEvent("drag-drop://over", 101, { position });
    nativeEvent("drag-drop://drop", 102, { paths: ["/a.html", 7, "/b.htm"], position });
    nativeEvent("drag-drop://leave", 103, {});
    expect(seen).toEqual([
      { type: "enter", paths: ["/a.html"], position },
      { type: "over", position },
      { type: "drop", paths: ["/a.html", "/b.htm"], position },
      { type: "leave" },
    ]);

    unlisten();
    const unlistened = requests.filter((request) => request.cmd === "plugin:event|unlisten");
    expect(unlistened.map((request) => request.args.eventId)).toEqual([100, 101, 102, 103]);
  });
});

describe("a drag-and-drop subscription that fails part of the way", () => {
  it("removes the listeners that did register and passes the failure on", async () => {
    // The shell refuses the third subscription and answers the others.
    let nextId = 200;
    const answer = (event: Event) => {
      const request = JSON.parse((event as CustomEvent<string>).detail) as Request;
      if (request.cmd !== "plugin:event|listen") return;
      const refused = request.args.event === "drag-drop://drop";
      const id = nextId++;
      queueMicrotask(() => reply(request.id, !refused, refused ? "no more listeners" : id));
    };
    document.addEventListener("tessavaron:invoke", answer);
    try {
      const seen: unknown[] = [];
      await expect(onDragDropEvent((event) => seen.push(event))).rejects.toBe("no more listeners");
      const unlistened = requests.filter((request) => request.cmd === "plugin:event|unlisten");
      expect(unlistened.map((request) => request.args)).toEqual([
        { event: "drag-drop://enter", eventId: 200 },
        { event: "drag-drop://over", eventId: 201 },
        { event: "drag-drop://leave", eventId: 203 },
      ]);
      nativeEvent("drag-drop://enter", 200, { paths: ["/a.html"] });
      nativeEvent("drag-drop://leave", 203, {});
      expect(seen).toEqual([]);
    } finally {
      document.removeEventListener("tessavaron:invoke", answer);
    }
  });
});

describe("framework components", () => {
  it.each([
    ["the version", () => getVersion(), "plugin:app|version", {}],
    [
      "the save dialog",
      () => saveDialog({ defaultPath: "slide-1.webm" }),
      "plugin:dialog|save",
      { options: { defaultPath: "slide-1.webm" } },
    ],
    [
      "the opener",
      () => openUrl("http://localhost:9527/audience"),
      "plugin:opener|open_url",
      { url: "http://localhost:9527/audience" },
    ],
    ["restart", () => relaunch(), "plugin:process|restart", {}],
    ["the home folder", () => homeDir(), "plugin:path|resolve_directory", { directory: 21 }],
  ])("calls %s by its component command", async (_name, call, cmd, args) => {
    const pending = call();
    expect(lastRequest()).toMatchObject({ cmd, args });
    reply(lastRequest().id, true, cmd === "plugin:app|version" ? "0.9.1" : null);
    await pending;
  });

  it("passes a refusal of the opener on to the caller", async () => {
    const pending = openUrl("file:///etc/passwd");
    reply(lastRequest().id, false, "Not allowed to open url file:///etc/passwd");
    await expect(pending).rejects.toBe("Not allowed to open url file:///etc/passwd");
  });
});

describe("the update component", () => {
  const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

  it("answers null when the check finds nothing", async () => {
    const pending = checkUpdate();
    expect(lastRequest().cmd).toBe("plugin:updater|check");
    reply(lastRequest().id, true, null);
    await expect(pending).resolves.toBeNull();
  });

  it("listens for progress before the download starts, relays it, and stops listening after", async () => {
    const stop = answerListens(300);
    try {
      const pending = checkUpdate();
      reply(lastRequest().id, true, {
        rid: 9,
        version: "0.10.0",
        currentVersion: "0.9.1",
        date: null,
        body: "notes",
      });
      const update = await pending;
      expect(update).toMatchObject({ version: "0.10.0", currentVersion: "0.9.1", body: "notes" });

      const events: DownloadEvent[] = [];
      const installed = update!.downloadAndInstall((event) => events.push(event));
      await flush();
      expect(requests.map((request) => request.cmd).slice(-2)).toEqual([
        "plugin:event|listen",
        "plugin:updater|download_and_install",
      ]);
      expect(requests.at(-2)?.args).toEqual({ event: "updater://progress" });
      expect(lastRequest().args).toEqual({ rid: 9 });
      nativeEvent("updater://progress", 300, { event: "Started", data: { contentLength: 10 } });
      nativeEvent("updater://progress", 300, { event: "Progress", data: { chunkLength: 4 } });
      reply(lastRequest().id, false, "Failed to verify the update: bad signature");
      await expect(installed).rejects.toBe("Failed to verify the update: bad signature");
      expect(events).toEqual([
        { event: "Started", data: { contentLength: 10 } },
        { event: "Progress", data: { chunkLength: 4 } },
      ]);
      expect(lastRequest()).toMatchObject({
        cmd: "plugin:event|unlisten",
        args: { event: "updater://progress", eventId: 300 },
      });
    } finally {
      stop();
    }
  });

  it("takes a stand-in manifest address only from the shell's automation settings", () => {
    expect(updateManifestUrlOverride()).toBeUndefined();
    Object.defineProperty(window, "__tessavaronAutomation", {
      value: { updateManifestUrl: "http://127.0.0.1:4711/latest.json" },
      configurable: true,
    });
    try {
      expect(updateManifestUrlOverride()).toBe("http://127.0.0.1:4711/latest.json");
    } finally {
      delete (window as { __tessavaronAutomation?: unknown }).__tessavaronAutomation;
    }
  });
});
