// A fake of the Web Audio capture path for component tests: an audio context whose worklet node
// "hears" a steady tone, one block of samples every 100 ms of (fake) time while its context
// runs, and answers a flush with its last block as the real processor does. As in an engine,
// the context's state changes only when its `resume()` or `suspend()` promise settles, each
// after its own delay (`stateChangeMs`), so code that acts on a state it has just read can be
// caught. `install` puts it on the global object.
import { vi } from "vitest";

export const FAKE_RATE = 8000;
const BLOCK_MS = 100;

type PortMessage = { data: { samples: Int16Array; last: boolean } };

class FakePort {
  onmessage: ((event: PortMessage) => void) | null = null;
  constructor(private readonly node: FakeWorkletNode) {}
  postMessage(message: unknown) {
    if (message !== "flush") return;
    this.node.flushed = true;
    const order = fakeWebAudio.order;
    order.push("flush");
    setTimeout(() => {
      this.node.stopFeeding();
      this.onmessage?.({ data: { samples: new Int16Array(0), last: true } });
    }, 0);
  }
}

class FakeWorkletNode {
  port = new FakePort(this);
  onprocessorerror: ((event: unknown) => void) | null = null;
  flushed = false;
  private timer: ReturnType<typeof setInterval> | null = null;
  constructor(private readonly context: FakeAudioContext) {
    fakeWebAudio.nodes.push(this);
  }
  connect() {
    this.timer ??= setInterval(() => {
      if (this.flushed || this.context.state !== "running") return;
      this.port.onmessage?.({
        data: {
          samples: new Int16Array((fakeWebAudio.sampleRate * BLOCK_MS) / 1000).fill(1000),
          last: false,
        },
      });
    }, BLOCK_MS);
  }
  disconnect() {
    this.stopFeeding();
  }
  stopFeeding() {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }
  /** The engine ends the processor by itself. */
  fail() {
    this.onprocessorerror?.(new Error("processor crashed"));
  }
}

class FakeAudioContext {
  sampleRate = fakeWebAudio.sampleRate;
  state = "running";
  destination = {};
  audioWorklet = {
    addModule: async () => {
      fakeWebAudio.setup.push("add-module");
    },
  };
  constructor() {
    fakeWebAudio.contexts.push(this);
    fakeWebAudio.setup.push("context");
  }
  createMediaStreamSource() {
    fakeWebAudio.setup.push("source");
    return { connect: () => {}, disconnect: () => {} };
  }
  createScriptProcessor() {
    throw new Error("not in this fake");
  }
  resume() {
    return this.changeState("running", fakeWebAudio.stateChangeMs.resume);
  }
  suspend() {
    return this.changeState("suspended", fakeWebAudio.stateChangeMs.suspend);
  }
  /** A state change that lands when its promise settles: after `ms`, or never for null. */
  private changeState(state: "running" | "suspended", ms: number | null) {
    return new Promise<void>((resolve, reject) => {
      if (ms === null) return;
      setTimeout(() => {
        if (this.state === "closed") {
          reject(new DOMException("The context is closed", "InvalidStateError"));
          return;
        }
        this.state = state;
        resolve();
      }, ms);
    });
  }
  decodeAudioData(): Promise<AudioBuffer> {
    // As the web view's decoder does now and then with bytes it cannot read: no answer at all.
    if (fakeWebAudio.decodeHangs) return new Promise(() => {});
    return Promise.reject(new DOMException("Decoding failed", "EncodingError"));
  }
  async close() {
    fakeWebAudio.order.push("close");
    this.state = "closed";
    fakeWebAudio.closed += 1;
  }
}

export const fakeWebAudio = {
  sampleRate: FAKE_RATE,
  nodes: [] as FakeWorkletNode[],
  contexts: [] as FakeAudioContext[],
  closed: 0,
  /** Whether decoding never answers, instead of failing. */
  decodeHangs: false,
  /** How long each context takes to settle a resume and a suspend (null: it never does). */
  stateChangeMs: { resume: 0, suspend: 0 } as { resume: number | null; suspend: number | null },
  /** Flushes, context closes and track stops in the order they happened. */
  order: [] as string[],
  /** Contexts made, worklet modules loaded and microphone sources made, in order. */
  setup: [] as string[],
  install() {
    this.sampleRate = FAKE_RATE;
    this.nodes = [];
    this.contexts = [];
    this.closed = 0;
    this.decodeHangs = false;
    this.stateChangeMs = { resume: 0, suspend: 0 };
    this.order = [];
    this.setup = [];
    vi.stubGlobal("AudioContext", FakeAudioContext);
    vi.stubGlobal("AudioWorkletNode", FakeWorkletNode);
    let urls = 0;
    URL.createObjectURL = () => `blob:fake/${(urls += 1)}`;
    URL.revokeObjectURL = () => {};
  },
};
