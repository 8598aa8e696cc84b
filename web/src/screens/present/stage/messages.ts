// Every annotation message the presenter sends to the viewers, as the exact JSON text that goes
// to `broadcast_draw`. The viewers read these by key, but the server forwards the text byte for
// byte and the wire format is fixed with the type first, then the action, then the fields in a
// set order; building each text in one place keeps that order from drifting. JSON.stringify
// keeps an object literal's insertion order, so the literals below are the wire order.
//
// The laser dot is not a message of ours: the native side writes the "cursor" text from the
// arguments of `broadcast_cursor`, so its builders return those arguments instead.

import { ERASER_DIAMETER, ZOOM_SCALE } from "./toolConstants";

export function drawStart(color: string, width: number, opacity: number, x: number, y: number) {
  return JSON.stringify({ type: "draw", action: "start", color, width, opacity, x, y });
}

export function drawMove(x: number, y: number) {
  return JSON.stringify({ type: "draw", action: "move", x, y });
}

export function drawEnd() {
  return JSON.stringify({ type: "draw", action: "end" });
}

export function drawErase(x: number, y: number, width: number = ERASER_DIAMETER) {
  return JSON.stringify({ type: "draw", action: "erase", x, y, width });
}

/** Removes every stroke on the viewers; the presenter view sends it with the clear pulse. */
export function drawClear() {
  return JSON.stringify({ type: "draw", action: "clear" });
}

export function laserStart(x: number, y: number) {
  return JSON.stringify({ type: "draw", action: "laserStart", x, y });
}

export function laserMove(x: number, y: number) {
  return JSON.stringify({ type: "draw", action: "laserMove", x, y });
}

export function laserEnd() {
  return JSON.stringify({ type: "draw", action: "laserEnd" });
}

export function spotlightShow(x: number, y: number, radius: number) {
  return JSON.stringify({ type: "spotlight", x, y, radius, visible: true });
}

export function spotlightHide() {
  return JSON.stringify({ type: "spotlight", visible: false });
}

export function zoomShow(x: number, y: number, scale: number = ZOOM_SCALE) {
  return JSON.stringify({ type: "zoom", x, y, scale, visible: true });
}

export function zoomHide() {
  return JSON.stringify({ type: "zoom", visible: false });
}

/** The arguments of one `broadcast_cursor` call. */
export interface CursorArgs {
  x: number;
  y: number;
  visible: boolean;
}

export function cursorShow(x: number, y: number): CursorArgs {
  return { x, y, visible: true };
}

/** Hides the laser dot; the position is not part of the hidden message, so it is sent as 0, 0. */
export function cursorHide(): CursorArgs {
  return { x: 0, y: 0, visible: false };
}
