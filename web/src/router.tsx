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
}

/** The presenter's one search parameter: the local deck path, "" when missing or empty. */
export function validatePresentSearch(search: Record<string, unknown>): PresentSearch {
  const { file } = search;
  return { file: typeof file === "string" ? file : "" };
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
