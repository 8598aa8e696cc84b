import { useEffect, useState, type RefObject } from "react";
import { fitScale } from "./stage/geometry";

/**
 * The factor that fits a slide laid out at the stage's 1920 x 1080 into the box, kept in step
 * with the box's size; `initial` holds until the box is first measured.
 */
export function useFitScale(boxRef: RefObject<HTMLElement | null>, initial: number): number {
  const [scale, setScale] = useState(initial);
  useEffect(() => {
    const box = boxRef.current;
    if (!box || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(([entry]) => {
      if (entry) setScale(fitScale(entry.contentRect.width, entry.contentRect.height));
    });
    observer.observe(box);
    return () => observer.disconnect();
  }, [boxRef]);
  return scale;
}
