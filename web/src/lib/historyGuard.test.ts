import { createBrowserHistory, type RouterHistory } from "@tanstack/react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { refuseForeignHistorySteps, stepBack } from "./historyGuard";

// The page's own browser history, as in the window: a step in a frame would reach it as a
// popstate on this page, which `window.history.back()` from here stands in for.
let history: RouterHistory;
let heard: string[];

// Resolves once the page has seen `count` more popstate events.
function popstates(count: number): Promise<void> {
  return new Promise((resolve) => {
    let left = count;
    const onPop = () => {
      left -= 1;
      if (left > 0) return;
      window.removeEventListener("popstate", onPop);
      resolve();
    };
    window.addEventListener("popstate", onPop);
  });
}

beforeEach(async () => {
  window.history.replaceState(null, "", "/");
  history = createBrowserHistory();
  history.push("/present?file=talk.html");
  history.flush();
  heard = [];
  history.subscribe(({ location }) => heard.push(location.pathname));
});
afterEach(() => history.destroy());

describe("while the guard holds", () => {
  it("undoes a step back it did not take before the router hears of another page", async () => {
    refuseForeignHistorySteps(history);
    const settled = popstates(2);
    window.history.back();
    await settled;
    expect(window.location.pathname).toBe("/present");
    expect(history.location.pathname).toBe("/present");
    expect(heard).not.toContain("/");
  });

  it("undoes a step of several entries, and one forward", async () => {
    history.push("/present?file=other.html");
    history.flush();
    refuseForeignHistorySteps(history);
    let settled = popstates(2);
    window.history.go(-2);
    await settled;
    expect(window.location.search).toBe("?file=other.html");

    settled = popstates(1);
    stepBack(history);
    await settled;
    refuseForeignHistorySteps(history);
    settled = popstates(2);
    window.history.forward();
    await settled;
    expect(window.location.search).toBe("?file=talk.html");
    expect(heard).not.toContain("/");
  });

  it("lets its own step back and the page's own pushes through", async () => {
    refuseForeignHistorySteps(history);
    const settled = popstates(1);
    stepBack(history);
    await settled;
    expect(history.location.pathname).toBe("/");
    expect(heard).toContain("/");

    history.push("/present?file=next.html");
    await vi.waitFor(() => expect(window.location.search).toBe("?file=next.html"));
  });

  it("leaves a step onto the entry already shown alone, rather than reload the page", async () => {
    refuseForeignHistorySteps(history);
    const go = vi.spyOn(window.history, "go");
    window.dispatchEvent(new PopStateEvent("popstate", { state: window.history.state }));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(go).not.toHaveBeenCalled();
    expect(history.location.pathname).toBe("/present");
    go.mockRestore();
  });
});

it("once lifted, lets every step through", async () => {
  const lift = refuseForeignHistorySteps(history);
  lift();
  const settled = popstates(1);
  window.history.back();
  await settled;
  expect(history.location.pathname).toBe("/");
  expect(heard).toContain("/");
});
