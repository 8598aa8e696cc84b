// The spotlight: everything dark but a hard-edged circle around the pointer.
import { STAGE_WIDTH, type Point } from "./geometry";
import { SPOTLIGHT_RADII } from "./toolConstants";

/** The radius for the store's `spotlightSize`; an unknown size falls back to the middle one. */
export function spotlightRadius(size: number): number {
  const radii: readonly number[] = SPOTLIGHT_RADII;
  return radii[size] ?? SPOTLIGHT_RADII[1];
}

/** The layer's background: transparent inside the circle, dimmed outside, both stops at 100%. */
export function spotlightBackground(point: Point, radius: number): string {
  return `radial-gradient(circle ${radius * STAGE_WIDTH}px at ${point.x * 100}% ${point.y * 100}%, transparent 100%, rgba(0,0,0,0.75) 100%)`;
}
