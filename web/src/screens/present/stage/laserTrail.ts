// The presenter's own laser trail: every point stays bright for a while and then fades, so the
// trail wears away from its tail while it is drawn and vanishes by itself once released. It runs
// one animation-frame loop only while there is something to draw.
import type { Point } from "./geometry";
import { clearLayer } from "./drawingLayer";
import { LASER_COLOR, LASER_TRAIL_WIDTH } from "./toolConstants";

export const TRAIL_HOLD_MS = 1500;
export const TRAIL_FADE_MS = 800;
export const TRAIL_LIFETIME_MS = TRAIL_HOLD_MS + TRAIL_FADE_MS;

export interface TrailPoint extends Point {
  time: number;
}

/** Full strength while young, then a linear fade to nothing. */
export function trailOpacity(age: number): number {
  return age < TRAIL_HOLD_MS ? 1 : 1 - (age - TRAIL_HOLD_MS) / TRAIL_FADE_MS;
}

/** Drops points from the front, oldest first, while they have outlived the trail. */
export function pruneTrail(points: TrailPoint[], now: number) {
  let expired = 0;
  while (expired < points.length && now - points[expired]!.time > TRAIL_LIFETIME_MS) expired++;
  if (expired > 0) points.splice(0, expired);
}

export function drawTrail(
  ctx: CanvasRenderingContext2D,
  points: readonly TrailPoint[],
  now: number,
) {
  const { width, height } = ctx.canvas;
  ctx.globalCompositeOperation = "source-over";
  ctx.strokeStyle = LASER_COLOR;
  ctx.lineWidth = LASER_TRAIL_WIDTH * width;
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  for (let i = 1; i < points.length; i++) {
    const from = points[i - 1]!;
    const to = points[i]!;
    const opacity = trailOpacity(now - to.time);
    if (opacity <= 0) continue;
    ctx.globalAlpha = opacity;
    ctx.beginPath();
    ctx.moveTo(from.x * width, from.y * height);
    ctx.lineTo(to.x * width, to.y * height);
    ctx.stroke();
  }
  ctx.globalAlpha = 1;
}

export interface FrameScheduler {
  request(callback: () => void): number;
  cancel(handle: number): void;
}

export const animationFrames: FrameScheduler = {
  request: (callback) => requestAnimationFrame(callback),
  cancel: (handle) => cancelAnimationFrame(handle),
};

export class LaserTrail {
  private ctx: CanvasRenderingContext2D | null = null;
  private points: TrailPoint[] = [];
  private held = false;
  private pending: number | null = null;

  constructor(
    private readonly frames: FrameScheduler,
    private readonly now: () => number,
  ) {}

  /** The trail canvas, or null once it is gone (another tool, or the tools off). */
  setContext(ctx: CanvasRenderingContext2D | null) {
    this.ctx = ctx;
  }

  /** A new trail from the point; what was left of an earlier one is dropped. */
  begin(point: Point) {
    this.held = true;
    this.points = [{ ...point, time: this.now() }];
    this.run();
  }

  add(point: Point) {
    this.points.push({ ...point, time: this.now() });
    // A clear during the drag stopped the loop; the rest of the drag must still show.
    this.run();
  }

  /** The pointer let go: the trail goes on fading by itself. */
  release() {
    this.held = false;
  }

  /** Wipes the trail at once (slide change, clear). */
  clear() {
    this.stop();
    this.points = [];
    if (this.ctx) clearLayer(this.ctx);
  }

  stop() {
    if (this.pending !== null) this.frames.cancel(this.pending);
    this.pending = null;
  }

  get running(): boolean {
    return this.pending !== null;
  }

  private run() {
    if (this.pending === null) this.pending = this.frames.request(this.frame);
  }

  private readonly frame = () => {
    this.pending = null;
    const ctx = this.ctx;
    if (!ctx) return;
    clearLayer(ctx);
    const now = this.now();
    pruneTrail(this.points, now);
    if (this.points.length < 2) {
      if (this.held) this.run();
      else this.points = [];
      return;
    }
    drawTrail(ctx, this.points, now);
    this.run();
  };
}
