import {
  createRootRoute,
  createRoute,
  createRouter,
  Outlet,
  type RouterHistory,
} from "@tanstack/react-router";
import { HomeShell } from "@/screens/home/HomeShell";
import { PresenterView } from "@/screens/present/PresenterView";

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

function PresentScreen() {
  const { file } = presentRoute.useSearch();
  return <PresenterView file={file} />;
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
