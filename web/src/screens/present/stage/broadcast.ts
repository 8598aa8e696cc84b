// Sends annotation messages to the viewers. Each call goes out at once without waiting for the
// previous one's answer (the pointer must never wait on the native side), and a failure is
// dropped: a lost pointer message is replaced by the next one a few milliseconds later, and the
// presenter has nothing to act on.
import { commands } from "@/lib/commands";
import type { CursorArgs } from "./messages";

function ignore() {
  // Deliberately silent: see above.
}

/** Sends one "draw", "spotlight" or "zoom" text from `./messages`. */
export function sendDraw(text: string): void {
  commands.broadcastDraw(text).catch(ignore);
}

/** Shows or hides the viewers' laser dot. */
export function sendCursor({ x, y, visible }: CursorArgs): void {
  commands.broadcastCursor(x, y, visible).catch(ignore);
}
