import { useCallback, useEffect, useRef, useState, type PointerEvent } from "react";
import { mergeClassNames } from "@/lib/mergeClassNames";
import { useAppStore, type AnnotationTool } from "@/store/useAppStore";
import { StageAnnotator } from "./annotator";
import { sendCursor, sendDraw } from "./broadcast";
import { toolCursor } from "./cursors";
import { slotsOfReport, slotsOfSlidePage, type ImageSlot } from "../imageSlots";
import { sheetInset } from "../sheetInset";
import { useFitScale } from "../useFitScale";
import { pointerFraction, STAGE_HEIGHT, STAGE_WIDTH } from "./geometry";

export interface SlideStageProps {
  /** The zero-based slide to show. */
  slideIndex: number;
  /** Classes for the outer box; they win over the stage's own where both set the same thing. */
  className?: string;
  /** The annotation tools are on: the overlay takes the pointer. */
  laserPointerEnabled?: boolean;
  /**
   * Raising it loads the preview frame anew (after an image upload, to show the picture) while
   * the stage itself, and the presenter's drawing on it, stay.
   */
  frameKey?: number;
  /** The deck's image slots, each time the deck in the preview frame reports them. */
  onImageSlots?: (slots: ImageSlot[]) => void;
  /**
   * False: the frame shows the slide's own page ("/slide/N", as the thumbnails do), in which no
   * script of the deck runs; a deck that stopped answering cannot stop the console again.
   */
  deckScripts?: boolean;
}

const LASER_DOT_BACKGROUND =
  "radial-gradient(circle, rgba(255,50,50,1) 0%, rgba(255,50,50,0.6) 40%, rgba(255,0,0,0) 70%)";

/**
 * The presenter's large slide: the deck in a preview frame of the local server, moved from slide
 * to slide by window messages, and while the tools are on an overlay on which the presenter
 * draws and points; every stroke and pointer is mirrored to the viewers.
 */
export function SlideStage({
  slideIndex,
  className,
  laserPointerEnabled = false,
  frameKey = 0,
  onImageSlots,
  deckScripts = true,
}: SlideStageProps) {
  const port = useAppStore((state) => state.presentation.port);
  const tool = useAppStore((state) => state.currentTool);
  const color = useAppStore((state) => state.toolColor);
  const spotlightSize = useAppStore((state) => state.spotlightSize);
  const clearCanvasFlag = useAppStore((state) => state.clearCanvasFlag);

  const [annotator] = useState(
    () => new StageAnnotator({ output: { draw: sendDraw, cursor: sendCursor } }),
  );
  const boxRef = useRef<HTMLDivElement>(null);
  const frameRef = useRef<HTMLIFrameElement>(null);
  const frameLoaded = useRef(false);
  const slideRef = useRef(slideIndex);
  const scale = useFitScale(boxRef, 1);
  // The white sheet is laid once the frame holds its deck, so that a dark deck does not flash
  // white while it loads.
  const [loadedFrameKey, setLoadedFrameKey] = useState<number | null>(null);

  const showSlide = useCallback((slide: number) => {
    frameRef.current?.contentWindow?.postMessage({ type: "navigate", slide }, "*");
  }, []);

  // The frame's address never changes: the deck loads once and is then moved by messages.
  useEffect(() => {
    slideRef.current = slideIndex;
    if (frameLoaded.current) showSlide(slideIndex);
  }, [slideIndex, showSlide]);

  // Only the deck's own page in the preview frame reports slots. Any page may post to this
  // window: a frame the deck nests, a thumbnail, another window. Their reports are not the
  // deck's, and a forged one of hundreds of slots would fill the toolbar.
  const onImageSlotsRef = useRef(onImageSlots);
  useEffect(() => {
    onImageSlotsRef.current = onImageSlots;
  }, [onImageSlots]);
  useEffect(() => {
    const onMessage = (event: MessageEvent) => {
      const stageWindow = frameRef.current?.contentWindow;
      if (!stageWindow || event.source !== stageWindow) return;
      const slots = slotsOfReport(event.data);
      if (slots) onImageSlotsRef.current?.(slots);
    };
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, []);

  const onFrameLoad = () => {
    setLoadedFrameKey(frameKey);
    frameLoaded.current = true;
    showSlide(slideRef.current);
    // A slide page runs none of the deck's scripts: the server's reading of it names its slots.
    if (!deckScripts) {
      const slide = slideIndex;
      void slotsOfSlidePage(port, slide).then((slots) => {
        if (slideRef.current === slide) onImageSlotsRef.current?.(slots);
      });
    }
  };

  // The presenter's keys are read by this page: a frame that kept the focus would take them
  // for the deck, which would then move on its own while the console and the viewers stay. A
  // deck script may focus itself, so the focus is handed straight back whenever it lands there.
  useEffect(() => {
    let pending = 0;
    const giveFocusBack = () => {
      const frame = frameRef.current;
      if (!frame || document.activeElement !== frame) return;
      frame.blur();
      window.focus();
    };
    const onBlur = () => {
      giveFocusBack();
      // Some engines move the active element only after the window's blur has been dispatched.
      window.clearTimeout(pending);
      pending = window.setTimeout(giveFocusBack, 0);
    };
    window.addEventListener("blur", onBlur);
    return () => {
      window.removeEventListener("blur", onBlur);
      window.clearTimeout(pending);
    };
  }, []);

  useEffect(() => {
    annotator.update({ enabled: laserPointerEnabled, tool, color, spotlightSize });
  }, [annotator, laserPointerEnabled, tool, color, spotlightSize]);

  // Strokes never outlive their slide; the viewers clear on their own navigate, and a clear is
  // announced by whoever raised the pulse.
  useEffect(() => {
    annotator.clear();
  }, [annotator, slideIndex, clearCanvasFlag]);

  useEffect(() => () => annotator.dispose(), [annotator]);

  return (
    <div
      ref={boxRef}
      className={mergeClassNames("relative overflow-hidden rounded-lg bg-black", className)}
    >
      <div
        data-slot="stage"
        className="absolute top-1/2 left-1/2"
        style={{
          width: STAGE_WIDTH,
          height: STAGE_HEIGHT,
          transform: `translate(-50%, -50%) scale(${scale})`,
        }}
      >
        {loadedFrameKey === frameKey && (
          <div
            aria-hidden="true"
            data-slot="stage-sheet"
            className="pointer-events-none absolute bg-white"
            style={{ inset: sheetInset(scale) }}
          />
        )}
        <iframe
          key={deckScripts ? frameKey : `${frameKey}-${slideIndex}`}
          ref={frameRef}
          src={
            deckScripts
              ? `http://localhost:${port}/?preview=true&slide=0`
              : `http://localhost:${port}/slide/${slideIndex}`
          }
          sandbox={deckScripts ? undefined : "allow-same-origin"}
          title={`Slide ${slideIndex + 1}`}
          tabIndex={-1}
          onLoad={onFrameLoad}
          className="pointer-events-none absolute inset-0 h-full w-full border-0"
        />
        {/* Outside the overlay, so that the strokes stay when the tools go off, as on the
            viewers, until a clear or a slide change. */}
        <StageCanvas slot="drawing-canvas" attach={annotator.attachDrawingCanvas} />
        {laserPointerEnabled && <ToolOverlay annotator={annotator} tool={tool} />}
      </div>
    </div>
  );
}

/** A canvas of the stage's own size over the whole slide, letting the pointer through. */
function StageCanvas({
  slot,
  attach,
}: {
  slot: string;
  attach: (canvas: HTMLCanvasElement | null) => void;
}) {
  return (
    <canvas
      ref={attach}
      data-slot={slot}
      width={STAGE_WIDTH}
      height={STAGE_HEIGHT}
      className="pointer-events-none absolute inset-0 h-full w-full"
    />
  );
}

function ToolOverlay({ annotator, tool }: { annotator: StageAnnotator; tool: AnnotationTool }) {
  const at = (event: PointerEvent<HTMLDivElement>) =>
    pointerFraction(event.clientX, event.clientY, event.currentTarget.getBoundingClientRect());

  return (
    <div
      data-slot="tool-overlay"
      className="absolute inset-0 touch-none select-none"
      style={{ cursor: toolCursor(tool) }}
      onPointerDown={(event) => {
        if (event.button === 0) annotator.pointerDown(at(event), event.pointerId);
      }}
      onPointerMove={(event) => annotator.pointerMove(at(event), event.pointerId)}
      onPointerUp={(event) => annotator.pointerUp(event.pointerId)}
      onPointerCancel={(event) => annotator.pointerUp(event.pointerId)}
      onPointerLeave={(event) => annotator.pointerLeave(event.pointerId)}
      onDoubleClick={() => annotator.doubleClick()}
    >
      {tool === "spotlight" && (
        <div
          ref={annotator.attachSpotlight}
          data-slot="spotlight"
          className="pointer-events-none absolute inset-0"
          style={{ zIndex: 2, opacity: 0, transition: "opacity 200ms" }}
        />
      )}
      {tool === "laser" && (
        <>
          <StageCanvas slot="trail-canvas" attach={annotator.attachTrailCanvas} />
          <div
            ref={annotator.attachDot}
            data-slot="laser-dot"
            className="pointer-events-none absolute rounded-full"
            style={{
              width: 12,
              height: 12,
              left: 0,
              top: 0,
              background: LASER_DOT_BACKGROUND,
              boxShadow: "0 0 8px 4px rgba(255,0,0,0.3)",
              transform: "translate(-50%, -50%)",
              opacity: 0,
            }}
          />
        </>
      )}
    </div>
  );
}
