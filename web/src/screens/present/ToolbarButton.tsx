import type { ReactNode } from "react";
import { Button } from "@/components/ui/button";
import { mergeClassNames } from "@/lib/mergeClassNames";

/**
 * The active looks of the toolbar: each a colour family at 20% with its lighter shade as text.
 * Every hover background is repeated under `dark:`, or the ghost variant's dark hover would win.
 */
export const TOOL_TINTS = {
  brand:
    "bg-[var(--brand)] text-black hover:bg-[var(--brand)]/85 dark:hover:bg-[var(--brand)]/85 hover:text-black",
  red: "bg-red-500/20 text-red-400 hover:bg-red-500/30 dark:hover:bg-red-500/30 hover:text-red-400",
  blue: "bg-blue-500/20 text-blue-400 hover:bg-blue-500/30 dark:hover:bg-blue-500/30 hover:text-blue-400",
  yellow:
    "bg-yellow-500/20 text-yellow-400 hover:bg-yellow-500/30 dark:hover:bg-yellow-500/30 hover:text-yellow-400",
  purple:
    "bg-purple-500/20 text-purple-400 hover:bg-purple-500/30 dark:hover:bg-purple-500/30 hover:text-purple-400",
  amber:
    "bg-amber-500/20 text-amber-400 hover:bg-amber-500/30 dark:hover:bg-amber-500/30 hover:text-amber-400",
  cyan: "bg-cyan-500/20 text-cyan-400 hover:bg-cyan-500/30 dark:hover:bg-cyan-500/30 hover:text-cyan-400",
  emerald:
    "bg-emerald-500/20 text-emerald-400 hover:bg-emerald-500/30 dark:hover:bg-emerald-500/30 hover:text-emerald-400",
} as const;

export type ToolTint = keyof typeof TOOL_TINTS;

const PLAIN_LOOK =
  "bg-[var(--bg-active)] text-white hover:bg-[var(--bg-card-hover)] dark:hover:bg-[var(--bg-card-hover)] hover:text-white";

export interface ToolbarButtonProps {
  title: string;
  onClick: () => void;
  /** The tint to show now; the plain look without one. */
  tint?: ToolTint;
  /** For buttons that turn something on and off: whether it is on. */
  pressed?: boolean;
  children: ReactNode;
}

export function ToolbarButton({ title, onClick, tint, pressed, children }: ToolbarButtonProps) {
  const look = tint ? TOOL_TINTS[tint] : PLAIN_LOOK;
  return (
    <Button
      variant="ghost"
      size="icon"
      title={title}
      aria-label={title}
      aria-pressed={pressed}
      onClick={onClick}
      className={mergeClassNames("size-9", look)}
    >
      {children}
    </Button>
  );
}

export function ToolbarRule() {
  return <span aria-hidden="true" className="mx-0.5 h-6 w-px shrink-0 bg-[var(--bg-border)]" />;
}
