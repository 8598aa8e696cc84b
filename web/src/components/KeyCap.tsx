import type { ReactNode } from "react";
import { mergeClassNames } from "@/lib/mergeClassNames";

/** A key or key combination drawn as a small raised cap. */
export function KeyCap({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <kbd
      data-slot="key-cap"
      className={mergeClassNames(
        "inline-flex h-5 min-w-5 shrink-0 items-center justify-center rounded-md border border-[var(--bg-border)] border-b-2 bg-[var(--bg-active)] px-1.5 font-sans text-[10px] leading-none font-semibold whitespace-nowrap text-[var(--text-secondary)]",
        className,
      )}
    >
      {children}
    </kbd>
  );
}
