// What the presenter's pointer does on the stage's tool overlay: it draws the stage's own copy of
// each tool and sends the viewers theirs. Plain TypeScript, kept apart from React: the component
// hands it the overlay's elements and the store's tool settings and forwards pointer events.
import type { AnnotationTool } from "@/store/useAppStore";
import type { Point } from "./geometry";
import { clearLayer, drawHighlighter, drawPenSegment, eraseAt, takeSnapshot } from "./drawingLayer";
import { animationFrames, LaserTrail, type FrameScheduler } from "./laserTrail";
import {
  cursorHide,
  cursorShow,
  drawEnd,
  drawErase,
  drawMove,
  drawStart,
  laserEnd,
  laserMove,
  laserStart,
  spotlightHide,
  spotlightShow,
  zoomHide,
  zoomShow,
  type CursorArgs,
} from "./messages";
import { spotlightBackground, spotlightRadius } from "./spotlight";
import { createMoveThrottle, type MoveThrottle } from "./throttle";
import {
  ERASER_DIAMETER,
  HIGHLIGHTER_OPACITY,
  HIGHLIGHTER_WIDTH,
  PEN_WIDTH,
  ZOOM_SCALE,
} from "./toolConstants";

export interface ToolSettings {
  /** The tools are on: the overlay is shown and takes the pointer. */
  enabled: boolean;
  tool: AnnotationTool;
  color: string;
  spotlightSize: number;
}

export interface AnnotationOutput {
  draw(text: string): void;
  cursor(args: CursorArgs): void;
}

export interface AnnotatorOptions {
  output: AnnotationOutput;
  /** A monotonic clock in milliseconds. */
  now?: () => number;
  frames?: FrameScheduler;
}

interface HighlighterStroke {
  snapshot: HTMLCanvasElement | null;
  points: Point[];
}

/** Which pointer an event comes from (`PointerEvent.pointerId`). */
export type PointerId = number;

const TOOLS_OFF: ToolSettings = {
  enabled: false,
  tool: "laser",
  color: "#ff0000",
  spotlightSize: 1,
};

export class StageAnnotator {
  private settings: ToolSettings = TOOLS_OFF;
  private readonly output: AnnotationOutput;
  private readonly throttle: MoveThrottle;
  private readonly trail: LaserTrail;

  private drawing: CanvasRenderingContext2D | null = null;
  private dot: HTMLElement | null = null;
  private spotlight: HTMLElement | null = null;

  /** The tool whose stroke or laser drag is in progress; null while the pointer is up. */
  private strokeTool: AnnotationTool | null = null;
  /** The one pointer that draws the stroke in progress; every other pointer waits for its end. */
  private strokePointer: PointerId | null = null;
  /**
   * The stroke's latest point that the throttle held back. It goes out before the stroke's end,
   * or the viewers' stroke would stop up to one interval short of the presenter's.
   */
  private pendingPoint: Point | null = null;
  /** Where the pointer rests on the stage; null while it is anywhere else. */
  private hoverPoint: Point | null = null;
  private lastPenPoint: Point | null = null;
  private highlighter: HighlighterStroke | null = null;
  /** Survives tool changes, so that coming back to the spotlight can show it where it was. */
  private lastSpotlightPoint: Point | null = null;

  // What the viewers show right now, as far as our messages tell: these must be hidden when
  // the tool that showed them goes away, or the audience keeps a stale dot or spotlight.
  private viewerDotShown = false;
  private viewerSpotlightShown = false;
  private viewerZoomShown = false;

  constructor({
    output,
    now = () => performance.now(),
    frames = animationFrames,
  }: AnnotatorOptions) {
    this.output = output;
    this.throttle = createMoveThrottle(undefined, now);
    this.trail = new LaserTrail(frames, now);
  }

  // Element hooks, in the form of React ref callbacks: called with the element when it appears
  // and with null when it goes.
  readonly attachDrawingCanvas = (canvas: HTMLCanvasElement | null) => {
    this.drawing = canvas?.getContext("2d") ?? null;
  };
  readonly attachTrailCanvas = (canvas: HTMLCanvasElement | null) => {
    this.trail.setContext(canvas?.getContext("2d") ?? null);
  };
  readonly attachDot = (element: HTMLElement | null) => {
    this.dot = element;
  };
  readonly attachSpotlight = (element: HTMLElement | null) => {
    this.spotlight = element;
  };

  /** Takes the store's tool settings; call after the overlay's elements for them are attached. */
  update(next: ToolSettings) {
    const previous = this.settings;
    this.settings = next;
    // The overlay goes with the tools, so no pointer rests on it until it is back and moved on.
    if (!next.enabled) this.hoverPoint = null;
    const left = previous.enabled ? previous.tool : null;
    const now = next.enabled ? next.tool : null;
    if (left !== null && left !== now) {
      // The stroke ends with its tool, on the stage and on the viewers alike.
      if (this.strokeTool !== null) this.endStroke();
      if (left === "laser" && this.viewerDotShown) this.hideViewerDot();
      if (left === "spotlight" && this.viewerSpotlightShown) this.hideViewerSpotlight();
      if (left === "zoom" && this.viewerZoomShown) this.hideViewerZoom();
    }
    const resized = next.tool !== previous.tool || next.spotlightSize !== previous.spotlightSize;
    if (now === "spotlight" && resized) this.placeSpotlight(spotlightRadius(next.spotlightSize));
  }

  pointerDown(point: Point, pointer: PointerId = 1) {
    const { enabled, tool, color } = this.settings;
    if (!enabled) return;
    // A second finger or pen while one draws would start a second stroke the viewers never see
    // end.
    if (this.strokeTool !== null) return;
    this.hoverPoint = point;
    this.strokePointer = pointer;
    this.pendingPoint = null;
    switch (tool) {
      case "laser":
        this.strokeTool = tool;
        this.trail.begin(point);
        this.output.draw(laserStart(point.x, point.y));
        break;
      case "zoom":
        // The stage itself never magnifies; only the viewers do.
        this.output.draw(zoomShow(point.x, point.y, ZOOM_SCALE));
        this.viewerZoomShown = true;
        break;
      case "eraser":
        this.strokeTool = tool;
        if (this.drawing) eraseAt(this.drawing, point);
        this.output.draw(drawErase(point.x, point.y, ERASER_DIAMETER));
        break;
      case "pen":
        this.strokeTool = tool;
        this.lastPenPoint = point;
        this.output.draw(drawStart(color, PEN_WIDTH, 1, point.x, point.y));
        break;
      case "highlighter":
        this.strokeTool = tool;
        this.highlighter = {
          snapshot: this.drawing ? takeSnapshot(this.drawing) : null,
          points: [point],
        };
        this.output.draw(
          drawStart(color, HIGHLIGHTER_WIDTH, HIGHLIGHTER_OPACITY, point.x, point.y),
        );
        break;
      case "spotlight":
        break;
    }
  }

  // Each move goes to the viewers before the stage draws it, so that the stage's own drawing
  // (a whole highlighter stroke redrawn on every move) never delays the message.
  pointerMove(point: Point, pointer: PointerId = 1) {
    const { enabled, tool, color, spotlightSize } = this.settings;
    if (!enabled || this.isOtherPointer(pointer)) return;
    this.hoverPoint = point;
    const down = this.strokeTool === tool;
    switch (tool) {
      case "laser":
        if (this.throttle.pass()) {
          if (down) this.output.draw(laserMove(point.x, point.y));
          this.output.cursor(cursorShow(point.x, point.y));
          this.viewerDotShown = true;
          this.pendingPoint = null;
        } else if (down) {
          this.pendingPoint = point;
        }
        this.showDot(point);
        if (down) this.trail.add(point);
        break;
      case "spotlight": {
        this.lastSpotlightPoint = point;
        const radius = spotlightRadius(spotlightSize);
        if (this.throttle.pass()) this.sendSpotlight(point, radius);
        if (this.spotlight) {
          this.spotlight.style.background = spotlightBackground(point, radius);
          this.spotlight.style.opacity = "1";
        }
        break;
      }
      case "eraser":
        if (!down) return;
        this.sendStrokeMove(drawErase(point.x, point.y, ERASER_DIAMETER), point);
        if (this.drawing) eraseAt(this.drawing, point);
        break;
      case "highlighter": {
        const stroke = this.highlighter;
        if (!down || !stroke) return;
        this.sendStrokeMove(drawMove(point.x, point.y), point);
        stroke.points.push(point);
        if (this.drawing && stroke.snapshot) {
          drawHighlighter(this.drawing, stroke.snapshot, stroke.points, color);
        }
        break;
      }
      case "pen":
        if (!down) return;
        this.sendStrokeMove(drawMove(point.x, point.y), point);
        if (this.drawing && this.lastPenPoint) {
          drawPenSegment(this.drawing, this.lastPenPoint, point, color);
        }
        this.lastPenPoint = point;
        break;
      case "zoom":
        break;
    }
  }

  /** The button is let go; a cancelled pointer (a touch taken over, a stylus lost) ends alike. */
  pointerUp(pointer: PointerId = 1) {
    if (this.strokeTool !== null && pointer === this.strokePointer) this.endStroke();
  }

  pointerLeave(pointer: PointerId = 1) {
    const { enabled, tool } = this.settings;
    if (!enabled || this.isOtherPointer(pointer)) return;
    this.hoverPoint = null;
    // The held-back point goes out while the dot still shows, before the dot is hidden.
    this.flushPendingPoint();
    if (tool === "laser") {
      if (this.dot) this.dot.style.opacity = "0";
      this.hideViewerDot();
    }
    if (tool === "spotlight") {
      if (this.spotlight) this.spotlight.style.opacity = "0";
      this.hideViewerSpotlight();
    }
    if (this.strokeTool !== null) this.endStroke();
  }

  doubleClick() {
    const { enabled, tool } = this.settings;
    // The two clicks before it each zoomed at the point; the double-click ends the zoom.
    if (enabled && tool === "zoom") this.hideViewerZoom();
  }

  /** Empties both canvases (slide change, clear); tells the viewers nothing. */
  clear() {
    if (this.drawing) {
      clearLayer(this.drawing);
      // A highlighter stroke under way would otherwise put the cleared strokes back on its
      // next move: it goes on from its last point over the empty canvas.
      const stroke = this.highlighter;
      if (stroke) {
        stroke.snapshot = takeSnapshot(this.drawing);
        stroke.points = stroke.points.slice(-1);
      }
    }
    this.trail.clear();
  }

  /** The stage goes away: whatever it still shows on the viewers goes with it. */
  dispose() {
    if (this.strokeTool !== null) this.endStroke();
    if (this.viewerDotShown) this.hideViewerDot();
    if (this.viewerSpotlightShown) this.hideViewerSpotlight();
    if (this.viewerZoomShown) this.hideViewerZoom();
    this.trail.stop();
  }

  private isOtherPointer(pointer: PointerId): boolean {
    return this.strokeTool !== null && pointer !== this.strokePointer;
  }

  /** A stroke's move message, or, inside the throttle's interval, its point kept for later. */
  private sendStrokeMove(text: string, point: Point) {
    if (this.throttle.pass()) {
      this.output.draw(text);
      this.pendingPoint = null;
    } else {
      this.pendingPoint = point;
    }
  }

  // Part of the stroke's end, like "end" itself: sent at once, and it leaves the throttle alone.
  private flushPendingPoint() {
    const point = this.pendingPoint;
    this.pendingPoint = null;
    if (!point) return;
    switch (this.strokeTool) {
      case "laser":
        this.output.draw(laserMove(point.x, point.y));
        this.output.cursor(cursorShow(point.x, point.y));
        this.viewerDotShown = true;
        break;
      case "eraser":
        this.output.draw(drawErase(point.x, point.y, ERASER_DIAMETER));
        break;
      case "pen":
      case "highlighter":
        this.output.draw(drawMove(point.x, point.y));
        break;
      default:
        break;
    }
  }

  private endStroke() {
    this.flushPendingPoint();
    const tool = this.strokeTool;
    this.strokeTool = null;
    this.strokePointer = null;
    if (tool === "laser") {
      this.trail.release();
      this.output.draw(laserEnd());
      return;
    }
    this.highlighter = null;
    this.lastPenPoint = null;
    if (this.drawing) this.drawing.globalAlpha = 1;
    this.output.draw(drawEnd());
  }

  private showDot(point: Point) {
    if (!this.dot) return;
    this.dot.style.left = `${point.x * 100}%`;
    this.dot.style.top = `${point.y * 100}%`;
    this.dot.style.opacity = "1";
  }

  private hideViewerDot() {
    this.output.cursor(cursorHide());
    this.viewerDotShown = false;
  }

  /**
   * The spotlight after a change of tool or size: at the pointer when it rests on the stage, and
   * shown there to the presenter and the viewers alike. With the pointer elsewhere (on the
   * toolbar, say) the stage shows none, so neither may the viewers; the next move on the stage
   * brings it.
   */
  private placeSpotlight(radius: number) {
    const point = this.hoverPoint ?? this.lastSpotlightPoint;
    if (!point) return;
    this.lastSpotlightPoint = point;
    if (this.spotlight) this.spotlight.style.background = spotlightBackground(point, radius);
    if (!this.hoverPoint) return;
    if (this.spotlight) this.spotlight.style.opacity = "1";
    this.sendSpotlight(point, radius);
  }

  private sendSpotlight(point: Point, radius: number) {
    this.output.draw(spotlightShow(point.x, point.y, radius));
    this.viewerSpotlightShown = true;
  }

  private hideViewerSpotlight() {
    this.output.draw(spotlightHide());
    this.viewerSpotlightShown = false;
  }

  private hideViewerZoom() {
    this.output.draw(zoomHide());
    this.viewerZoomShown = false;
  }
}
