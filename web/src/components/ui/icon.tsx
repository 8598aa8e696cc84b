import type { CSSProperties } from "react";
import { mergeClassNames } from "@/lib/mergeClassNames";

export interface IconProps {
  /** The Material Icons ligature name, such as "folder_open". */
  name: string;
  /** Size in pixels; the surrounding text size when absent. */
  size?: number;
  className?: string;
  style?: CSSProperties;
}

/** A Material Icons glyph drawn from the bundled font by its ligature name. */
export function Icon({ name, size, className, style }: IconProps) {
  return (
    <span
      aria-hidden="true"
      data-slot="icon"
      data-icon-name={name}
      className={mergeClassNames("material-icons", className)}
      style={size ? { fontSize: size, ...style } : style}
    >
      {name}
    </span>
  );
}
