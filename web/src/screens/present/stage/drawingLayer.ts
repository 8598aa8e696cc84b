// Pen, highlighter and eraser on the stage's drawing canvas. Points are fractions of the canvas,
// widths fractions of its width, so the strokes land where the viewers draw theirs.
import type { Point } from "./geometry";
import { ERASER_RADIUS, HIGHLIGHTER_OPACITY, HIGHLIGHTER_WIDTH, PEN_WIDTH } from "./toolConstants";

type Context = CanvasRenderingContext2D;

function toPixels(ctx: Context, point: Point): Point {
  return { x: point.x * ctx.canvas.width, y: point.y * ctx.canvas.height };
}

function setStroke(ctx: Context, color: string, widthFraction: number, opacity: number) {
  ctx.globalCompositeOperation = "source-over";
  ctx.globalAlpha = opacity;
  ctx.strokeStyle = color;
  ctx.lineWidth = widthFraction * ctx.canvas.width;
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
}

export function clearLayer(ctx: Context) {
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
}

/** One pen segment; the style is set each time because the eraser changes the composition. */
export function drawPenSegment(ctx: Context, from: Point, to: Point, color: string) {
  const a = toPixels(ctx, from);
  const b = toPixels(ctx, to);
  setStroke(ctx, color, PEN_WIDTH, 1);
  ctx.beginPath();
  ctx.moveTo(a.x, a.y);
  ctx.lineTo(b.x, b.y);
  ctx.stroke();
}

/** Removes a disc of the eraser's radius around the point. */
export function eraseAt(ctx: Context, point: Point) {
  const centre = toPixels(ctx, point);
  ctx.save();
  ctx.globalCompositeOperation = "destination-out";
  ctx.globalAlpha = 1;
  ctx.beginPath();
  ctx.arc(centre.x, centre.y, ERASER_RADIUS * ctx.canvas.width, 0, Math.PI * 2);
  ctx.fill();
  ctx.restore();
}

/**
 * A copy of the whole canvas, kept on a canvas of its own: drawing it back is a GPU copy, where a
 * pixel read-back would cost a full transfer on every pointer move.
 */
export function takeSnapshot(ctx: Context): HTMLCanvasElement {
  const copy = ctx.canvas.ownerDocument.createElement("canvas");
  copy.width = ctx.canvas.width;
  copy.height = ctx.canvas.height;
  copy.getContext("2d")?.drawImage(ctx.canvas, 0, 0);
  return copy;
}

/**
 * Puts the snapshot back and draws the whole highlighter stroke over it as one path at one
 * opacity, so the stroke stays evenly translucent where it crosses itself.
 */
export function drawHighlighter(
  ctx: Context,
  snapshot: HTMLCanvasElement,
  points: readonly Point[],
  color: string,
) {
  ctx.save();
  ctx.globalAlpha = 1;
  ctx.globalCompositeOperation = "copy";
  ctx.drawImage(snapshot, 0, 0);
  ctx.restore();
  const [first, ...rest] = points;
  if (!first) return;
  setStroke(ctx, color, HIGHLIGHTER_WIDTH, HIGHLIGHTER_OPACITY);
  ctx.beginPath();
  const start = toPixels(ctx, first);
  ctx.moveTo(start.x, start.y);
  for (const point of rest) {
    const p = toPixels(ctx, point);
    ctx.lineTo(p.x, p.y);
  }
  ctx.stroke();
  ctx.globalAlpha = 1;
}
