// Recording a take from the web view's microphone and handing it to the native side. A take is
// saved to the deck and slide on which it began, whatever the card does meanwhile; a continued
// take is joined with the earlier one into one WAV. Every asynchronous step checks that the
// card still wants what it started: a start that answers after the slide changed or the card
// went away gives the microphone back at once and records nothing.
import { useCallback, useEffect, useRef, useState } from "react";
import { commands, type SlideAudioInfo } from "@/lib/commands";
import { errorMessage } from "@/lib/errorMessage";
import { arrayBufferToBase64, base64ToBytes } from "./base64";
import { canRecordEncoded, startEncodedCapture } from "./encodedCapture";
import { describeMicrophoneError } from "./microphoneError";
import { canCapturePcm, prepareCaptureEngine, type CaptureEngine } from "./pcmCapture";
import { buildTakeFile, limitFrames, type CapturedPart, type EarlierTake } from "./takeFile";
import { readWavLayout, releaseBuffer } from "./wav";

export const MAX_RECORDING_SECONDS = 600;
const DISPLAY_TICK_MS = 250;

export type RecorderState = "idle" | "recording" | "stopping" | "merging";
export type RecordingMode = "fresh" | "continue";

export interface CardError {
  message: string;
  permissionDenied: boolean;
}

/** A running capture, whichever engine path records it. */
interface ActiveCapture {
  /** Seconds of sound captured so far. */
  seconds: () => number;
  /** Ends the capture (the microphone stays open until the caller stops its tracks). */
  stop: () => Promise<CapturedPart>;
}

interface Take {
  filePath: string;
  slideIndex: number;
  mode: RecordingMode;
  earlier: EarlierTake | null;
  stream: MediaStream;
  /** Let go of once stopped: the capture holds every sample until then. */
  capture: ActiveCapture | null;
  finishing: boolean;
}

/** One start request, until the recorder runs or the start has given up. */
interface StartAttempt {
  cancelled: boolean;
}

export interface SavedTake {
  filePath: string;
  slideIndex: number;
  info: SlideAudioInfo;
}

export interface TakeRecorderHooks {
  /** The recording of a take starts (with its slide) or has been handled. */
  onRecording: (recording: boolean, slideIndex?: number) => void;
  /** A take was stored. */
  onSaved: (saved: SavedTake) => void;
}

export interface TakeRecorder {
  state: RecorderState;
  mode: RecordingMode;
  elapsed: number;
  error: CardError | null;
  dismissError: () => void;
  start: (mode: RecordingMode) => Promise<void>;
  /** Stops a running take, and gives up a start still under way. */
  stop: () => void;
}

function stopTracks(stream: MediaStream | null | undefined) {
  stream?.getTracks().forEach((track) => track.stop());
}

/** Web Audio where the engine has it (`engine`), else the engine's own recorder. */
async function startCapture(
  engine: CaptureEngine | null,
  stream: MediaStream,
  onEnded: (error: unknown) => void,
): Promise<ActiveCapture> {
  if (engine) {
    const pcm = await engine.start(stream, { onEnded });
    return {
      seconds: () => pcm.frames() / pcm.sampleRate,
      stop: async () => ({ kind: "pcm", pcm: await pcm.stop() }),
    };
  }
  const encoded = startEncodedCapture(stream, { onEnded });
  return {
    seconds: () => encoded.elapsedMs() / 1000,
    stop: async () => ({ kind: "encoded", part: await encoded.stop() }),
  };
}

/** The slide's stored take, for continuing it; null when it has none. */
async function loadEarlierTake(filePath: string, slideIndex: number) {
  const audio = await commands.loadAudio(filePath, slideIndex);
  const index = await commands.listAudioSlides(filePath);
  const entry = index[String(slideIndex)];
  const earlier: EarlierTake | null = audio.data
    ? { bytes: base64ToBytes(audio.data), ext: audio.ext, durationMs: entry?.duration_ms ?? 0 }
    : null;
  return { earlier, storedMs: entry?.duration_ms ?? 0 };
}

/** Frames the new part may add at `sampleRate` before the take reaches the limit. */
function framesLeft(earlier: EarlierTake | null, sampleRate: number): number {
  const limit = MAX_RECORDING_SECONDS * sampleRate;
  if (!earlier) return limit;
  const layout = earlier.ext === "wav" ? readWavLayout(earlier.bytes) : null;
  const earlierFrames =
    layout && layout.sampleRate === sampleRate
      ? layout.frames
      : Math.round((earlier.durationMs / 1000) * sampleRate);
  return limit - earlierFrames;
}

/** The parts of a take that `encodeTake` takes over, and lets go of once the file is built. */
interface TakeParts {
  captured: CapturedPart | null;
  earlier: EarlierTake | null;
}

async function buildFromParts(parts: TakeParts, joining: boolean) {
  const { captured, earlier } = parts;
  parts.captured = null;
  parts.earlier = null;
  if (!captured) throw new Error("the recording could not be ended");
  try {
    return await buildTakeFile(captured, earlier);
  } catch (buildError) {
    if (joining) console.error("Failed to merge audio, keeping the earlier recording:", buildError);
    throw buildError;
  }
}

/**
 * The take's file as base64 for the bridge. Only the text leaves here: the samples and the
 * earlier take are freed as the file is built, and the file once the text is made, so a long
 * take is held about twice over at most (base64 and the bridge's JSON text of it).
 */
async function encodeTake(parts: TakeParts, joining: boolean) {
  const file = await buildFromParts(parts, joining);
  const audioBase64 = arrayBufferToBase64(file.bytes);
  releaseBuffer(file.bytes);
  return { audioBase64, durationMs: file.durationMs, ext: file.ext };
}

export function useTakeRecorder(
  filePath: string,
  slideIndex: number,
  hooks: TakeRecorderHooks,
): TakeRecorder {
  const [state, setState] = useState<RecorderState>("idle");
  const [mode, setMode] = useState<RecordingMode>("fresh");
  const [elapsed, setElapsed] = useState(0);
  const [error, setError] = useState<CardError | null>(null);
  const mountedRef = useRef(true);
  const attemptRef = useRef<StartAttempt | null>(null);
  const takeRef = useRef<Take | null>(null);
  const engineRef = useRef<CaptureEngine | null>(null);
  const displayTimerRef = useRef<ReturnType<typeof setInterval> | null>(null);
  const hooksRef = useRef(hooks);
  useEffect(() => {
    hooksRef.current = hooks;
  }, [hooks]);

  const enter = useCallback((next: RecorderState) => {
    if (mountedRef.current) setState(next);
  }, []);
  const show = useCallback((next: CardError | null) => {
    if (mountedRef.current) setError(next);
  }, []);

  const clearDisplayTimer = useCallback(() => {
    if (displayTimerRef.current !== null) {
      clearInterval(displayTimerRef.current);
      displayTimerRef.current = null;
    }
  }, []);

  const finish = useCallback(
    async (take: Take) => {
      let captured: CapturedPart | null = null;
      try {
        // The recorder ends before the microphone does, so the end of the take is kept.
        const capture = take.capture;
        take.capture = null;
        if (capture) captured = await capture.stop();
      } catch (stopError) {
        console.error("Failed to save audio:", stopError);
      } finally {
        stopTracks(take.stream);
      }
      try {
        if (captured?.kind === "pcm") {
          captured = {
            kind: "pcm",
            pcm: limitFrames(captured.pcm, framesLeft(take.earlier, captured.pcm.sampleRate)),
          };
        }
        const joining = take.mode === "continue" && take.earlier !== null;
        if (joining) enter("merging");
        const parts: TakeParts = { captured, earlier: take.earlier };
        captured = null;
        take.earlier = null;
        const { audioBase64, durationMs, ext } = await encodeTake(parts, joining);
        await commands.saveAudio(take.filePath, take.slideIndex, audioBase64, durationMs, ext);
        if (mountedRef.current) {
          hooksRef.current.onSaved({
            filePath: take.filePath,
            slideIndex: take.slideIndex,
            info: {
              duration_ms: durationMs,
              recorded_at: new Date().toISOString().replace(/\.\d{3}Z$/, "Z"),
              ext,
            },
          });
        }
      } catch (saveError) {
        console.error("Failed to save audio:", saveError);
        // The stored take stays as it was; say why the new one is not there.
        show({
          message: `Recording could not be saved: ${errorMessage(saveError)}`,
          permissionDenied: false,
        });
      }
      take.earlier = null;
      if (takeRef.current === take) takeRef.current = null;
      enter("idle");
      hooksRef.current.onRecording(false);
    },
    [enter, show],
  );

  const stop = useCallback(() => {
    clearDisplayTimer();
    if (attemptRef.current) attemptRef.current.cancelled = true;
    const take = takeRef.current;
    if (!take || take.finishing) return;
    take.finishing = true;
    enter("stopping");
    void finish(take);
  }, [clearDisplayTimer, enter, finish]);

  const start = useCallback(
    async (requested: RecordingMode) => {
      if (attemptRef.current || takeRef.current) return;
      const attempt: StartAttempt = { cancelled: false };
      attemptRef.current = attempt;
      const wanted = () => !attempt.cancelled && mountedRef.current;
      let stream: MediaStream | null = null;
      try {
        let takeMode = requested;
        setMode(takeMode);
        setError(null);
        if (!navigator.mediaDevices?.getUserMedia) {
          show({
            message: "Microphone access not available in this environment.",
            permissionDenied: false,
          });
          return;
        }
        if (!canCapturePcm() && !canRecordEncoded()) {
          show({
            message: "Audio recording not supported in this environment.",
            permissionDenied: false,
          });
          return;
        }

        let earlier: EarlierTake | null = null;
        let earlierMs = 0;
        if (takeMode === "continue") {
          try {
            const loaded = await loadEarlierTake(filePath, slideIndex);
            if (!wanted()) return;
            if (loaded.storedMs >= MAX_RECORDING_SECONDS * 1000) {
              show({
                message: "Recording already at maximum duration (10 minutes).",
                permissionDenied: false,
              });
              return;
            }
            // An entry whose file is gone leaves nothing to continue: the take starts afresh.
            earlier = loaded.earlier;
            earlierMs = earlier ? loaded.storedMs : 0;
          } catch (loadError) {
            if (!wanted()) return;
            console.error(
              "Failed to load existing audio for continue, falling back to fresh:",
              loadError,
            );
            takeMode = "fresh";
            setMode(takeMode);
          }
        }

        try {
          stream = await navigator.mediaDevices.getUserMedia({ audio: true });
          if (!wanted()) return;
          const opened = stream;
          let take: Take | null = null;
          const onEnded = (endError: unknown) => {
            if (!take || takeRef.current !== take || take.finishing) return;
            console.error("[AudioRecorder] Recording ended by the engine:", endError);
            show(describeMicrophoneError(endError));
            stop();
          };
          if (!engineRef.current && canCapturePcm()) engineRef.current = prepareCaptureEngine();
          const capture = await startCapture(engineRef.current, opened, onEnded);
          if (!wanted()) {
            void capture.stop().catch(() => {});
            return;
          }
          take = {
            filePath,
            slideIndex,
            mode: takeMode,
            earlier,
            stream: opened,
            capture,
            finishing: false,
          };
          stream = null;
          takeRef.current = take;
          enter("recording");
          hooksRef.current.onRecording(true, slideIndex);
          const earlierSeconds = Math.floor(earlierMs / 1000);
          setElapsed(earlierSeconds);
          const running = take;
          displayTimerRef.current = setInterval(() => {
            const seconds = Math.floor(running.capture?.seconds() ?? 0) + earlierSeconds;
            setElapsed(seconds);
            if (seconds >= MAX_RECORDING_SECONDS) stop();
          }, DISPLAY_TICK_MS);
        } catch (startError) {
          console.error("[AudioRecorder] Failed to start recording:", startError);
          if (wanted()) show(describeMicrophoneError(startError));
          enter("idle");
        }
      } finally {
        // A stream that no take holds goes back at once.
        stopTracks(stream);
        if (attemptRef.current === attempt) attemptRef.current = null;
      }
    },
    [enter, filePath, show, slideIndex, stop],
  );

  const stopRef = useRef(stop);
  useEffect(() => {
    stopRef.current = stop;
  }, [stop]);
  useEffect(() => {
    mountedRef.current = true;
    // Ready before the first press, so a take starts as soon as the microphone answers.
    if (canCapturePcm()) engineRef.current = prepareCaptureEngine();
    return () => {
      mountedRef.current = false;
      // A running take is ended and saved to its slide; a start under way gives up.
      stopRef.current();
      engineRef.current?.close();
      engineRef.current = null;
    };
  }, []);

  const dismissError = useCallback(() => setError(null), []);

  return { state, mode, elapsed, error, dismissError, start, stop };
}
