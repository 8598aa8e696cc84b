import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useAppStore } from "@/store/useAppStore";
import { framedIndices } from "./thumbnailWindow";
import { ThumbnailItem } from "./ThumbnailItem";

export interface SlideThumbnailsProps {
  slideCount: number;
  currentSlide: number;
  onNavigate: (index: number) => void;
  /** Raising it loads the shown slide pages anew (after an image upload, to show the picture). */
  frameKey?: number;
}

/** Thumbnails within this margin above or below the scrolled view count as visible. */
const VISIBLE_MARGIN = "100px 0px";

/**
 * The column of slide thumbnails. It is its own scroll container, since the observer that picks
 * the framed items measures against it: a list that grew to its full height would see every item
 * and load every slide.
 */
export function SlideThumbnails({
  slideCount,
  currentSlide,
  onNavigate,
  frameKey = 0,
}: SlideThumbnailsProps) {
  const port = useAppStore((state) => state.presentation.port);
  const audioAvailable = useAppStore((state) => state.audio.audioAvailable);
  const listRef = useRef<HTMLDivElement>(null);
  const [visible, setVisible] = useState<ReadonlySet<number>>(() => new Set());

  // The items get one function for their whole life, which always calls the latest navigator,
  // so that a new function from the parent redraws none of them.
  const navigateRef = useRef(onNavigate);
  useLayoutEffect(() => {
    navigateRef.current = onNavigate;
  }, [onNavigate]);
  const navigate = useCallback((index: number) => navigateRef.current(index), []);

  useEffect(() => {
    const list = listRef.current;
    if (!list || slideCount === 0 || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(
      (entries) => {
        setVisible((previous) => {
          const next = new Set(previous);
          for (const entry of entries) {
            const index = Number((entry.target as HTMLElement).dataset.slideIndex);
            if (entry.isIntersecting) next.add(index);
            else next.delete(index);
          }
          return next;
        });
      },
      { root: list, rootMargin: VISIBLE_MARGIN },
    );
    list.querySelectorAll("[data-slide-index]").forEach((item) => observer.observe(item));
    return () => {
      observer.disconnect();
      setVisible(new Set());
    };
  }, [slideCount]);

  useEffect(() => {
    const item = listRef.current?.querySelector(`[data-slide-index="${currentSlide}"]`);
    item?.scrollIntoView?.({ block: "nearest", behavior: "smooth" });
  }, [currentSlide]);

  const framed = useMemo(() => framedIndices(visible, slideCount), [visible, slideCount]);

  if (slideCount === 0) {
    return (
      <div className="flex h-full items-center justify-center text-sm text-[var(--text-muted)]">
        Loading slides...
      </div>
    );
  }
  return (
    <div
      ref={listRef}
      data-slot="slide-thumbnails"
      className="flex h-full flex-col gap-2 overflow-y-auto p-2"
    >
      {Array.from({ length: slideCount }, (_, index) => (
        <ThumbnailItem
          key={index}
          index={index}
          isActive={index === currentSlide}
          hasAudio={audioAvailable[String(index)] === true}
          showIframe={framed.has(index)}
          port={port}
          frameKey={frameKey}
          onNavigate={navigate}
        />
      ))}
    </div>
  );
}
