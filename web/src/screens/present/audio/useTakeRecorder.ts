// Recording a take with the web view's microphone and media recorder, and handing it to the
// native side. A take is saved to the deck and slide on which it began, whatever the card does
// meanwhile; a continued take is joined with the earlier one into one WAV.
import { useCallback, useEffect, useRef, useState } from "react";
import { commands, type SlideAudioInfo } from "@/lib/commands";
import { errorMessage } from "@/lib/errorMessage";
import { arrayBufferToBase64, base64ToBytes } from "./base64";
import { mergeAudioBlobs } from "./mergeAudio";
import { describeMicrophoneError } from "./microphoneError";
import { pickRecorderFormat, playbackType, type RecorderFormat } from "./recorderFormat";

export const MAX_RECORDING_SECONDS = 600;
const CHUNK_MS = 1000;
const DISPLAY_TICK_MS = 250;

export type RecorderState = "idle" | "recording" | "stopping" | "merging";
export type RecordingMode = "fresh" | "continue";

export interface CardError {
  message: string;
  permissionDenied: boolean;
}

interface Take {
  filePath: string;
  slideIndex: number;
  mode: RecordingMode;
  format: RecorderFormat;
  earlier: { blob: Blob } | null;
  recorder: MediaRecorder;
  stream: MediaStream;
  chunks: Blob[];
  startedAt: number;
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
  stop: () => void;
}

function stopTracks(stream: MediaStream | null | undefined) {
  stream?.getTracks().forEach((track) => track.stop());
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
  const startingRef = useRef(false);
  const takeRef = useRef<Take | null>(null);
  const displayTimerRef = useRef<ReturnType<typeof setInterval> | null>(null);
  const hooksRef = useRef(hooks);
  useEffect(() => {
    hooksRef.current = hooks;
  }, [hooks]);

  const enter = useCallback((next: RecorderState) => {
    if (mountedRef.current) setState(next);
  }, []);

  const clearDisplayTimer = useCallback(() => {
    if (displayTimerRef.current !== null) {
      clearInterval(displayTimerRef.current);
      displayTimerRef.current = null;
    }
  }, []);

  const stop = useCallback(() => {
    clearDisplayTimer();
    const recorder = takeRef.current?.recorder;
    if (recorder && recorder.state !== "inactive") {
      enter("stopping");
      recorder.stop();
    }
  }, [clearDisplayTimer, enter]);

  const finish = useCallback(
    async (take: Take) => {
      const type = take.format.mimeType || take.recorder.mimeType || "audio/webm";
      const recorded = new Blob(take.chunks, { type });
      const wallClockMs = Math.round(Date.now() - take.startedAt);
      let result = { blob: recorded, durationMs: wallClockMs, ext: take.format.ext };
      if (take.mode === "continue" && take.earlier) {
        enter("merging");
        try {
          const merged = await mergeAudioBlobs(take.earlier.blob, recorded);
          result = { blob: merged.blob, durationMs: merged.durationMs, ext: "wav" };
        } catch (mergeError) {
          console.error("Failed to merge audio, saving new recording only:", mergeError);
        }
      }
      try {
        const base64 = arrayBufferToBase64(await result.blob.arrayBuffer());
        await commands.saveAudio(
          take.filePath,
          take.slideIndex,
          base64,
          result.durationMs,
          result.ext,
        );
        if (mountedRef.current) {
          hooksRef.current.onSaved({
            filePath: take.filePath,
            slideIndex: take.slideIndex,
            info: {
              duration_ms: result.durationMs,
              recorded_at: new Date().toISOString().replace(/\.\d{3}Z$/, "Z"),
              ext: result.ext,
            },
          });
        }
      } catch (saveError) {
        console.error("Failed to save audio:", saveError);
        // The take exists only in memory: say so rather than let it vanish.
        if (mountedRef.current) {
          setError({
            message: `Recording could not be saved: ${errorMessage(saveError)}`,
            permissionDenied: false,
          });
        }
      }
      stopTracks(take.stream);
      if (takeRef.current === take) takeRef.current = null;
      enter("idle");
      hooksRef.current.onRecording(false);
    },
    [enter],
  );

  const start = useCallback(
    async (requested: RecordingMode) => {
      if (startingRef.current || takeRef.current) return;
      startingRef.current = true;
      let stream: MediaStream | null = null;
      try {
        let takeMode = requested;
        setMode(takeMode);
        setError(null);
        if (!navigator.mediaDevices?.getUserMedia) {
          setError({
            message: "Microphone access not available in this environment.",
            permissionDenied: false,
          });
          return;
        }
        if (typeof MediaRecorder === "undefined") {
          setError({
            message: "Audio recording not supported in this environment.",
            permissionDenied: false,
          });
          return;
        }

        let earlier: Take["earlier"] = null;
        let earlierMs = 0;
        if (takeMode === "continue") {
          try {
            const audio = await commands.loadAudio(filePath, slideIndex);
            const index = await commands.listAudioSlides(filePath);
            const entry = index[String(slideIndex)];
            if (entry && entry.duration_ms >= MAX_RECORDING_SECONDS * 1000) {
              setError({
                message: "Recording already at maximum duration (10 minutes).",
                permissionDenied: false,
              });
              return;
            }
            earlier = {
              blob: new Blob([base64ToBytes(audio.data)], { type: playbackType(audio.ext) }),
            };
            earlierMs = entry?.duration_ms ?? 0;
          } catch (loadError) {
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
          const format = pickRecorderFormat();
          const recorder = format.mimeType
            ? new MediaRecorder(stream, { mimeType: format.mimeType })
            : new MediaRecorder(stream);
          const take: Take = {
            filePath,
            slideIndex,
            mode: takeMode,
            format,
            earlier,
            recorder,
            stream,
            chunks: [],
            startedAt: 0,
          };
          recorder.ondataavailable = (event) => {
            if (event.data && event.data.size > 0) take.chunks.push(event.data);
          };
          recorder.onstop = () => void finish(take);
          recorder.start(CHUNK_MS);
          take.startedAt = Date.now();
          takeRef.current = take;
          enter("recording");
          hooksRef.current.onRecording(true, slideIndex);
          const earlierSeconds = Math.floor(earlierMs / 1000);
          setElapsed(earlierSeconds);
          displayTimerRef.current = setInterval(() => {
            const seconds = Math.floor((Date.now() - take.startedAt) / 1000) + earlierSeconds;
            setElapsed(seconds);
            if (seconds >= MAX_RECORDING_SECONDS) stop();
          }, DISPLAY_TICK_MS);
        } catch (startError) {
          console.error("[AudioRecorder] Failed to start recording:", startError);
          clearDisplayTimer();
          setError(describeMicrophoneError(startError));
          stopTracks(stream);
          takeRef.current = null;
          enter("idle");
        }
      } finally {
        startingRef.current = false;
      }
    },
    [clearDisplayTimer, enter, filePath, finish, slideIndex, stop],
  );

  useEffect(() => {
    mountedRef.current = true;
    return () => {
      mountedRef.current = false;
      clearDisplayTimer();
      // Ending the microphone ends the recording; its take is still joined and saved.
      stopTracks(takeRef.current?.stream);
    };
  }, [clearDisplayTimer]);

  const dismissError = useCallback(() => setError(null), []);

  return { state, mode, elapsed, error, dismissError, start, stop };
}
