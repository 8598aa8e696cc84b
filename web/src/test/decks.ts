import type { RecentFile } from "@/lib/deckTypes";

/** A library entry with sensible defaults; `name` follows from the path unless given. */
export function deck(path: string, fields: Partial<RecentFile> = {}): RecentFile {
  return {
    path,
    name: path.replace(/\\/g, "/").split("/").pop() ?? path,
    last_opened: "",
    slide_count: 0,
    format: "tessavaron",
    ...fields,
  };
}

/** `count` decks named talk-01.html, talk-02.html, … in one folder. */
export function decks(
  count: number,
  folder = "/home/ana/decks",
  fields: Partial<RecentFile> = {},
): RecentFile[] {
  return Array.from({ length: count }, (_, i) =>
    deck(`${folder}/talk-${String(i + 1).padStart(2, "0")}.html`, fields),
  );
}
