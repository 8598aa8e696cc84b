// A fake of `@/lib/native` for component and store tests: commands answer from `fake.handlers`
// (a thrown value becomes the rejection, as the native side's error text would), every call is
// recorded, and drag-and-drop events are fired by hand. Use it with
//   vi.mock("@/lib/native", () => import("@/test/fakeNative"));
import type { CommandArgs, DragDropEvent, SaveDialogOptions, UnlistenFn } from "@/lib/native";

type Handler = (args: CommandArgs) => unknown;

export interface Call {
  cmd: string;
  args: CommandArgs;
}

export const fake = {
  handlers: {} as Record<string, Handler>,
  calls: [] as Call[],
  dragDropHandlers: new Set<(event: DragDropEvent) => void>(),
  unlistenCount: 0,
  /** When set, drag-and-drop subscriptions complete only once it settles. */
  subscriptionGate: null as Promise<void> | null,

  reset() {
    this.subscriptionGate = null;
    this.handlers = {};
    this.calls = [];
    this.dragDropHandlers.clear();
    this.unlistenCount = 0;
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
  dragDrop(event: DragDropEvent) {
    for (const handler of this.dragDropHandlers) handler(event);
  },
};

export async function invoke<T = unknown>(cmd: string, args: CommandArgs = {}): Promise<T> {
  fake.calls.push({ cmd, args });
  const handler = fake.handlers[cmd];
  if (!handler) throw `Command ${cmd} not found`;
  return (await handler(args)) as T;
}

export async function listen(): Promise<UnlistenFn> {
  return () => {};
}

export async function onDragDropEvent(
  handler: (event: DragDropEvent) => void,
): Promise<UnlistenFn> {
  if (fake.subscriptionGate) await fake.subscriptionGate;
  fake.dragDropHandlers.add(handler);
  return () => {
    fake.unlistenCount += 1;
    fake.dragDropHandlers.delete(handler);
  };
}

export function getVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}

export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|save", { options });
}

export async function openUrl(url: string): Promise<void> {
  await invoke("plugin:opener|open_url", { url });
}

export async function relaunch(): Promise<void> {
  await invoke("plugin:process|restart");
}
