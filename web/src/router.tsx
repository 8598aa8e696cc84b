import {
  createRootRoute,
  createRoute,
  createRouter,
  lazyRouteComponent,
  Outlet,
  type RouterHistory,
} from "@tanstack/react-router";
import { HomeShell } from "@/screens/home/HomeShell";

export interface PresentSearch {
  file: string;
  /** A console loaded anew on a running presentation: the slide shown and the server's port. */
  slide?: number;
  port?: number;
  /** "pages": the stage shows the slide pages, which run none of the deck's scripts. */
  stage?: "pages";
}

function isIndex(value: unknown): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= 0;
}

/**
 * The presenter's search parameters: the local deck path ("" when missing or empty), and, for a
 * console the program loads anew on a running presentation, its slide, port and stage mode.
 */
export function validatePresentSearch(search: Record<string, unknown>): PresentSearch {
  const { file, slide, port, stage } = search;
  const valid: PresentSearch = { file: typeof file === "string" ? file : "" };
  if (isIndex(slide) && isIndex(port) && port > 0 && port < 65536) {
    valid.slide = slide;
    valid.port = port;
  }
  if (stage === "pages") valid.stage = "pages";
  return valid;
}

const rootRoute = createRootRoute({ component: Outlet });

const libraryRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/",
  component: HomeShell,
});

// The presenter (its editor, recorder and stage) is more than a third of the front-end and the
// library never shows it: it is loaded apart, and the router waits for it before it leaves the
// library, so no empty frame shows in between.
const PresentScreen = lazyRouteComponent(
  () => import("@/screens/present/PresentScreen"),
  "PresentScreen",
);

/** Loads the presenter's chunk ahead of the first deck being opened. */
export function preloadPresenter(): Promise<void> {
  return PresentScreen.preload?.() ?? Promise.resolve();
}

const presentRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/present",
  validateSearch: validatePresentSearch,
  component: PresentScreen,
});

export const routeTree = rootRoute.addChildren([libraryRoute, presentRoute]);

export function createAppRouter(history?: RouterHistory) {
  return createRouter({ routeTree, history });
}

declare module "@tanstack/react-router" {
  interface Register {
    router: ReturnType<typeof createAppRouter>;
  }
}
