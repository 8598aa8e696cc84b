import { RouterProvider } from "@tanstack/react-router";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { suppressContextMenu } from "./lib/contextMenu";
import { createAppRouter, preloadPresenter } from "./router";
import "./index.css";

// The window opens on the entry file itself; the library lives at "/".
if (window.location.pathname === "/index.html") {
  window.history.replaceState(
    window.history.state,
    "",
    `/${window.location.search}${window.location.hash}`,
  );
}

const router = createAppRouter();

// The start-up benchmark (bench/window_memory.mjs) reads this mark: the first frame that shows
// the screen. A task queued from an animation frame runs once that frame has been painted.
function markFirstPaint(container: HTMLElement, then: () => void) {
  const check = () => {
    if (container.firstElementChild) {
      setTimeout(() => {
        performance.mark("tessavaron:first-paint");
        then();
      }, 0);
    } else {
      requestAnimationFrame(check);
    }
  };
  requestAnimationFrame(check);
}

suppressContextMenu(document);

const root = document.getElementById("root");
if (!root) throw new Error("The entry page has no #root element");
createRoot(root).render(
  <StrictMode>
    <RouterProvider router={router} />
  </StrictMode>,
);
// Once the library shows, the presenter's chunk is loaded while nothing else is going on, so that
// opening a deck does not wait for it.
markFirstPaint(root, () => {
  if (typeof window.requestIdleCallback === "function") {
    window.requestIdleCallback(() => void preloadPresenter(), { timeout: 2000 });
  } else {
    setTimeout(() => void preloadPresenter(), 500);
  }
});
