import { THUMB_IFRAME_RADIUS } from "./presenterConstants";

/**
 * The thumbnails that carry a live frame: every index within `radius` of a visible one, inside
 * 0..count-1. Thumbnails are whole pages of the local server, so only these few may load.
 */
export function framedIndices(
  visible: Iterable<number>,
  count: number,
  radius: number = THUMB_IFRAME_RADIUS,
): Set<number> {
  const framed = new Set<number>();
  for (const index of visible) {
    const from = Math.max(0, index - radius);
    const to = Math.min(count - 1, index + radius);
    for (let i = from; i <= to; i++) framed.add(i);
  }
  return framed;
}
