import { useEffect, useRef } from "react";
import { mergeClassNames } from "@/lib/mergeClassNames";
import { useAppStore } from "@/store/useAppStore";
import { TOOL_COLORS } from "./presenterConstants";

export interface ColorPaletteProps {
  onClose: () => void;
}

/**
 * The pen and highlighter colours, in a card above the colour button. A swatch sets the colour
 * and leaves the palette open; a click outside closes it. Escape is the keyboard map's.
 */
export function ColorPalette({ onClose }: ColorPaletteProps) {
  const toolColor = useAppStore((state) => state.toolColor);
  const cardRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  useEffect(() => {
    closeRef.current = onClose;
  }, [onClose]);

  useEffect(() => {
    const onDocumentClick = (event: MouseEvent) => {
      if (!cardRef.current?.contains(event.target as Node)) closeRef.current();
    };
    // Armed one tick late, once the click that opened the palette has passed.
    const timer = window.setTimeout(() => document.addEventListener("click", onDocumentClick), 0);
    return () => {
      window.clearTimeout(timer);
      document.removeEventListener("click", onDocumentClick);
    };
  }, []);

  return (
    <div
      ref={cardRef}
      role="dialog"
      aria-label="Colors"
      data-slot="color-palette"
      onClick={(event) => event.stopPropagation()}
      className="card-panel absolute bottom-full left-1/2 z-50 mb-2 flex -translate-x-1/2 gap-1.5 p-2 shadow-2xl shadow-black/50"
    >
      {TOOL_COLORS.map((color) => (
        <button
          key={color}
          type="button"
          title={color}
          aria-label={color}
          aria-pressed={color === toolColor}
          onClick={() => useAppStore.getState().setToolColor(color)}
          className={mergeClassNames(
            "size-6 rounded-full ring-2 ring-offset-2 ring-offset-[var(--bg-card)]",
            color === toolColor ? "ring-white" : "ring-transparent",
          )}
          style={{ backgroundColor: color }}
        />
      ))}
    </div>
  );
}
