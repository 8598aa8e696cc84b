import type { BlockerFn, RouterHistory } from "@tanstack/react-router";

type BlockerArgs = Parameters<BlockerFn>[0];

// A push or a replace comes only from this page's own script; a step through the history may
// come from any frame inside it.
function isForeignStep({ action, currentLocation, nextLocation }: BlockerArgs): boolean {
  if (action === "PUSH" || action === "REPLACE") return false;
  // A step that lands on the entry already shown changes nothing; undoing it by a step of
  // none would reload the page.
  return nextLocation.state.__TSR_key !== currentLocation.state.__TSR_key;
}

/**
 * Keeps the window on its page while a deck runs in a frame of it. A frame shares the window's
 * session history, so a deck's `history.back()` or `history.go(-n)` would move the window's own
 * page, and the engine asks no one before a step within one page. Every step through the history
 * that this page does not take with `stepBack` is undone before the router sees it. Answers the
 * function that lifts the guard.
 */
export function refuseForeignHistorySteps(history: RouterHistory): () => void {
  return history.block({ blockerFn: isForeignStep, enableBeforeUnload: false });
}

/** A step back that this page takes itself: the guard lets it through. */
export function stepBack(history: RouterHistory): void {
  history.back({ ignoreBlocker: true });
}

/**
 * Leaves this page for the one before it. A frame's own navigations add entries to the window's
 * history, and a step back would then take back only the frame's latest while the window stays;
 * so once the history holds other entries than the `entriesAtOpen` it held when this page
 * opened, `replaceWithPrevious` puts the page before in this one's place instead.
 */
export function leavePage(
  history: RouterHistory,
  entriesAtOpen: number,
  replaceWithPrevious: () => void,
): void {
  if (history.length === entriesAtOpen) stepBack(history);
  else replaceWithPrevious();
}
