// The stage's coordinate system: a logical 1920 x 1080 slide, fitted into whatever box the
// presenter view gives it, with positions sent as fractions so that every viewer maps them onto
// its own size.

export const STAGE_WIDTH = 1920;
export const STAGE_HEIGHT = 1080;

export interface Point {
  x: number;
  y: number;
}

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The factor that fits the whole stage into a box, keeping 16:9 with bars on the long side. */
export function fitScale(boxWidth: number, boxHeight: number): number {
  const scale = Math.min(boxWidth / STAGE_WIDTH, boxHeight / STAGE_HEIGHT);
  return Number.isFinite(scale) && scale > 0 ? scale : 0;
}

function clampUnit(value: number): number {
  if (!(value > 0)) return 0; // also NaN, from a rectangle with no size
  return value < 1 ? value : 1;
}

/**
 * A pointer's position as fractions 0..1 of the on-screen rectangle it lies over, clamped: a
 * pointer event may report a position just outside the element it was delivered to.
 */
export function pointerFraction(clientX: number, clientY: number, rect: Rect): Point {
  return {
    x: clampUnit((clientX - rect.left) / rect.width),
    y: clampUnit((clientY - rect.top) / rect.height),
  };
}
