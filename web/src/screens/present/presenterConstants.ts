/** The pen and highlighter palette, in display order; the first is the store's initial colour. */
export const TOOL_COLORS = [
  "#ff0000",
  "#ff6b00",
  "#facc15",
  "#22c55e",
  "#3b82f6",
  "#a855f7",
  "#ffffff",
] as const;

/**
 * The size at which a thumbnail frame lays out its slide before it is scaled into its box: the
 * stage's, so that a deck sized in pixels shows in the column as the audience sees it.
 */
export const THUMB_RENDER_WIDTH = 1920;
export const THUMB_RENDER_HEIGHT = 1080;
/** The thumbnail's width on screen, until its box has been measured. */
export const THUMB_WIDTH = 160;
/** How many neighbours on each side of a visible thumbnail also get a live frame. */
export const THUMB_IFRAME_RADIUS = 2;

/** What the hidden file chooser of the image-slot buttons offers. */
export const SLOT_IMAGE_TYPES = "image/png,image/jpeg,image/gif,image/webp,image/svg+xml";
