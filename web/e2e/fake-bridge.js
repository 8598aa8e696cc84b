// A stand-in for the shell's relay, injected into the page before it starts. It speaks the same
// DOM-event envelope as the real relay and answers from a small in-memory library, so that the
// real build can be driven in a plain browser. `window.__fakeBridge` lets a script inspect calls,
// change answers and fire native events.
(() => {
  const options = window.__fakeBridgeOptions || {};
  const calls = [];
  const listeners = new Map();
  let nextListenerId = 1;
  const home = "/home/ana";
  const day = (n) => `2026-12-${String(n).padStart(2, "0")}T10:00:00Z`;
  const recent = options.recent ?? [
    {
      path: `${home}/decks/quarterly-review.html`,
      name: "quarterly-review.html",
      last_opened: day(15),
      slide_count: 18,
      format: "tessavaron",
    },
    {
      path: `${home}/decks/demo-talk.html`,
      name: "demo-talk.html",
      last_opened: day(14),
      slide_count: 12,
      format: "tessavaron",
    },
    {
      path: `${home}/talks/cell-biology.html`,
      name: "cell-biology.html",
      last_opened: day(11),
      slide_count: 24,
      format: "frontend-slides",
    },
    {
      path: `${home}/Downloads/launch-plan.html`,
      name: "launch-plan.html",
      last_opened: day(8),
      slide_count: 9,
      format: "unknown",
    },
    {
      path: "https://example.org/keynote.html",
      name: "keynote.html",
      last_opened: day(3),
      slide_count: 31,
      format: null,
    },
  ];
  const watched =
    options.watched ??
    Array.from({ length: 9 }, (_, i) => ({
      path: `${home}/Presentations/workshop-${i + 1}.html`,
      name: `workshop-${i + 1}.html`,
      last_opened: "",
      slide_count: 0,
      format: i % 3 === 2 ? "frontend-slides" : "tessavaron",
    }));
  const state = { onboardingDone: options.onboardingDone ?? true, recent, watched };

  const handlers = {
    "plugin:app|version": () => "0.9.1",
    "plugin:event|listen": ({ event }) => {
      const id = nextListenerId++;
      listeners.set(id, event);
      return id;
    },
    "plugin:event|unlisten": ({ eventId }) => {
      listeners.delete(eventId);
      return null;
    },
    get_onboarding_complete: () => state.onboardingDone,
    set_onboarding_complete: () => {
      state.onboardingDone = true;
      return null;
    },
    get_recent_files: () => state.recent,
    scan_watched_folders: () => state.watched,
    load_sample_presentation: () => "/opt/tessavaron/samples/introducing-tessavaron.html",
    start_presentation: ({ filePath }) => ({
      port: 9527,
      slide_count: filePath.includes("sample") ? 14 : 12,
    }),
    stop_presentation: () => null,
    add_recent_file: () => null,
    open_file: () => null,
    ...(options.handlers || {}),
  };

  const reply = (id, ok, value) =>
    document.dispatchEvent(
      new CustomEvent("tessavaron:reply", { detail: JSON.stringify({ id, ok, value }) }),
    );

  document.addEventListener("tessavaron:invoke", (event) => {
    const { id, cmd, args } = JSON.parse(event.detail);
    calls.push({ cmd, args });
    const handler = handlers[cmd];
    setTimeout(() => {
      if (!handler) return reply(id, false, `Command ${cmd} not found`);
      try {
        reply(id, true, handler(args) ?? null);
      } catch (error) {
        reply(id, false, String(error instanceof Error ? error.message : error));
      }
    }, 5);
  });

  window.__fakeBridge = {
    calls,
    handlers,
    state,
    emit(eventName, payload) {
      for (const [id, name] of listeners) {
        if (name !== eventName) continue;
        document.dispatchEvent(
          new CustomEvent("tessavaron:event", {
            detail: JSON.stringify({ event: eventName, id, payload }),
          }),
        );
      }
    },
  };
})();
