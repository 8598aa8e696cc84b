// Capturing a take as PCM in the page: the microphone stream feeds a Web Audio source, and an
// audio worklet (a script processor where worklets are missing) hands every block of samples
// over as signed 16-bit integers. The file is then built from exactly the samples captured, so
// its length is the sample count, never a guess from the wall clock or a container's index.
import { toPcm16, type PcmBlocks } from "./wav";

/** Samples per block handed from the audio thread: about 0.17 s at 48 kHz. */
const BLOCK_FRAMES = 8192;
/** How long a stop waits for the audio thread's last block before taking what has arrived. */
const FLUSH_WAIT_MS = 1000;
/** How long the next take waits for the last one's suspend to settle before resuming. */
const SUSPEND_WAIT_MS = 500;
const PROCESSOR_NAME = "tessavaron-take-capture";

// The worklet runs in its own scope, so its source is text of its own. It mirrors `toPcm16`.
const PROCESSOR_SOURCE = `
class TakeCaptureProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.block = new Int16Array(${BLOCK_FRAMES});
    this.filled = 0;
    this.ended = false;
    this.port.onmessage = (event) => {
      if (event.data !== "flush" || this.ended) return;
      this.ended = true;
      const rest = this.block.slice(0, this.filled);
      this.port.postMessage({ samples: rest, last: true }, [rest.buffer]);
    };
  }
  process(inputs) {
    if (this.ended) return false;
    const channel = inputs[0] && inputs[0][0];
    if (!channel) return true;
    for (let i = 0; i < channel.length; i += 1) {
      const clamped = Math.max(-1, Math.min(1, channel[i] || 0));
      this.block[this.filled] = Math.trunc(clamped < 0 ? clamped * 32768 : clamped * 32767);
      this.filled += 1;
      if (this.filled === this.block.length) {
        const full = this.block;
        this.port.postMessage({ samples: full, last: false }, [full.buffer]);
        this.block = new Int16Array(${BLOCK_FRAMES});
        this.filled = 0;
      }
    }
    return true;
  }
}
registerProcessor("${PROCESSOR_NAME}", TakeCaptureProcessor);
`;

export interface PcmCapture {
  /** Which engine path captures: for the diagnostics of tests and benchmarks. */
  readonly path: "worklet" | "script-processor";
  readonly sampleRate: number;
  /** Frames captured so far. */
  frames: () => number;
  /** Ends the capture and gives every sample captured; a second call gives the same take. */
  stop: () => Promise<PcmBlocks>;
}

export interface PcmCaptureEvents {
  /** The engine ended the capture by itself (a processor error, the device gone). */
  onEnded: (error: unknown) => void;
}

type AudioContextClass = typeof AudioContext;

function audioContextClass(): AudioContextClass | undefined {
  const scope = globalThis as { AudioContext?: AudioContextClass; webkitAudioContext?: unknown };
  return scope.AudioContext ?? (scope.webkitAudioContext as AudioContextClass | undefined);
}

/** Whether this engine can capture a stream through Web Audio. */
export function canCapturePcm(): boolean {
  const Context = audioContextClass();
  return (
    typeof Context === "function" &&
    typeof Context.prototype.createMediaStreamSource === "function" &&
    (typeof AudioWorkletNode === "function" ||
      typeof Context.prototype.createScriptProcessor === "function")
  );
}

/** One mono input: the engine mixes a stereo microphone down by the standard speaker rules. */
const MONO_INPUT = {
  channelCount: 1,
  channelCountMode: "explicit",
  channelInterpretation: "speakers",
} as const;

/** Loads the capture processor's code into `context`; false where worklets cannot be used. */
async function loadWorklet(context: AudioContext): Promise<boolean> {
  if (typeof AudioWorkletNode !== "function" || !context.audioWorklet) return false;
  const url = URL.createObjectURL(new Blob([PROCESSOR_SOURCE], { type: "text/javascript" }));
  try {
    await context.audioWorklet.addModule(url);
    return true;
  } catch (error) {
    console.warn("[AudioRecorder] Audio worklet unavailable, using a script processor:", error);
    return false;
  } finally {
    URL.revokeObjectURL(url);
  }
}

function workletNode(context: AudioContext): AudioWorkletNode | null {
  try {
    return new AudioWorkletNode(context, PROCESSOR_NAME, {
      numberOfInputs: 1,
      numberOfOutputs: 1,
      outputChannelCount: [1],
      ...MONO_INPUT,
    });
  } catch (error) {
    console.warn("[AudioRecorder] Audio worklet unavailable, using a script processor:", error);
    return null;
  }
}

/**
 * What a take needs before the microphone: an audio context with the capture processor's code
 * loaded. The engine sets up its audio on first use, which takes the better part of a second,
 * so this is made when the recorder is shown and kept from one take to the next; between takes
 * the context is suspended and uses no audio device. The microphone is only asked for on a
 * press.
 */
export interface CaptureEngine {
  /** Starts capturing `stream`; fails when Web Audio cannot take it. */
  start: (stream: MediaStream, events: PcmCaptureEvents) => Promise<PcmCapture>;
  /** Closes the context, once a capture still running has ended. */
  close: () => void;
}

interface PreparedContext {
  context: AudioContext;
  worklet: Promise<boolean>;
}

/**
 * Prepares the context and the worklet's code now; see `CaptureEngine`.
 *
 * The context's state is never read to decide what to do: a state read while a resume or a
 * suspend is still on its way is already out of date when it is acted on. A take always awaits
 * `resume()`; the context is suspended only once a take has ended with no other running, and a
 * suspend that lands after a new take has begun is undone, so it never silences that take.
 */
export function prepareCaptureEngine(): CaptureEngine {
  let prepared: PreparedContext | null = null;
  /** Takes begun and not yet ended. */
  let running = 0;
  /** Takes ever begun, so that a late suspend can tell that one began after it was asked for. */
  let begun = 0;
  let closed = false;
  // The last suspend asked for: the next take resumes the context after it, or after its wait.
  let suspending: Promise<void> = Promise.resolve();

  const suspendIdle = (context: AudioContext) => {
    const asked = begun;
    // A suspend that never answers must not hold the next take.
    suspending = new Promise<void>((resolve) => {
      const timer = setTimeout(resolve, SUSPEND_WAIT_MS);
      void context
        .suspend()
        .catch(() => {})
        .finally(() => {
          clearTimeout(timer);
          resolve();
          if (begun !== asked && running > 0 && prepared?.context === context) {
            void context.resume().catch(() => {});
          }
        });
    });
  };
  const prepare = (): PreparedContext => {
    if (prepared && prepared.context.state !== "closed") return prepared;
    const Context = audioContextClass();
    if (!Context) throw new Error("Web Audio is not available");
    const context = new Context();
    prepared = { context, worklet: loadWorklet(context) };
    // Loading code needs no running context, and a running one plays silence meanwhile.
    if (running === 0) suspendIdle(context);
    return prepared;
  };
  const closeContext = () => {
    const context = prepared?.context;
    prepared = null;
    if (context) void context.close().catch(() => {});
  };
  try {
    prepare();
  } catch (error) {
    // Tried again on the press, where a failure is shown.
    console.warn("[AudioRecorder] Could not prepare the audio context:", error);
  }

  return {
    async start(stream, events) {
      if (closed) throw new Error("the recorder is closed");
      running += 1;
      begun += 1;
      let ended = false;
      const finished = (context: AudioContext | undefined) => {
        if (ended) return;
        ended = true;
        running -= 1;
        if (closed && running === 0) closeContext();
        else if (context && running === 0) suspendIdle(context);
      };
      try {
        await suspending;
        const { context, worklet } = prepare();
        const loaded = await worklet;
        await context.resume();
        return await captureWith(context, loaded, stream, events, () => finished(context));
      } catch (error) {
        finished(prepared?.context);
        throw error;
      }
    },
    close() {
      closed = true;
      if (running === 0) closeContext();
    },
  };
}

async function captureWith(
  context: AudioContext,
  workletLoaded: boolean,
  stream: MediaStream,
  events: PcmCaptureEvents,
  finished: () => void,
): Promise<PcmCapture> {
  const blocks: Int16Array[] = [];
  let frames = 0;
  const keep = (samples: Int16Array) => {
    if (samples.length === 0) return;
    blocks.push(samples);
    frames += samples.length;
  };

  const source = context.createMediaStreamSource(stream);
  const worklet = workletLoaded ? workletNode(context) : null;
  let node: AudioNode;
  let flush: () => Promise<void>;
  let release: () => void;
  if (worklet) {
    let lastArrived: (() => void) | null = null;
    worklet.port.onmessage = (event: MessageEvent<{ samples: Int16Array; last: boolean }>) => {
      keep(event.data.samples);
      if (event.data.last) lastArrived?.();
    };
    worklet.onprocessorerror = (error) => events.onEnded(error);
    flush = () =>
      new Promise<void>((resolve) => {
        const timer = setTimeout(resolve, FLUSH_WAIT_MS);
        lastArrived = () => {
          clearTimeout(timer);
          resolve();
        };
        worklet.port.postMessage("flush");
      });
    release = () => {
      worklet.port.onmessage = null;
      worklet.onprocessorerror = null;
    };
    node = worklet;
  } else {
    const processor = context.createScriptProcessor(4096, 1, 1);
    Object.assign(processor, MONO_INPUT);
    processor.onaudioprocess = (event) => {
      const input = event.inputBuffer.getChannelData(0);
      const samples = new Int16Array(input.length);
      for (let i = 0; i < input.length; i += 1) samples[i] = toPcm16(input[i] ?? 0);
      keep(samples);
      event.outputBuffer.getChannelData(0).fill(0);
    };
    flush = () => Promise.resolve();
    release = () => {
      processor.onaudioprocess = null;
    };
    node = processor;
  }
  // The node runs only while the graph pulls it; its output is silence.
  source.connect(node);
  node.connect(context.destination);

  const onTrackEnded = () =>
    events.onEnded(new DOMException("The microphone stopped", "AbortError"));
  const tracks = stream.getAudioTracks();
  tracks.forEach((track) => track.addEventListener("ended", onTrackEnded));

  const { sampleRate } = context;
  let stopped: Promise<PcmBlocks> | null = null;
  const stop = () => {
    stopped ??= (async () => {
      tracks.forEach((track) => track.removeEventListener("ended", onTrackEnded));
      await flush();
      source.disconnect();
      node.disconnect();
      release();
      finished();
      return { blocks, frames, sampleRate };
    })();
    return stopped;
  };
  return {
    path: worklet ? "worklet" : "script-processor",
    sampleRate,
    frames: () => frames,
    stop,
  };
}
