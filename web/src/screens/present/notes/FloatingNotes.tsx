import { useEffect, useRef, useState } from "react";
import type { MouseEvent as ReactMouseEvent } from "react";
import { Icon } from "@/components/ui/icon";
import { commands } from "@/lib/commands";
import { mergeClassNames } from "@/lib/mergeClassNames";
import { renderNoteHtml } from "./renderNote";
import "./notes.css";

export interface FloatingNotesProps {
  filePath: string;
  slideIndex: number;
  onClose: () => void;
}

interface Point {
  x: number;
  y: number;
}

/** The read-only notes card of zen mode, dragged by its header. */
export function FloatingNotes({ filePath, slideIndex, onClose }: FloatingNotesProps) {
  const [html, setHtml] = useState("");
  const [position, setPosition] = useState<Point>(() => ({ x: window.innerWidth - 340, y: 80 }));
  const [dragging, setDragging] = useState(false);
  const offsetRef = useRef<Point>({ x: 0, y: 0 });

  useEffect(() => {
    let active = true;
    commands
      .loadNotes(filePath)
      .then((notes) => {
        if (active) setHtml(renderNoteHtml(notes[String(slideIndex)]));
      })
      .catch(() => {
        if (active) setHtml("");
      });
    return () => {
      active = false;
    };
  }, [filePath, slideIndex]);

  useEffect(() => {
    if (!dragging) return;
    const onMove = (event: MouseEvent) =>
      setPosition({
        x: event.clientX - offsetRef.current.x,
        y: event.clientY - offsetRef.current.y,
      });
    const onUp = () => setDragging(false);
    const previousCursor = document.body.style.cursor;
    document.body.style.cursor = "grabbing";
    document.addEventListener("mousemove", onMove);
    document.addEventListener("mouseup", onUp);
    return () => {
      document.body.style.cursor = previousCursor;
      document.removeEventListener("mousemove", onMove);
      document.removeEventListener("mouseup", onUp);
    };
  }, [dragging]);

  const startDrag = (event: ReactMouseEvent) => {
    if (event.button !== 0) return;
    offsetRef.current = { x: event.clientX - position.x, y: event.clientY - position.y };
    setDragging(true);
  };

  return (
    <aside
      data-slot="floating-notes"
      aria-label="Floating notes"
      className={mergeClassNames(
        "fixed z-40 w-72 overflow-hidden rounded-2xl border border-white/10 bg-[var(--bg-card)] shadow-2xl",
        dragging && "select-none",
      )}
      style={{ left: position.x, top: position.y }}
    >
      <header
        data-slot="floating-notes-header"
        className="flex cursor-grab items-center gap-1.5 border-b border-white/10 px-3 py-2"
        onMouseDown={startDrag}
      >
        <Icon name="drag_indicator" size={16} className="text-[var(--text-muted)]" />
        <span className="section-label flex-1">Notes</span>
        <button
          type="button"
          aria-label="Close notes"
          title="Close notes"
          className="inline-flex size-6 items-center justify-center rounded-md text-[var(--text-muted)] hover:bg-[var(--bg-card-hover)] hover:text-[var(--text-primary)]"
          onMouseDown={(event) => event.stopPropagation()}
          onClick={onClose}
        >
          <Icon name="close" size={16} />
        </button>
      </header>
      <div className="max-h-[60vh] overflow-y-auto px-4 py-3">
        {html ? (
          <div
            className="prose-notes text-[16px] leading-[1.7] font-semibold break-words text-white"
            // Sanitised by DOMPurify in renderNoteHtml.
            dangerouslySetInnerHTML={{ __html: html }}
          />
        ) : (
          <p className="text-xs text-[var(--text-muted)] italic">No notes for this slide</p>
        )}
      </div>
    </aside>
  );
}
