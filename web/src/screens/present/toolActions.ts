// The tool and navigation actions that the toolbar and the keyboard share. They read and drive
// the store through its current state, as event handlers do, and announce hides and clears to
// the viewers themselves (the stage only clears its own canvases).
import { commands } from "@/lib/commands";
import { drawClear, spotlightHide, zoomHide } from "@/screens/present/stage/messages";
import { useAppStore, type AnnotationTool } from "@/store/useAppStore";
import type { PresenterAction } from "./keyboardMap";

function broadcast(text: string) {
  commands.broadcastDraw(text).catch(() => {
    // The presenter is told nothing: the next message or slide change puts the viewers right.
  });
}

/** Turns the tools on when they are off and makes `tool` current; a current tool stays on. */
export function selectTool(tool: AnnotationTool) {
  const store = useAppStore.getState();
  if (!store.laserPointerEnabled) store.toggleLaserPointer();
  store.setCurrentTool(tool);
}

export function toggleLaser() {
  const store = useAppStore.getState();
  if (store.laserPointerEnabled && store.currentTool === "laser") store.toggleLaserPointer();
  else selectTool("laser");
}

export function toggleZoom() {
  const store = useAppStore.getState();
  if (store.laserPointerEnabled && store.currentTool === "zoom") {
    broadcast(zoomHide());
    store.toggleLaserPointer();
  } else {
    selectTool("zoom");
  }
}

export function clearAnnotations() {
  useAppStore.getState().triggerClearCanvas();
  broadcast(drawClear());
}

/** Escape without the palette: hide what the viewers may still show, then turn the tools off. */
export function deactivateTools() {
  const store = useAppStore.getState();
  if (store.currentTool === "zoom") broadcast(zoomHide());
  else if (store.currentTool === "spotlight") broadcast(spotlightHide());
  if (store.laserPointerEnabled) store.toggleLaserPointer();
}

/** Carries out one action of the keyboard map; `closePalette` is the view's own state. */
export function runPresenterAction(action: PresenterAction, closePalette: () => void) {
  const store = useAppStore.getState();
  switch (action.kind) {
    case "nextSlide":
      void store.nextSlide();
      return;
    case "prevSlide":
      void store.prevSlide();
      return;
    case "firstSlide":
      void store.firstSlide();
      return;
    case "lastSlide":
      void store.lastSlide();
      return;
    case "spotlightSize":
      store.setSpotlightSize(action.size);
      return;
    case "closePalette":
      closePalette();
      return;
    case "deactivateTools":
      deactivateTools();
      return;
    case "laserToggle":
      toggleLaser();
      return;
    case "zoomToggle":
      toggleZoom();
      return;
    case "selectTool":
      selectTool(action.tool);
      return;
    case "clear":
      clearAnnotations();
      return;
    case "toggleRecording":
      store.triggerToggleRecording();
      return;
  }
}
