// The engine's own media recorder, for engines without Web Audio capture. Its container comes
// from `pickRecorderFormat`; what it writes is checked by decoding before it is ever stored.
import { pickRecorderFormat, type RecorderFormat } from "./recorderFormat";

const CHUNK_MS = 1000;
/** How long a stop waits for the recorder's stop event before taking the chunks it has. */
const STOP_WAIT_MS = 5000;

export interface EncodedPart {
  blob: Blob;
  ext: string;
  /** From start to stop: only what the display shows; the stored length comes from decoding. */
  wallClockMs: number;
}

export interface EncodedCapture {
  readonly format: RecorderFormat;
  /** Milliseconds since the recorder started. */
  elapsedMs: () => number;
  stop: () => Promise<EncodedPart>;
}

export interface EncodedCaptureEvents {
  /** The recorder ended by itself, with its error event. */
  onEnded: (error: unknown) => void;
}

export function canRecordEncoded(): boolean {
  return typeof MediaRecorder !== "undefined";
}

export function startEncodedCapture(
  stream: MediaStream,
  events: EncodedCaptureEvents,
): EncodedCapture {
  const format = pickRecorderFormat();
  const recorder = format.mimeType
    ? new MediaRecorder(stream, { mimeType: format.mimeType })
    : new MediaRecorder(stream);
  const chunks: Blob[] = [];
  let stopEvent: (() => void) | null = null;
  recorder.ondataavailable = (event) => {
    if (event.data && event.data.size > 0) chunks.push(event.data);
  };
  recorder.onstop = () => stopEvent?.();
  recorder.onerror = (event) => {
    events.onEnded((event as Event & { error?: unknown }).error ?? event);
  };
  recorder.start(CHUNK_MS);
  const startedAt = Date.now();

  let stopped: Promise<EncodedPart> | null = null;
  const stop = () => {
    stopped ??= new Promise<EncodedPart>((resolve) => {
      const wallClockMs = Math.round(Date.now() - startedAt);
      const done = () => {
        clearTimeout(timer);
        stopEvent = null;
        const type = format.mimeType || recorder.mimeType || "audio/webm";
        resolve({ blob: new Blob(chunks, { type }), ext: format.ext, wallClockMs });
      };
      // An engine that stops without a stop event must not hold the take (or the card) forever.
      const timer = setTimeout(done, STOP_WAIT_MS);
      if (recorder.state === "inactive") {
        done();
        return;
      }
      stopEvent = done;
      try {
        recorder.stop();
      } catch {
        done();
      }
    });
    return stopped;
  };
  return { format, elapsedMs: () => Date.now() - startedAt, stop };
}
