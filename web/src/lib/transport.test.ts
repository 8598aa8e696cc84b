import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { relay } from "@/test/shellRelay";
import { addEventHandler, sendCommand } from "./transport";

const { requests, reply, nativeEvent, lastRequest } = relay;

beforeEach(relay.install);
afterEach(relay.uninstall);

describe("sendCommand", () => {
  it("sends the command with its camelCase arguments as JSON text and resolves with the result", async () => {
    const result = sendCommand("add_recent_file", { path: "/d/a.html", slideCount: 3 });
    const request = lastRequest();
    expect(request.cmd).toBe("add_recent_file");
    expect(request.args).toEqual({ path: "/d/a.html", slideCount: 3 });
    expect(typeof request.id).toBe("number");
    reply(request.id, true, { port: 9527, slide_count: 3 });
    await expect(result).resolves.toEqual({ port: 9527, slide_count: 3 });
  });

  it.each([
    ["the native error text", false, "Failed to read file: No such file or directory"],
    ["null for a refusal without a value", false, undefined],
  ])("rejects with %s", async (_name, ok, value) => {
    const result = sendCommand("start_presentation", { filePath: "/x.html" });
    reply(lastRequest().id, ok, value);
    await expect(result).rejects.toBe(value ?? null);
  });

  it("resolves null for a result without a value", async () => {
    const result = sendCommand("stop_presentation", {});
    reply(lastRequest().id, true, undefined);
    await expect(result).resolves.toBeNull();
  });

  it("matches replies to calls by id, in whatever order they come, and ignores strangers", async () => {
    const first = sendCommand("get_recent_files", {});
    const second = sendCommand("scan_watched_folders", {});
    const [a, b] = requests;
    expect(a!.id).not.toBe(b!.id);
    document.dispatchEvent(new CustomEvent("tessavaron:reply", { detail: "not json" }));
    document.dispatchEvent(new CustomEvent("tessavaron:reply", { detail: { id: a!.id } }));
    reply(987654, true, "nobody's");
    reply(b!.id, true, ["watched"]);
    reply(a!.id, true, ["recent"]);
    reply(a!.id, true, ["a second answer is dropped"]);
    await expect(first).resolves.toEqual(["recent"]);
    await expect(second).resolves.toEqual(["watched"]);
  });

  it("rejects arguments that are no JSON without sending anything", async () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    await expect(sendCommand("save_note", cyclic)).rejects.toBeInstanceOf(TypeError);
    expect(requests).toEqual([]);
  });
});

describe("addEventHandler", () => {
  it("delivers only its listener id's payloads of its event, until stopped", () => {
    const received: unknown[] = [];
    const stop = addEventHandler(7, "audience-viewport", (payload) => received.push(payload));
    nativeEvent("audience-viewport", 7, [1920, 1080]);
    nativeEvent("audience-viewport", 8, [1, 1]);
    nativeEvent("other-event", 7, [2, 2]);
    nativeEvent("audience-viewport", 7, undefined);
    expect(received).toEqual([[1920, 1080], null]);

    stop();
    nativeEvent("audience-viewport", 7, [3, 3]);
    expect(received).toHaveLength(2);
  });

  it("leaves a later handler of the same id in place when an old one is stopped", () => {
    const received: string[] = [];
    const stopOld = addEventHandler(9, "drag-drop://drop", () => received.push("old"));
    addEventHandler(9, "drag-drop://drop", () => received.push("new"));
    stopOld();
    nativeEvent("drag-drop://drop", 9, {});
    expect(received).toEqual(["new"]);
  });
});
