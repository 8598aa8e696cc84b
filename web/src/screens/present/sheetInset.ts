/**
 * How far, in the frame's own pixels, the white sheet under a deck frame scaled by `scale` stays
 * inside the frame's edges: one device pixel. The sheet shows wherever the deck paints no
 * background, as a browser's page does; a pixel that the scaled frame covers only in part then
 * shows the deck over what lies around the frame, not a seam of white blended into a dark deck's
 * edge.
 */
export function sheetInset(scale: number, pixelRatio = window.devicePixelRatio || 1): number {
  return scale > 0 ? 1 / (scale * pixelRatio) : 0;
}
