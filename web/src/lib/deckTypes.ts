// Records of the deck library as the native commands answer them (snake_case keys).

/** A deck format name: "tessavaron", "frontend-slides" or "unknown". */
export type DeckFormat = string;

export interface RecentFile {
  path: string;
  name: string;
  last_opened: string;
  slide_count: number;
  format?: DeckFormat | null;
}

export type DeckSource = "recent" | "watched";

export interface DeckListEntry extends RecentFile {
  source: DeckSource;
}

export interface ValidationResult {
  valid: boolean;
  slide_count: number;
  error?: string | null;
  format?: DeckFormat | null;
}
