// A fake of `@/lib/native` for component and store tests: commands answer from `fake.handlers`
// (a thrown value becomes the rejection, as the native side's error text would), every call is
// recorded, and drag-and-drop events are fired by hand. Use it with
//   vi.mock("@/lib/native", () => import("@/test/fakeNative"));
import type {
  CommandArgs,
  DownloadEvent,
  DragDropEvent,
  SaveDialogOptions,
  UnlistenFn,
  Update,
} from "@/lib/native";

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
  /** The progress callback of the download under way, for a handler to report events. */
  downloadProgress: null as ((event: DownloadEvent) => void) | null,
  /** What `updateManifestUrlOverride` answers. */
  manifestUrlOverride: undefined as string | undefined,
  /** When set, drag-and-drop subscriptions complete only once it settles. */
  subscriptionGate: null as Promise<void> | null,

  reset() {
    this.subscriptionGate = null;
    this.downloadProgress = null;
    this.manifestUrlOverride = undefined;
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

export function homeDir(): Promise<string> {
  return invoke<string>("plugin:path|resolve_directory", { directory: 21 });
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

interface FakeUpdateDescription {
  rid: number;
  version: string;
  currentVersion?: string;
}

/** "plugin:updater|check" answers null or a description; its download is "…|download_and_install". */
export async function checkUpdate(): Promise<Update | null> {
  const description = await invoke<FakeUpdateDescription | null>("plugin:updater|check");
  if (!description) return null;
  return {
    version: description.version,
    currentVersion: description.currentVersion ?? "0.9.1",
    date: null,
    body: null,
    async downloadAndInstall(onEvent) {
      fake.downloadProgress = onEvent ?? null;
      try {
        await invoke("plugin:updater|download_and_install", { rid: description.rid });
      } finally {
        fake.downloadProgress = null;
      }
    },
  };
}

export function updateManifestUrlOverride(): string | undefined {
  return fake.manifestUrlOverride;
}
