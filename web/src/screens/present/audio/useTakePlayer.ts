// Playback of a slide's stored take: loaded anew for every play from the start, so it is always
// the take on disk that plays. A load answers later than the click that asked for it; an answer
// for a slide no longer shown, or for a card no longer mounted, is dropped.
import { useCallback, useEffect, useRef, useState } from "react";
import { commands } from "@/lib/commands";
import { base64ToBytes } from "./base64";
import { playbackType } from "./recorderFormat";

export type PlayerState = "idle" | "playing" | "paused";

interface LoadedPlayer {
  element: HTMLAudioElement;
  url: string;
  detach: () => void;
}

export interface TakePlayer {
  state: PlayerState;
  /** Seconds. */
  position: number;
  /** Seconds; 0 until the player knows it. */
  duration: number;
  togglePlay: () => Promise<void>;
  stop: () => void;
  /** Moves to `fraction` (0..1) of the take, or starts playing when nothing is loaded. */
  seek: (fraction: number) => Promise<void>;
  /** Stops and forgets the loaded take, so the next play loads it again. */
  discard: () => void;
}

/**
 * `storedSeconds` is the take's length from the audio index: the bar's scale while the player
 * has not (yet) found a finite duration in a recorder's container.
 */
export function useTakePlayer(
  filePath: string,
  slideIndex: number,
  onPlaying: (playing: boolean) => void,
  storedSeconds = 0,
): TakePlayer {
  const [state, setState] = useState<PlayerState>("idle");
  const [position, setPosition] = useState(0);
  const [duration, setDuration] = useState(0);
  const playerRef = useRef<LoadedPlayer | null>(null);
  const stateRef = useRef<PlayerState>("idle");
  // Bumped whenever what a pending load was for is gone (slide change, delete, unmount).
  const generationRef = useRef(0);
  const onPlayingRef = useRef(onPlaying);
  useEffect(() => {
    onPlayingRef.current = onPlaying;
  }, [onPlaying]);

  const enter = useCallback((next: PlayerState) => {
    stateRef.current = next;
    setState(next);
  }, []);

  const release = useCallback(() => {
    const player = playerRef.current;
    playerRef.current = null;
    if (!player) return;
    player.detach();
    player.element.pause();
    URL.revokeObjectURL(player.url);
  }, []);

  const stop = useCallback(() => {
    const player = playerRef.current;
    if (player) {
      player.element.pause();
      player.element.currentTime = 0;
    }
    setPosition(0);
    if (stateRef.current !== "idle") onPlayingRef.current(false);
    enter("idle");
  }, [enter]);

  const loadAndPlay = useCallback(async () => {
    const generation = generationRef.current;
    const current = () => generationRef.current === generation;
    try {
      const audio = await commands.loadAudio(filePath, slideIndex);
      if (!current() || !audio.data) return;
      const blob = new Blob([base64ToBytes(audio.data)], { type: playbackType(audio.ext) });
      release();
      const url = URL.createObjectURL(blob);
      const element = new Audio(url);
      // Recorder takes often report an infinite duration until played through.
      const takeDuration = () => {
        if (Number.isFinite(element.duration)) setDuration(element.duration);
      };
      const onTime = () => {
        setPosition(element.currentTime);
        if (Number.isFinite(element.duration) && element.duration > 0) {
          setDuration(element.duration);
        }
      };
      const onEnded = () => {
        setPosition(0);
        enter("idle");
        onPlayingRef.current(false);
      };
      element.addEventListener("loadedmetadata", takeDuration);
      element.addEventListener("durationchange", takeDuration);
      element.addEventListener("timeupdate", onTime);
      element.addEventListener("ended", onEnded);
      playerRef.current = {
        element,
        url,
        detach: () => {
          element.removeEventListener("loadedmetadata", takeDuration);
          element.removeEventListener("durationchange", takeDuration);
          element.removeEventListener("timeupdate", onTime);
          element.removeEventListener("ended", onEnded);
        },
      };
      setPosition(0);
      setDuration(0);
      await element.play();
      if (!current()) {
        // Released already by whatever moved on; it must not sound on.
        element.pause();
        return;
      }
      enter("playing");
      onPlayingRef.current(true);
    } catch (error) {
      if (current()) console.error("Failed to load/play audio:", error);
    }
  }, [enter, filePath, release, slideIndex]);

  const togglePlay = useCallback(async () => {
    const player = playerRef.current;
    if (!player || stateRef.current === "idle") {
      await loadAndPlay();
      return;
    }
    if (stateRef.current === "playing") {
      player.element.pause();
      enter("paused");
      onPlayingRef.current(false);
      return;
    }
    try {
      await player.element.play();
      enter("playing");
      onPlayingRef.current(true);
    } catch (error) {
      console.error("Failed to load/play audio:", error);
    }
  }, [enter, loadAndPlay]);

  const shownDuration = duration > 0 || state === "idle" ? duration : storedSeconds;

  const seek = useCallback(
    async (fraction: number) => {
      const player = playerRef.current;
      if (!player || shownDuration === 0) {
        await loadAndPlay();
        return;
      }
      const at = Math.max(0, Math.min(1, fraction)) * shownDuration;
      player.element.currentTime = at;
      setPosition(at);
    },
    [shownDuration, loadAndPlay],
  );

  const discard = useCallback(() => {
    generationRef.current += 1;
    stop();
    release();
    setDuration(0);
  }, [release, stop]);

  // Leaving the card ends playback; a load still under way is dropped when it answers.
  useEffect(
    () => () => {
      generationRef.current += 1;
      if (stateRef.current === "playing") onPlayingRef.current(false);
      stateRef.current = "idle";
      release();
    },
    [release],
  );

  return { state, position, duration: shownDuration, togglePlay, stop, seek, discard };
}
