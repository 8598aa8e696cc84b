import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { canCapturePcm, prepareCaptureEngine } from "./pcmCapture";

type ProcessEvent = {
  inputBuffer: { getChannelData: () => Float32Array };
  outputBuffer: { getChannelData: () => Float32Array };
};

// An audio context with a script processor only, as on an engine without audio worklets; or,
// with `addModule` failing, one whose worklet cannot load.
function contextClass(options: { worklet: "none" | "fails" }) {
  const made: { processor: { onaudioprocess: ((event: ProcessEvent) => void) | null } }[] = [];
  class Context {
    sampleRate = 16000;
    state = "running";
    destination = {};
    audioWorklet =
      options.worklet === "fails"
        ? { addModule: async () => Promise.reject(new Error("worklets refused")) }
        : undefined;
    createMediaStreamSource() {
      return { connect: () => {}, disconnect: () => {} };
    }
    createScriptProcessor() {
      const processor = {
        onaudioprocess: null,
        connect: () => {},
        disconnect: () => {},
      };
      made.push({ processor });
      return processor;
    }
    async suspend() {}
    async resume() {}
    async close() {}
  }
  return { Context, made };
}

const stream = { getAudioTracks: () => [] } as unknown as MediaStream;

function feed(
  processor: { onaudioprocess: ((event: ProcessEvent) => void) | null },
  samples: number[],
) {
  const output = new Float32Array(samples.length).fill(0.3);
  processor.onaudioprocess?.({
    inputBuffer: { getChannelData: () => Float32Array.from(samples) },
    outputBuffer: { getChannelData: () => output },
  });
  return output;
}

describe("capturing with a script processor", () => {
  beforeEach(() => {
    vi.stubGlobal("AudioWorkletNode", undefined);
    URL.createObjectURL = () => "blob:fake";
    URL.revokeObjectURL = () => {};
  });
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ["no audio worklets", "none" as const],
    ["a worklet that does not load", "fails" as const],
  ])("takes every block as 16-bit samples where the engine has %s", async (_name, worklet) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const { Context, made } = contextClass({ worklet });
    vi.stubGlobal("AudioContext", Context);
    if (worklet === "fails") vi.stubGlobal("AudioWorkletNode", class {});
    expect(canCapturePcm()).toBe(true);
    const capture = await prepareCaptureEngine().start(stream, { onEnded: () => {} });
    expect(capture.path).toBe("script-processor");
    const processor = made[0]?.processor;
    if (!processor) throw new Error("no processor");
    const silent = feed(processor, [0, 1, -1, 0.5]);
    expect(Array.from(silent)).toEqual([0, 0, 0, 0]);
    feed(processor, [2, -0.5]);
    expect(capture.frames()).toBe(6);
    const take = await capture.stop();
    expect(take.sampleRate).toBe(16000);
    expect(take.frames).toBe(6);
    expect(take.blocks.flatMap((block) => Array.from(block))).toEqual([
      0, 32767, -32768, 16383, 32767, -16384,
    ]);
    // Nothing arrives after the stop.
    expect(processor.onaudioprocess).toBeNull();
    expect(await capture.stop()).toBe(take);
  });

  it("reports no Web Audio capture where the engine has no audio context", () => {
    vi.stubGlobal("AudioContext", undefined);
    expect(canCapturePcm()).toBe(false);
  });
});
