import { useRouter } from "@tanstack/react-router";
import { useCallback, useEffect, useMemo, useRef, useState, type ChangeEvent } from "react";
import { Icon } from "@/components/ui/icon";
import { commands } from "@/lib/commands";
import { leavePage, refuseForeignHistorySteps, stepBack } from "@/lib/historyGuard";
import { listen, openUrl, readClipboardImage } from "@/lib/native";
import { AudioRecorder } from "@/screens/present/audio/AudioRecorder";
import { FloatingNotes } from "@/screens/present/notes/FloatingNotes";
import { SpeakerNotesEditor } from "@/screens/present/notes/SpeakerNotesEditor";
import { SlideStage } from "@/screens/present/stage/SlideStage";
import { useAppStore } from "@/store/useAppStore";
import {
  imageFileOfClipboard,
  imageNotStoredMessage,
  pasteTargetSlot,
  postSlotImage,
  slotsOfSlide,
  type ImageSlot,
} from "./imageSlots";
import { bindingForKey, isTypingTarget } from "./keyboardMap";
import { PresenterToolbar } from "./PresenterToolbar";
import { PresenterTopBar } from "./PresenterTopBar";
import { SLOT_IMAGE_TYPES } from "./presenterConstants";
import { SlideThumbnails } from "./SlideThumbnails";
import { runPresenterAction } from "./toolActions";

function gridColumns(zenMode: boolean, showThumbnails: boolean): string {
  if (zenMode) return "minmax(0,1fr)";
  return showThumbnails ? "180px minmax(0,1fr) 280px" : "minmax(0,1fr) 280px";
}

/** The event of the program that moved the slides itself while this page did not answer. */
export const SLIDE_EVENT = "presentation://slide";

/** Set on the page's root while the console listens to the slide keys; the program reads it. */
export const SLIDE_KEYS_ATTRIBUTE = "data-slide-keys";

/**
 * The presenter's console on "/present": top bar, thumbnails, stage with its tools, notes.
 * `deckScripts` false: the stage shows the slide pages in place of the deck and its scripts.
 */
export function PresenterView({
  file,
  deckScripts = true,
}: {
  file: string;
  deckScripts?: boolean;
}) {
  const router = useRouter();
  const currentSlide = useAppStore((state) => state.presentation.currentSlide);
  const slideCount = useAppStore((state) => state.presentation.slideCount);
  const laserPointerEnabled = useAppStore((state) => state.laserPointerEnabled);
  const navigateSlide = useAppStore((state) => state.navigateSlide);

  const [paletteOpen, setPaletteOpen] = useState(false);
  const [presenting, setPresenting] = useState(false);
  const [showThumbnails, setShowThumbnails] = useState(true);
  const [zenMode, setZenMode] = useState(false);
  const [imageSlots, setImageSlots] = useState<ImageSlot[]>([]);
  const [stageKey, setStageKey] = useState(0);
  // Why the last picture did not reach its slot, until the presenter dismisses it or one does.
  const [imageError, setImageError] = useState<string | null>(null);
  const pendingSlotId = useRef<string | null>(null);
  // Back is taken once: a second press while the presentation stops would go back twice.
  const [leaving, setLeaving] = useState(false);
  const leavingRef = useRef(false);
  const fileInputRef = useRef<HTMLInputElement>(null);

  const slideSlots = useMemo(
    () => slotsOfSlide(imageSlots, currentSlide),
    [imageSlots, currentSlide],
  );

  // Listeners registered once read the latest state through these.
  const paletteOpenRef = useRef(paletteOpen);
  const slideSlotsRef = useRef(slideSlots);
  useEffect(() => {
    paletteOpenRef.current = paletteOpen;
    slideSlotsRef.current = slideSlots;
  }, [paletteOpen, slideSlots]);

  // The deck in the stage frame shares this window's history: only the console's own steps
  // may take it away from the console.
  useEffect(() => refuseForeignHistorySteps(router.history), [router]);
  const entriesAtOpen = useRef(0);
  useEffect(() => {
    entriesAtOpen.current = router.history.length;
  }, [router]);

  useEffect(() => {
    if (file === "") stepBack(router.history);
  }, [file, router]);

  const uploadSlotImage = useCallback(async (image: File, slotId: string) => {
    const { port } = useAppStore.getState().presentation;
    if (!port) return;
    const result = await postSlotImage(port, slotId, image);
    if (!result.stored) {
      setImageError(imageNotStoredMessage(result.cause));
      return;
    }
    setImageError(null);
    setImageSlots((slots) =>
      slots.map((slot) => (slot.id === slotId ? { ...slot, hasImage: true } : slot)),
    );
    // The stage and the thumbnails load their frames anew: they show the picture, and the stage
    // reports the slots again.
    setStageKey((key) => key + 1);
  }, []);

  // While this page did not answer, the program moved the session on its own; the console
  // shows where the session is (the viewers are there already).
  useEffect(() => {
    let unlisten: (() => void) | undefined;
    let gone = false;
    const root = document.documentElement;
    void listen<{ slide: number }>(SLIDE_EVENT, ({ slide }) => {
      useAppStore.getState().followSlide(slide);
    })
      .then((stop) => {
        if (gone) {
          stop();
          return;
        }
        unlisten = stop;
        // The program gives this page the slide keys once it says it listens to them, and then
        // tells it the session's slide: only now would that reach it.
        root.setAttribute(SLIDE_KEYS_ATTRIBUTE, "");
      })
      .catch(() => {
        // Without the event the console still moves by its own keys.
      });
    return () => {
      gone = true;
      root.removeAttribute(SLIDE_KEYS_ATTRIBUTE);
      unlisten?.();
    };
  }, []);

  useEffect(() => {
    const onPaste = (event: ClipboardEvent) => {
      const target = pasteTargetSlot(slideSlotsRef.current);
      if (!target) return;
      const image = imageFileOfClipboard(event.clipboardData?.items);
      if (image) {
        event.preventDefault();
        void uploadSlotImage(image, target.id);
        return;
      }
      // The real window's paste of a picture carries nothing: the shell reads the clipboard.
      if ((event.clipboardData?.items.length ?? 0) > 0) return;
      readClipboardImage().then(
        (file) => file && uploadSlotImage(file, target.id),
        (error: unknown) => console.error("Reading the clipboard's picture failed:", error),
      );
    };
    document.addEventListener("paste", onPaste);
    return () => document.removeEventListener("paste", onPaste);
  }, [uploadSlotImage]);

  useEffect(() => {
    const closePalette = () => setPaletteOpen(false);
    const onKeyDown = (event: KeyboardEvent) => {
      if (isTypingTarget(event.target)) return;
      const binding = bindingForKey(event.key, {
        paletteOpen: paletteOpenRef.current,
        currentTool: useAppStore.getState().currentTool,
      });
      if (!binding) return;
      if (binding.preventDefault) event.preventDefault();
      // A held key repeats some 30 times a second: a tool key would flicker its tool on and off
      // (and send a hide each time); only moving through the slides may go on while held.
      if (event.repeat && !binding.repeats) return;
      runPresenterAction(binding.action, closePalette);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  useEffect(() => {
    const { setShowHotkeys } = useAppStore.getState();
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Control") setShowHotkeys(true);
    };
    const onKeyUp = (event: KeyboardEvent) => {
      if (event.key === "Control") setShowHotkeys(false);
    };
    const onBlur = () => setShowHotkeys(false);
    window.addEventListener("keydown", onKeyDown);
    window.addEventListener("keyup", onKeyUp);
    window.addEventListener("blur", onBlur);
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      window.removeEventListener("keyup", onKeyUp);
      window.removeEventListener("blur", onBlur);
      setShowHotkeys(false);
    };
  }, []);

  const back = async () => {
    if (leavingRef.current) return;
    leavingRef.current = true;
    setLeaving(true);
    await useAppStore.getState().stopPresentation();
    leavePage(router.history, entriesAtOpen.current, () => {
      void router.navigate({ to: "/", replace: true });
    });
  };

  const openAudienceWindow = () => {
    commands.openAudienceWindow(useAppStore.getState().presentation.port).catch(() => {
      // Nothing to show: the presenter can press the button again or use the browser.
    });
  };

  const openBrowser = () => {
    const { port } = useAppStore.getState().presentation;
    openUrl(`http://localhost:${port}/audience`).catch(() => {
      // As with the audience window, a failure shows nothing.
    });
  };

  const togglePresenting = () => {
    // The clock starts with a closed thumbnail column and stops with an open one.
    setShowThumbnails(presenting);
    setPresenting(!presenting);
  };

  const onSlotClick = (slotId: string) => {
    pendingSlotId.current = slotId;
    fileInputRef.current?.click();
  };

  const onFileChosen = (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.currentTarget;
    const chosen = input.files?.[0];
    const slotId = pendingSlotId.current;
    if (chosen && slotId !== null) void uploadSlotImage(chosen, slotId);
    // Cleared so that choosing the same file again fires another change.
    input.value = "";
  };

  const thumbnailsShown = showThumbnails && !zenMode;

  return (
    <div
      data-slot="presenter-view"
      className="grid h-full grid-rows-[48px_minmax(0,1fr)] bg-[var(--bg-main)]"
    >
      <PresenterTopBar
        presenting={presenting}
        leaving={leaving}
        onBack={() => void back()}
        onOpenAudienceWindow={openAudienceWindow}
        onOpenBrowser={openBrowser}
        onTogglePresenting={togglePresenting}
      />
      <div
        className="grid min-h-0 gap-3 p-3"
        style={{ gridTemplateColumns: gridColumns(zenMode, showThumbnails) }}
      >
        {thumbnailsShown && (
          <aside aria-label="Slides" className="card-panel min-h-0 overflow-hidden">
            <SlideThumbnails
              slideCount={slideCount}
              currentSlide={currentSlide}
              onNavigate={navigateSlide}
              frameKey={stageKey}
            />
          </aside>
        )}
        <main className="relative flex min-h-0 min-w-0 flex-col gap-3">
          <div className="min-h-0 flex-1">
            <SlideStage
              frameKey={stageKey}
              deckScripts={deckScripts}
              slideIndex={currentSlide}
              laserPointerEnabled={laserPointerEnabled}
              onImageSlots={setImageSlots}
              className="h-full w-full rounded-[14px] border border-[var(--bg-border)] bg-[var(--bg-card)]"
            />
          </div>
          {imageError && (
            <div
              role="alert"
              data-slot="image-error"
              className="flex items-start gap-2 rounded-lg border border-red-500/30 bg-red-500/10 px-3 py-2 text-xs text-red-200"
            >
              <Icon name="broken_image" size={16} className="mt-px shrink-0 text-red-400" />
              <span className="min-w-0 flex-1 leading-relaxed break-words">{imageError}</span>
              <button
                type="button"
                title="Dismiss"
                aria-label="Dismiss"
                onClick={() => setImageError(null)}
                className="inline-flex size-5 shrink-0 items-center justify-center rounded text-red-300 hover:text-red-100"
              >
                <Icon name="close" size={14} />
              </button>
            </div>
          )}
          <PresenterToolbar
            showThumbnails={showThumbnails}
            onToggleThumbnails={() => setShowThumbnails((shown) => !shown)}
            zenMode={zenMode}
            onToggleZen={() => setZenMode((on) => !on)}
            paletteOpen={paletteOpen}
            onTogglePalette={() => setPaletteOpen((open) => !open)}
            onClosePalette={() => setPaletteOpen(false)}
            slideSlots={slideSlots}
            onSlotClick={onSlotClick}
          />
          {zenMode && (
            <FloatingNotes
              filePath={file}
              slideIndex={currentSlide}
              onClose={() => setZenMode(false)}
            />
          )}
        </main>
        {!zenMode && (
          <aside aria-label="Notes" className="flex min-h-0 flex-col gap-3">
            <SpeakerNotesEditor filePath={file} slideIndex={currentSlide} />
            <AudioRecorder filePath={file} slideIndex={currentSlide} />
          </aside>
        )}
      </div>
      <input
        ref={fileInputRef}
        type="file"
        accept={SLOT_IMAGE_TYPES}
        hidden
        data-slot="slot-file-input"
        onChange={onFileChosen}
      />
    </div>
  );
}
