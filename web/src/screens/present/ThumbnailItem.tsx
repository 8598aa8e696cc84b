import { memo, useRef, useState } from "react";
import { Icon } from "@/components/ui/icon";
import { mergeClassNames } from "@/lib/mergeClassNames";
import { THUMB_RENDER_HEIGHT, THUMB_RENDER_WIDTH, THUMB_WIDTH } from "./presenterConstants";
import { useFitScale } from "./useFitScale";

export interface ThumbnailItemProps {
  index: number;
  isActive: boolean;
  hasAudio: boolean;
  showIframe: boolean;
  port: number;
  /** Raising it loads the slide page anew. */
  frameKey?: number;
  onNavigate: (index: number) => void;
}

/** One slide of the thumbnail column; memoised, so moving through the deck redraws only two. */
export const ThumbnailItem = memo(function ThumbnailItem({
  index,
  isActive,
  hasAudio,
  showIframe,
  port,
  frameKey = 0,
  onNavigate,
}: ThumbnailItemProps) {
  const boxRef = useRef<HTMLDivElement>(null);
  const scale = useFitScale(boxRef, THUMB_WIDTH / THUMB_RENDER_WIDTH);
  return (
    <button
      type="button"
      data-slide-index={index}
      aria-current={isActive ? "true" : undefined}
      onClick={() => onNavigate(index)}
      className={mergeClassNames(
        "relative block w-full shrink-0 overflow-hidden rounded-lg border-2 text-left transition-colors",
        isActive
          ? "border-[var(--brand)] shadow-[0_0_12px_rgba(34,197,94,0.2)]"
          : "border-transparent hover:border-[var(--bg-border)]",
      )}
    >
      {/* The badges sit in a strip of their own above the slide, so that they cover none of
          its text: slides put their titles at the top left. */}
      <div className="flex h-6 items-center justify-between px-0.5">
        <span
          data-slot="slide-number"
          className={mergeClassNames(
            "flex size-5 items-center justify-center rounded text-[9px] font-semibold",
            isActive ? "bg-[var(--brand)] text-black" : "bg-black/60 text-[var(--text-secondary)]",
          )}
        >
          {index + 1}
        </span>
        {hasAudio && (
          <span
            data-slot="audio-badge"
            className="flex size-5 items-center justify-center rounded bg-red-500/80 text-white"
          >
            <Icon name="mic" size={11} />
          </span>
        )}
      </div>
      <div
        ref={boxRef}
        data-slot="thumbnail-slide"
        className="relative aspect-video w-full overflow-hidden bg-[#0b0e14]"
      >
        {showIframe ? (
          <ThumbnailFrame index={index} port={port} scale={scale} frameKey={frameKey} />
        ) : (
          <div className="absolute inset-0 flex items-center justify-center text-xs text-[var(--text-muted)]">
            {index + 1}
          </div>
        )}
      </div>
    </button>
  );
});

/**
 * The live slide page of a thumbnail, laid out at the stage's size and scaled into its box. Once
 * it has loaded, a white sheet lies under it for a deck that paints no background (not before,
 * so that a dark deck does not flash white while it loads), a pixel short of the box's edges so
 * that a dark deck gets no light seam where the frame ends inside one.
 */
function ThumbnailFrame({
  index,
  port,
  scale,
  frameKey,
}: {
  index: number;
  port: number;
  scale: number;
  frameKey: number;
}) {
  const [loaded, setLoaded] = useState(false);
  return (
    <>
      {loaded && <div aria-hidden="true" className="absolute inset-px bg-white" />}
      {/* A new frame, not the same one told to reload: the page it loads holds the pictures
          stored by then. */}
      <iframe
        key={frameKey}
        src={`http://localhost:${port}/slide/${index}`}
        title={`Slide ${index + 1}`}
        loading="lazy"
        sandbox="allow-same-origin"
        tabIndex={-1}
        onLoad={() => setLoaded(true)}
        className="pointer-events-none absolute top-0 left-0 origin-top-left border-0"
        style={{
          width: THUMB_RENDER_WIDTH,
          height: THUMB_RENDER_HEIGHT,
          transform: `scale(${scale})`,
        }}
      />
    </>
  );
}
