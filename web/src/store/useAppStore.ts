import { create } from "zustand";
import { commands } from "@/lib/commands";
import { lastPathComponent } from "@/lib/paths";
import { slideAfter, type SlideStep } from "@/lib/slideSteps";

/** The native server's default port; the real one is whatever the last start reported. */
export const DEFAULT_PORT = 9527;

export type AnnotationTool = "laser" | "pen" | "highlighter" | "eraser" | "spotlight" | "zoom";

export interface PresentationSlice {
  currentSlide: number;
  slideCount: number;
  isActive: boolean;
  filePath: string | null;
  fileName: string | null;
  port: number;
}

export interface AudioSlice {
  isRecording: boolean;
  isPlaying: boolean;
  recordingSlide: number | null;
  /** Slide index as decimal text to true for slides that have a recording. */
  audioAvailable: Record<string, boolean>;
  recordingDuration: number;
}

export interface AppState {
  presentation: PresentationSlice;
  currentTool: AnnotationTool;
  toolColor: string;
  spotlightSize: number;
  /** Pulse: every change asks the stage to clear its drawings. */
  clearCanvasFlag: number;
  showHotkeys: boolean;
  laserPointerEnabled: boolean;
  audio: AudioSlice;
  /** Pulse: every change asks the recorder to start or stop a recording. */
  toggleRecordingFlag: number;

  /**
   * The slide last asked for and not yet answered, or null: successive keys step from it, not
   * from the slide shown, so that two quick presses move two slides.
   */
  askedSlide: number | null;
  navigateSlide: (index: number) => Promise<void>;
  /** A slide key's step; the native side takes it from the session's own slide. */
  stepSlide: (step: SlideStep) => Promise<void>;
  /** Shows the session's slide, which the program moved without this page (nothing is sent). */
  followSlide: (slide: number) => void;
  nextSlide: () => Promise<void>;
  prevSlide: () => Promise<void>;
  firstSlide: () => Promise<void>;
  lastSlide: () => Promise<void>;
  startPresentation: (filePath: string) => Promise<void>;
  /** Takes up a presentation that is already running (the console was loaded anew). */
  resumePresentation: (filePath: string, port: number, slide: number) => Promise<void>;
  stopPresentation: () => Promise<void>;
  setSlideCount: (count: number) => void;
  setCurrentTool: (tool: AnnotationTool) => void;
  setToolColor: (color: string) => void;
  setSpotlightSize: (size: number) => void;
  setShowHotkeys: (show: boolean) => void;
  triggerClearCanvas: () => void;
  toggleLaserPointer: () => void;
  setAudioRecording: (isRecording: boolean, slide?: number) => void;
  setAudioPlaying: (isPlaying: boolean) => void;
  setAudioAvailable: (available: Record<string, boolean>) => void;
  markAudioAvailable: (slide: number, available: boolean) => void;
  setRecordingDuration: (duration: number) => void;
  triggerToggleRecording: () => void;
}

export const initialPresentation: PresentationSlice = {
  currentSlide: 0,
  slideCount: 0,
  isActive: false,
  filePath: null,
  fileName: null,
  port: DEFAULT_PORT,
};

export const initialAudio: AudioSlice = {
  isRecording: false,
  isPlaying: false,
  recordingSlide: null,
  audioAvailable: {},
  recordingDuration: 0,
};

/** The slide still asked for once the request for `answered` has been answered. */
function settled(asked: number | null, answered: number): number | null {
  return asked === answered ? null : asked;
}

export const useAppStore = create<AppState>()((set, get) => ({
  presentation: initialPresentation,
  currentTool: "laser",
  toolColor: "#ff0000",
  spotlightSize: 1,
  clearCanvasFlag: 0,
  showHotkeys: false,
  laserPointerEnabled: false,
  audio: initialAudio,
  toggleRecordingFlag: 0,
  askedSlide: null,

  navigateSlide: async (index) => {
    const { slideCount } = get().presentation;
    if (!Number.isInteger(index) || index < 0 || index >= slideCount) return;
    set({ askedSlide: index });
    try {
      await commands.navigateSlide(index);
      // The slide moves only once the native side took it, so every viewer agrees with the presenter.
      set((state) => ({
        askedSlide: settled(state.askedSlide, index),
        presentation: { ...state.presentation, currentSlide: index },
      }));
    } catch (error) {
      set((state) => ({ askedSlide: settled(state.askedSlide, index) }));
      console.error("Failed to navigate:", error);
    }
  },
  stepSlide: async (step) => {
    const { presentation, askedSlide } = get();
    const target = slideAfter(
      step,
      askedSlide ?? presentation.currentSlide,
      presentation.slideCount,
    );
    if (target === null) return;
    set({ askedSlide: target });
    try {
      const session = await commands.stepSlide(target, step);
      set((state) => ({
        askedSlide: settled(state.askedSlide, target),
        presentation: {
          ...state.presentation,
          currentSlide: typeof session === "number" ? session : target,
        },
      }));
    } catch (error) {
      set((state) => ({ askedSlide: settled(state.askedSlide, target) }));
      console.error("Failed to navigate:", error);
    }
  },
  followSlide: (slide) => {
    if (!Number.isInteger(slide) || slide < 0) return;
    set((state) => ({
      askedSlide: null,
      presentation: { ...state.presentation, currentSlide: slide },
    }));
  },
  nextSlide: () => get().stepSlide("next"),
  prevSlide: () => get().stepSlide("previous"),
  firstSlide: () => get().stepSlide("first"),
  lastSlide: () => get().stepSlide("last"),

  startPresentation: async (filePath) => {
    try {
      const result = await commands.startPresentation(filePath);
      set({
        presentation: {
          currentSlide: 0,
          slideCount: result.slide_count,
          isActive: true,
          filePath,
          fileName: lastPathComponent(filePath) || null,
          port: result.port,
        },
      });
    } catch (error) {
      console.error("Failed to start presentation:", error);
      throw error;
    }
  },
  resumePresentation: async (filePath, port, slide) => {
    try {
      const state = await commands.getPresentationState();
      // The session's slide, not the one in this page's address: keys pressed while the page
      // was loading moved the session on.
      const current =
        state.slide_count > 0 ? Math.min(state.current_slide, state.slide_count - 1) : slide;
      set({
        askedSlide: null,
        presentation: {
          currentSlide: current,
          slideCount: state.slide_count,
          isActive: state.slide_count > 0,
          filePath,
          fileName: lastPathComponent(filePath) || null,
          port,
        },
      });
    } catch (error) {
      console.error("Failed to resume presentation:", error);
    }
  },
  stopPresentation: async () => {
    try {
      await commands.stopPresentation();
      set((state) => ({ presentation: { ...state.presentation, isActive: false } }));
    } catch (error) {
      console.error("Failed to stop:", error);
    }
  },
  setSlideCount: (slideCount) =>
    set((state) => ({ presentation: { ...state.presentation, slideCount, isActive: true } })),

  setCurrentTool: (currentTool) => set({ currentTool }),
  setToolColor: (toolColor) => set({ toolColor }),
  setSpotlightSize: (spotlightSize) => set({ spotlightSize }),
  setShowHotkeys: (showHotkeys) => set({ showHotkeys }),
  triggerClearCanvas: () => set((state) => ({ clearCanvasFlag: state.clearCanvasFlag + 1 })),
  toggleLaserPointer: () => set((state) => ({ laserPointerEnabled: !state.laserPointerEnabled })),

  setAudioRecording: (isRecording, slide) =>
    set((state) => ({
      audio: isRecording
        ? {
            ...state.audio,
            isRecording,
            recordingSlide: slide ?? state.audio.recordingSlide,
            recordingDuration: 0,
          }
        : { ...state.audio, isRecording, recordingSlide: null },
    })),
  setAudioPlaying: (isPlaying) => set((state) => ({ audio: { ...state.audio, isPlaying } })),
  setAudioAvailable: (audioAvailable) =>
    set((state) => ({ audio: { ...state.audio, audioAvailable } })),
  markAudioAvailable: (slide, available) =>
    set((state) => ({
      audio: {
        ...state.audio,
        audioAvailable: { ...state.audio.audioAvailable, [String(slide)]: available },
      },
    })),
  setRecordingDuration: (recordingDuration) =>
    set((state) => ({ audio: { ...state.audio, recordingDuration } })),
  triggerToggleRecording: () =>
    set((state) => ({ toggleRecordingFlag: state.toggleRecordingFlag + 1 })),
}));
