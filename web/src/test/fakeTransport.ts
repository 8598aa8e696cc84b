// A fake of `@/lib/transport` for component and store tests, so that they run the real
// framework facade and command table above it: commands answer from `fake.handlers` (a thrown
// value becomes the rejection, as the native side's error text would), every call is recorded,
// subscriptions get listener ids the way the shell gives them out, and application events are
// fired by hand. Use it with
//   vi.mock("@/lib/transport", () => import("@/test/fakeTransport"));
import type { DownloadEvent, DragDropEvent } from "@/lib/native";
import type { CommandArgs } from "@/lib/transport";

type Handler = (args: CommandArgs) => unknown;

export interface Call {
  cmd: string;
  args: CommandArgs;
}

interface Subscription {
  event: string;
  handler: (payload: unknown) => void;
}

let nextListenerId = 1;
// One token per call still waiting for its answer; a reset forgets calls of the test before.
const unanswered = new Set<object>();
const subscriptions = new Map<number, Subscription>();

function defaultHandlers(): Record<string, Handler> {
  return {
    "plugin:event|listen": () => nextListenerId++,
    "plugin:event|unlisten": () => null,
  };
}

/** The shell's payload for each kind of drag-and-drop event. */
function dragDropMessage(event: DragDropEvent): [string, unknown] {
  switch (event.type) {
    case "enter":
    case "drop":
      return [`drag-drop://${event.type}`, { paths: event.paths, position: event.position }];
    case "over":
      return ["drag-drop://over", { position: event.position }];
    case "leave":
      return ["drag-drop://leave", {}];
  }
}

export const fake = {
  handlers: defaultHandlers(),
  calls: [] as Call[],

  reset() {
    unanswered.clear();
    this.handlers = defaultHandlers();
    this.calls = [];
    subscriptions.clear();
  },
  /** Answers a command with a fixed value, or with the result of a function of its arguments. */
  on(cmd: string, answer: unknown) {
    this.handlers[cmd] = typeof answer === "function" ? (answer as Handler) : () => answer;
  },
  /** Makes a command reject with this value. */
  fail(cmd: string, error: unknown) {
    this.handlers[cmd] = () => {
      throw error;
    };
  },
  callsOf(cmd: string): CommandArgs[] {
    return this.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
  },
  /** How many handlers the page has for `event` right now. */
  listenerCount(event: string): number {
    return [...subscriptions.values()].filter((subscription) => subscription.event === event)
      .length;
  },
  /** Delivers an application event to every handler the page has for it. */
  emit(event: string, payload: unknown) {
    for (const subscription of [...subscriptions.values()])
      if (subscription.event === event) subscription.handler(payload ?? null);
  },
  dragDrop(event: DragDropEvent) {
    this.emit(...dragDropMessage(event));
  },
  /**
   * Resolves once every command the page sent has its answer and the page has had a turn of the
   * event loop to act on it without sending another: the point at which a test may judge that
   * something did not happen. Rejects when the page is still waiting after `turns` turns.
   */
  async settle(turns = 100) {
    let quietTurns = 0;
    for (let turn = 0; turn < turns; turn++) {
      await new Promise((resolve) => setTimeout(resolve, 0));
      quietTurns = unanswered.size === 0 ? quietTurns + 1 : 0;
      if (quietTurns === 2) return;
    }
    throw new Error(`${unanswered.size} command(s) still unanswered`);
  },
  /**
   * Reports update progress to the download under way, null while none is: the update component
   * listens for progress only during a download.
   */
  get downloadProgress(): ((event: DownloadEvent) => void) | null {
    return this.listenerCount("updater://progress") > 0
      ? (event) => this.emit("updater://progress", event)
      : null;
  },
};

export async function sendCommand(cmd: string, args: CommandArgs): Promise<unknown> {
  fake.calls.push({ cmd, args });
  const handler = fake.handlers[cmd];
  if (!handler) throw `Command ${cmd} not found`;
  const call = {};
  unanswered.add(call);
  try {
    return await handler(args);
  } finally {
    unanswered.delete(call);
  }
}

export function addEventHandler(
  listenerId: number,
  event: string,
  handler: (payload: unknown) => void,
): () => void {
  const subscription = { event, handler };
  subscriptions.set(listenerId, subscription);
  return () => {
    if (subscriptions.get(listenerId) === subscription) subscriptions.delete(listenerId);
  };
}
