// Display helpers for deck paths, which arrive as the native side wrote them (either separator).

function forwardSlashes(path: string): string {
  return path.replace(/\\/g, "/");
}

/** The last component of a path, or "" when the path ends in a separator. */
export function lastPathComponent(path: string): string {
  const normalised = forwardSlashes(path);
  return normalised.slice(normalised.lastIndexOf("/") + 1);
}

/** The folder of a deck for its row: forward slashes, a home folder under /Users/ as "~", a trailing "/". */
export function displayDirectory(path: string): string {
  const normalised = forwardSlashes(path);
  const folder = normalised.slice(0, Math.max(normalised.lastIndexOf("/"), 0));
  return `${folder.replace(/^\/Users\/[^/]+/, "~")}/`;
}

/** The day a deck was last opened, in the local time zone ("Mar 5"); "" when unknown. */
export function formatOpenedDate(lastOpened: string): string {
  if (!lastOpened) return "";
  const date = new Date(lastOpened);
  if (Number.isNaN(date.getTime())) return "";
  return date.toLocaleDateString("en-US", { month: "short", day: "numeric" });
}

/** A watched folder as listed: forward slashes, a home folder under /Users/ as "~". */
export function displayFolder(path: string): string {
  return forwardSlashes(path).replace(/^\/Users\/[^/]+/, "~");
}
