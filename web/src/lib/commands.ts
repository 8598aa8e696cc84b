// The application's own commands, typed: each command's name, arguments and reply are written
// here once. Screens and the store call these functions and never spell a command name; the
// transport stays behind the framework facade `@/lib/native`.
//
// The native side answers failures with English texts. The few texts the front-end must tell
// apart are recognised here too, so that a change of wording touches one file.
import type { RecentFile, ValidationResult } from "@/lib/deckTypes";
import { errorMessage } from "@/lib/errorMessage";
import { invoke } from "@/lib/native";
import type { SlideStep } from "@/lib/slideSteps";

export interface StartResult {
  port: number;
  slide_count: number;
}

export interface PresentationState {
  current_slide: number;
  slide_count: number;
}

/** Slide index as decimal text to that slide's note text. */
export type NotesMap = Record<string, string>;

export interface AudioData {
  /** The recording's bytes as standard Base64. */
  data: string;
  /** The file extension without its dot, such as "webm" or "wav". */
  ext: string;
}

export interface SlideAudioInfo {
  duration_ms: number;
  recorded_at: string;
  ext: string;
}

/** Slide index as decimal text to the record of that slide's take. */
export type AudioIndex = Record<string, SlideAudioInfo>;

export interface SkillInstallStatus {
  installed: boolean;
  version: string | null;
}

export interface SkillStatus {
  claude_code: SkillInstallStatus;
  agent_skills: SkillInstallStatus;
}

export const commands = {
  // The presentation session.
  startPresentation: (filePath: string) => invoke<StartResult>("start_presentation", { filePath }),
  stopPresentation: () => invoke<null>("stop_presentation"),
  navigateSlide: (index: number) => invoke<null>("navigate_slide", { index }),
  /** A slide key: the step is taken from the session's own slide; answers the slide it is on. */
  stepSlide: (index: number, step: SlideStep) =>
    invoke<number | null>("navigate_slide", { index, step }),
  broadcastDraw: (msg: string) => invoke<null>("broadcast_draw", { msg }),
  broadcastCursor: (x: number, y: number, visible: boolean) =>
    invoke<null>("broadcast_cursor", { x, y, visible }),
  openAudienceWindow: (port: number) => invoke<null>("open_audience_window", { port }),
  closeAudienceWindow: () => invoke<null>("close_audience_window"),
  getPresentationState: () => invoke<PresentationState>("get_presentation_state"),

  // Deck files and the library.
  validatePresentation: (path: string) =>
    invoke<ValidationResult>("validate_presentation", { path }),
  detectFileFormat: (path: string) => invoke<string>("detect_file_format", { path }),
  addRecentFile: (path: string, slideCount: number) =>
    invoke<null>("add_recent_file", { path, slideCount }),
  getRecentFiles: () => invoke<RecentFile[]>("get_recent_files"),
  removeRecentFile: (path: string) => invoke<null>("remove_recent_file", { path }),
  deleteFile: (path: string) => invoke<null>("delete_file", { path }),
  addWatchedFolder: (folder: string) => invoke<null>("add_watched_folder", { folder }),
  removeWatchedFolder: (folder: string) => invoke<null>("remove_watched_folder", { folder }),
  getWatchedFolders: () => invoke<string[]>("get_watched_folders"),
  scanWatchedFolders: () => invoke<RecentFile[]>("scan_watched_folders"),
  downloadPresentation: (url: string) => invoke<string>("download_presentation", { url }),
  loadSamplePresentation: () => invoke<string>("load_sample_presentation"),
  getOnboardingComplete: () => invoke<boolean>("get_onboarding_complete"),
  setOnboardingComplete: () => invoke<null>("set_onboarding_complete"),
  revealInFolder: (path: string) => invoke<null>("reveal_in_folder", { path }),
  openFile: () => invoke<string | null>("open_file"),
  pickFolder: () => invoke<string | null>("pick_folder"),

  // Speaker notes.
  loadNotes: (filePath: string) => invoke<NotesMap>("load_notes", { filePath }),
  saveNote: (filePath: string, slideIndex: number, text: string) =>
    invoke<null>("save_note", { filePath, slideIndex, text }),
  hasSidecarNotes: (filePath: string) => invoke<boolean>("has_sidecar_notes", { filePath }),
  reloadSidecarNotes: (filePath: string) => invoke<NotesMap>("reload_sidecar_notes", { filePath }),

  // Narration recordings.
  saveAudio: (
    filePath: string,
    slideIndex: number,
    audioBase64: string,
    durationMs: number,
    ext: string,
  ) => invoke<null>("save_audio", { filePath, slideIndex, audioBase64, durationMs, ext }),
  loadAudio: (filePath: string, slideIndex: number) =>
    invoke<AudioData>("load_audio", { filePath, slideIndex }),
  deleteAudio: (filePath: string, slideIndex: number) =>
    invoke<null>("delete_audio", { filePath, slideIndex }),
  exportAudio: (filePath: string, slideIndex: number, destPath: string) =>
    invoke<null>("export_audio", { filePath, slideIndex, destPath }),
  deleteAllAudio: (filePath: string) => invoke<null>("delete_all_audio", { filePath }),
  listAudioSlides: (filePath: string) => invoke<AudioIndex>("list_audio_slides", { filePath }),
  openMicrophoneSettings: () => invoke<null>("open_microphone_settings"),

  // The agent skill.
  getSkillStatus: () => invoke<SkillStatus>("get_skill_status"),
  getLatestVersion: () => invoke<string>("get_latest_version"),
  checkGitAvailable: () => invoke<boolean>("check_git_available"),
} as const;

/** Refusals that mean the file is no deck, as opposed to a failure of the machinery. */
const UNSUPPORTED_DECK_MARKERS = ["not a supported slide format", "not a valid", "No slides found"];

/** Whether a failed opening says the file is no deck the application can present. */
export function isUnsupportedDeckError(error: unknown): boolean {
  const message = errorMessage(error);
  return UNSUPPORTED_DECK_MARKERS.some((marker) => message.includes(marker));
}
