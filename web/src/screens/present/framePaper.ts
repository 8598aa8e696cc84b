/**
 * The background of a frame that shows a deck scaled by `scale`: white, as a browser gives a
 * page, wherever the deck paints none. The white stops one device pixel short of the frame's
 * edges, so that a pixel the scaled frame covers only in part shows the deck over whatever lies
 * around the frame, as it would without a background, not a seam of white blended into a dark
 * deck's edge.
 */
export function framePaper(scale: number, pixelRatio = window.devicePixelRatio || 1): string {
  const side = scale > 0 ? `calc(100% - ${2 / (scale * pixelRatio)}px)` : "100%";
  return `linear-gradient(#fff, #fff) center / ${side} ${side} no-repeat`;
}
