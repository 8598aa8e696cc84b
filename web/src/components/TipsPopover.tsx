import { useEffect, useRef, useState } from "react";
import { Icon } from "@/components/ui/icon";
import { mergeClassNames } from "@/lib/mergeClassNames";
import { KeyCap } from "./KeyCap";

export interface Tip {
  keys: string;
  label: string;
}

export function TipsPopover({ tips }: { tips: readonly Tip[] }) {
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: MouseEvent) => {
      if (!rootRef.current?.contains(event.target as Node)) setOpen(false);
    };
    const onKeyDown = (event: KeyboardEvent) => {
      // The key goes on to the screen's own listeners: in the presenter view the same Escape
      // turns the tools off, as it does with the popover closed.
      if (event.key === "Escape") setOpen(false);
    };
    // Attached one tick late so that the click which opened the popover does not close it again.
    const timer = window.setTimeout(() => document.addEventListener("click", onPointerDown), 0);
    document.addEventListener("keydown", onKeyDown);
    return () => {
      window.clearTimeout(timer);
      document.removeEventListener("click", onPointerDown);
      document.removeEventListener("keydown", onKeyDown);
    };
  }, [open]);

  return (
    <div ref={rootRef} className="relative" data-slot="tips-popover">
      <button
        type="button"
        title="Tips & Shortcuts"
        aria-expanded={open}
        onClick={() => setOpen((wasOpen) => !wasOpen)}
        className={mergeClassNames(
          "inline-flex size-7 items-center justify-center rounded-lg text-[var(--text-muted)] transition-colors hover:bg-[var(--bg-active)] hover:text-[var(--text-primary)]",
          open && "bg-[var(--bg-active)] text-[var(--brand)]",
        )}
      >
        <Icon name="lightbulb" size={16} />
      </button>
      {open && (
        <div
          role="dialog"
          aria-label="Tips & Shortcuts"
          className="card-panel absolute top-full right-0 z-50 mt-2 max-h-64 w-64 overflow-y-auto p-3 shadow-2xl shadow-black/50"
        >
          <div className="section-label mb-2">Tips &amp; Shortcuts</div>
          <ul className="flex flex-col gap-1">
            {tips.map((tip) => (
              <li
                key={`${tip.keys}-${tip.label}`}
                className="flex items-center justify-between gap-3 rounded-md px-1 py-1 text-xs text-[var(--text-secondary)]"
              >
                <span>{tip.label}</span>
                <KeyCap>{tip.keys}</KeyCap>
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}
