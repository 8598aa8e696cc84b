export interface FormatBadge {
  label: string;
  title: string;
  className: string;
}

export const FORMAT_BADGES: Readonly<
  Record<"tessavaron" | "frontend-slides" | "unknown", FormatBadge>
> = {
  tessavaron: {
    label: "T",
    title: "Created by tessavaron skill",
    className: "bg-[var(--brand)]/15 text-[var(--brand)]",
  },
  "frontend-slides": {
    label: "F",
    title: "Created by frontend-slides skill · Basic compatibility",
    className: "bg-blue-500/15 text-blue-400",
  },
  unknown: {
    label: "?",
    title: "Unknown format",
    className: "bg-amber-500/15 text-amber-400",
  },
};

/** The badge of a deck row: none without a format, "unknown" for a name the library does not know. */
export function badgeForFormat(format: string | null | undefined): FormatBadge | null {
  if (format === undefined || format === null) return null;
  return Object.hasOwn(FORMAT_BADGES, format)
    ? FORMAT_BADGES[format as keyof typeof FORMAT_BADGES]
    : FORMAT_BADGES.unknown;
}
