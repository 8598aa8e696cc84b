import { useCallback, useEffect, useRef, useState } from "react";
import type { MouseEvent as ReactMouseEvent, ReactNode } from "react";
import { Icon } from "@/components/ui/icon";
import { ToolFace } from "@/components/ToolFace";
import { commands, type AudioIndex } from "@/lib/commands";
import { saveDialog } from "@/lib/native";
import { mergeClassNames } from "@/lib/mergeClassNames";
import { useAppStore } from "@/store/useAppStore";
import { formatTime } from "./timeText";
import { useTakePlayer } from "./useTakePlayer";
import { useTakeRecorder, type SavedTake } from "./useTakeRecorder";

export interface AudioRecorderProps {
  filePath: string;
  slideIndex: number;
}

function CardButton({
  title,
  onClick,
  disabled,
  tone = "plain",
  children,
}: {
  title: string;
  onClick: () => void;
  disabled?: boolean;
  tone?: "plain" | "record" | "danger";
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      disabled={disabled}
      onClick={onClick}
      className={mergeClassNames(
        "inline-flex size-8 items-center justify-center rounded-lg transition-colors disabled:pointer-events-none disabled:opacity-50",
        tone === "plain" &&
          "text-[var(--text-secondary)] hover:bg-[var(--bg-card-hover)] hover:text-[var(--text-primary)]",
        tone === "record" && "bg-red-500/15 text-red-400 hover:bg-red-500/25",
        tone === "danger" && "text-[var(--text-muted)] hover:bg-red-500/15 hover:text-red-400",
      )}
    >
      {children}
    </button>
  );
}

/** The "Audio Practice" card: record, continue, play, export and delete the slide's take. */
export function AudioRecorder({ filePath, slideIndex }: AudioRecorderProps) {
  const audioAvailable = useAppStore((state) => state.audio.audioAvailable);
  const toggleRecordingFlag = useAppStore((state) => state.toggleRecordingFlag);
  const setAudioAvailable = useAppStore((state) => state.setAudioAvailable);
  const markAudioAvailable = useAppStore((state) => state.markAudioAvailable);
  const setAudioRecording = useAppStore((state) => state.setAudioRecording);
  const setAudioPlaying = useAppStore((state) => state.setAudioPlaying);

  const [index, setIndex] = useState<AudioIndex>({});
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [collapsed, setCollapsed] = useState(false);
  const hasTake = audioAvailable[String(slideIndex)] === true;
  const storedMs = index[String(slideIndex)]?.duration_ms ?? 0;
  const storedSeconds = Math.floor(storedMs / 1000);

  const onSaved = useCallback(
    ({ filePath: savedPath, slideIndex: savedSlide, info }: SavedTake) => {
      if (savedPath === filePath) {
        setIndex((current) => ({ ...current, [String(savedSlide)]: info }));
      }
      markAudioAvailable(savedSlide, true);
    },
    [filePath, markAudioAvailable],
  );
  const recorder = useTakeRecorder(filePath, slideIndex, {
    onRecording: setAudioRecording,
    onSaved,
  });
  const player = useTakePlayer(filePath, slideIndex, setAudioPlaying, storedMs / 1000);

  // Availability, for this card and the thumbnails' microphone badges.
  useEffect(() => {
    let active = true;
    commands
      .listAudioSlides(filePath)
      .then((slides) => {
        if (!active) return;
        setIndex(slides);
        setAudioAvailable(Object.fromEntries(Object.keys(slides).map((key) => [key, true])));
      })
      .catch((error: unknown) => console.error("Failed to load audio availability:", error));
    return () => {
      active = false;
    };
  }, [filePath, setAudioAvailable]);

  // A slide change ends what concerns the slide left; a running take is saved to it.
  const { stop: stopRecording, state: recorderState, start: startRecording } = recorder;
  const { discard: discardPlayer } = player;
  const shownSlideRef = useRef(slideIndex);
  useEffect(() => {
    if (shownSlideRef.current === slideIndex) return;
    shownSlideRef.current = slideIndex;
    stopRecording();
    discardPlayer();
    setConfirmDelete(false);
  }, [slideIndex, stopRecording, discardPlayer]);

  const requestStart = useCallback(() => {
    void startRecording(hasTake ? "continue" : "fresh");
  }, [hasTake, startRecording]);

  // The record hotkey: every change of the flag after mount is one request.
  const flagAtMountRef = useRef(toggleRecordingFlag);
  const latestRef = useRef({ recorderState, requestStart, stopRecording });
  useEffect(() => {
    latestRef.current = { recorderState, requestStart, stopRecording };
  });
  useEffect(() => {
    if (toggleRecordingFlag === flagAtMountRef.current) return;
    flagAtMountRef.current = toggleRecordingFlag;
    const latest = latestRef.current;
    if (latest.recorderState === "recording") latest.stopRecording();
    else if (latest.recorderState === "idle") latest.requestStart();
  }, [toggleRecordingFlag]);

  const deleteTake = async () => {
    player.stop();
    try {
      await commands.deleteAudio(filePath, slideIndex);
      markAudioAvailable(slideIndex, false);
      setIndex((current) => {
        const next = { ...current };
        delete next[String(slideIndex)];
        return next;
      });
      setConfirmDelete(false);
      player.discard();
    } catch (error) {
      console.error("Failed to delete audio:", error);
    }
  };

  const downloadTake = async () => {
    try {
      const slides = await commands.listAudioSlides(filePath);
      const ext = slides[String(slideIndex)]?.ext || "webm";
      const destPath = await saveDialog({
        defaultPath: `slide-${slideIndex + 1}.${ext}`,
        filters: [{ name: "Audio", extensions: [ext] }],
      });
      if (!destPath) return;
      await commands.exportAudio(filePath, slideIndex, destPath);
    } catch (error) {
      console.error("Failed to export audio:", error);
    }
  };

  const seekFromClick = (event: ReactMouseEvent<HTMLDivElement>) => {
    const bar = event.currentTarget.getBoundingClientRect();
    const fraction = bar.width > 0 ? (event.clientX - bar.left) / bar.width : 0;
    void player.seek(fraction);
  };

  const idle = recorderState === "idle";
  const shownPosition = player.state !== "idle" ? player.position : storedSeconds;
  const filled = player.duration > 0 ? Math.min(100, (player.position / player.duration) * 100) : 0;

  let status: ReactNode;
  if (recorderState === "recording") {
    status = (
      <span className="flex items-center gap-2 text-xs font-semibold text-red-400 tabular-nums">
        <span className="size-2 animate-pulse rounded-full bg-red-500" aria-hidden="true" />
        {recorder.mode === "continue" ? "REC+" : "REC"} {formatTime(recorder.elapsed)}
      </span>
    );
  } else if (recorderState === "stopping") {
    status = <span className="text-xs text-[var(--text-muted)]">Saving...</span>;
  } else if (recorderState === "merging") {
    status = <span className="text-xs text-[var(--text-muted)]">Merging audio...</span>;
  } else if (hasTake) {
    status = (
      <div className="flex w-full items-center gap-2">
        <span className="text-xs text-[var(--text-secondary)] tabular-nums">
          {formatTime(shownPosition)}
        </span>
        <div
          role="slider"
          aria-label="Playback position"
          aria-valuemin={0}
          aria-valuemax={Math.round(player.duration)}
          aria-valuenow={Math.round(player.position)}
          tabIndex={-1}
          data-slot="audio-progress"
          className="relative h-1.5 flex-1 cursor-pointer rounded-full bg-[var(--bg-active)]"
          onClick={seekFromClick}
        >
          <div
            data-slot="audio-progress-fill"
            className="absolute inset-y-0 left-0 rounded-full bg-[var(--brand)]"
            style={{ width: `${filled}%` }}
          />
        </div>
      </div>
    );
  } else {
    status = <span className="text-xs text-[var(--text-muted)]">No recording</span>;
  }

  return (
    <section data-slot="audio-recorder" className="card-panel shrink-0 overflow-hidden">
      <button
        type="button"
        aria-expanded={!collapsed}
        className="flex w-full items-center justify-between px-4 py-3"
        onClick={() => setCollapsed((value) => !value)}
      >
        <span className="section-label">Audio Practice</span>
        <Icon
          name={collapsed ? "expand_more" : "expand_less"}
          size={18}
          className="text-[var(--text-muted)]"
        />
      </button>
      {!collapsed && (
        <div className="flex flex-col gap-3 px-4 pb-4">
          <div data-slot="audio-status" className="flex min-h-5 items-center">
            {status}
          </div>
          <div data-slot="audio-controls" className="flex items-center gap-1">
            {idle && (
              <>
                <CardButton
                  title={hasTake ? "Continue recording (R)" : "Record (R)"}
                  tone="record"
                  onClick={requestStart}
                >
                  <ToolFace icon="mic" hotkey="R" />
                </CardButton>
                {hasTake && (
                  <CardButton title="Re-record" onClick={() => void startRecording("fresh")}>
                    <Icon name="restart_alt" size={18} />
                  </CardButton>
                )}
              </>
            )}
            {(recorderState === "recording" || recorderState === "stopping") && (
              <CardButton
                title="Stop recording"
                tone="record"
                disabled={recorderState === "stopping"}
                onClick={stopRecording}
              >
                <Icon name="stop" size={18} />
              </CardButton>
            )}
            {idle && hasTake && (
              <>
                <span className="mx-1 h-5 w-px bg-[var(--bg-border)]" aria-hidden="true" />
                <CardButton
                  title={player.state === "playing" ? "Pause" : "Play"}
                  onClick={() => void player.togglePlay()}
                >
                  <Icon name={player.state === "playing" ? "pause" : "play_arrow"} size={18} />
                </CardButton>
                {player.state !== "idle" && (
                  <CardButton title="Stop playback" onClick={player.stop}>
                    <Icon name="stop" size={18} />
                  </CardButton>
                )}
                <span className="flex-1" />
                {confirmDelete ? (
                  <span className="flex items-center gap-1">
                    <button
                      type="button"
                      className="rounded-md bg-red-500/15 px-2 py-1 text-xs font-medium text-red-400 hover:bg-red-500/25"
                      onClick={() => void deleteTake()}
                    >
                      Delete
                    </button>
                    <button
                      type="button"
                      className="rounded-md px-2 py-1 text-xs text-[var(--text-secondary)] hover:bg-[var(--bg-card-hover)]"
                      onClick={() => setConfirmDelete(false)}
                    >
                      Cancel
                    </button>
                  </span>
                ) : (
                  <>
                    <CardButton title="Download recording" onClick={() => void downloadTake()}>
                      <Icon name="download" size={18} />
                    </CardButton>
                    <CardButton
                      title="Delete recording"
                      tone="danger"
                      onClick={() => setConfirmDelete(true)}
                    >
                      <Icon name="delete" size={18} />
                    </CardButton>
                  </>
                )}
              </>
            )}
          </div>
          {recorder.error && (
            <div
              role="alert"
              data-slot="audio-error"
              className="flex flex-col gap-2 rounded-lg border border-red-500/30 bg-red-500/10 p-3 text-xs text-red-200"
            >
              <div className="flex items-start gap-2">
                <Icon name="mic_off" size={16} className="mt-px text-red-400" />
                <span className="leading-relaxed">{recorder.error.message}</span>
              </div>
              <div className="flex gap-2 pl-6">
                {recorder.error.permissionDenied && (
                  <button
                    type="button"
                    className="rounded-md bg-red-500/20 px-2 py-1 font-medium text-red-100 hover:bg-red-500/30"
                    onClick={() =>
                      void commands
                        .openMicrophoneSettings()
                        .catch((error: unknown) => console.error("Failed to open settings:", error))
                    }
                  >
                    Open Settings
                  </button>
                )}
                <button
                  type="button"
                  className="rounded-md px-2 py-1 text-red-200/80 hover:bg-red-500/20"
                  onClick={recorder.dismissError}
                >
                  Dismiss
                </button>
              </div>
            </div>
          )}
        </div>
      )}
    </section>
  );
}
