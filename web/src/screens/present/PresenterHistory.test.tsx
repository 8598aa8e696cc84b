import { createBrowserHistory, RouterProvider, type RouterHistory } from "@tanstack/react-router";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, expect, it, vi } from "vitest";
import { createAppRouter, preloadPresenter } from "@/router";
import { initialPresentation, useAppStore } from "@/store/useAppStore";
import { fake } from "@/test/fakeTransport";

vi.mock("@/lib/transport", () => import("@/test/fakeTransport"));
// The deck's frame is not the matter here: a step it takes reaches this page as a popstate,
// which `window.history.back()` from the page stands in for.
vi.mock("@/screens/present/stage/SlideStage", () => ({
  SlideStage: () => <div data-testid="stage" />,
}));

const DECK = "/home/ana/decks/talk.html";

beforeAll(() => preloadPresenter());

beforeEach(() => {
  fake.reset();
  fake.on("stop_presentation", null);
  fake.on("load_notes", {});
  fake.on("list_audio_slides", {});
  fake.on("get_recent_files", []);
  fake.on("scan_watched_folders", []);
  fake.on("get_onboarding_complete", true);
  fake.on("plugin:app|version", "1.0.0");
  fake.on("get_latest_version", "1.0.0");
  fake.on("plugin:updater|check", null);
  fake.on("get_skill_status", {
    claude_code: { installed: false, version: null },
    agent_skills: { installed: false, version: null },
  });
  useAppStore.setState({
    presentation: { ...initialPresentation, slideCount: 3, isActive: true, fileName: "talk.html" },
  });
  vi.stubGlobal("scrollTo", () => {});
  vi.stubGlobal(
    "IntersectionObserver",
    class {
      observe() {}
      unobserve() {}
      disconnect() {}
    },
  );
  vi.spyOn(console, "error").mockImplementation(() => {});
});
let history: RouterHistory | undefined;
afterEach(() => {
  history?.destroy();
  vi.unstubAllGlobals();
});

// The app's router over the page's own history, opened on the library and then on the deck.
async function openConsole() {
  window.history.replaceState(null, "", "/");
  history = createBrowserHistory();
  const router = createAppRouter(history);
  render(<RouterProvider router={router} />);
  await router.navigate({ to: "/present", search: { file: DECK } });
  await screen.findByRole("toolbar", { name: "Presenter tools" });
  return router;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 50));

it("stays on the console when a step back it did not take arrives", async () => {
  const router = await openConsole();
  const stage = screen.getByTestId("stage");
  window.history.back();
  await settle();
  window.history.go(-1);
  await settle();
  expect(router.state.location.pathname).toBe("/present");
  expect(window.location.pathname).toBe("/present");
  // Never left: the same stage, not one built anew on a return.
  expect(screen.getByTestId("stage")).toBe(stage);
  expect(fake.callsOf("stop_presentation")).toHaveLength(0);
});

it("Back still stops the presentation and goes back to the library", async () => {
  const router = await openConsole();
  window.history.back();
  await settle();
  fireEvent.click(screen.getByRole("button", { name: "Back" }));
  await waitFor(() => expect(router.state.location.pathname).toBe("/"));
  expect(window.location.pathname).toBe("/");
  expect(fake.callsOf("stop_presentation")).toHaveLength(1);
});

it("Back reaches the library also when the deck's frame has added entries of its own", async () => {
  const router = await openConsole();
  // The frame navigated within itself: the window's history grew, and a step back would only
  // take back the frame's entry while the window stays where it is.
  const entries = window.history.length;
  Object.defineProperty(window.history, "length", { configurable: true, get: () => entries + 1 });
  const back = vi.spyOn(window.history, "back").mockImplementation(() => {});
  try {
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    await waitFor(() => expect(router.state.location.pathname).toBe("/"));
    expect(window.location.pathname).toBe("/");
    expect(fake.callsOf("stop_presentation")).toHaveLength(1);
  } finally {
    back.mockRestore();
    delete (window.history as { length?: number }).length;
  }
});
