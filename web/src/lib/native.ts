// The page's side of the desktop framework: command calls, application events, dialogs, the
// opener and the other built-in components, as the rest of the page uses them. How a message
// travels to the native side and back is `@/lib/transport`'s business alone.
import { addEventHandler, sendCommand, type CommandArgs } from "@/lib/transport";

export type { CommandArgs };
export type UnlistenFn = () => void;

// The framework's number for the home folder among the directories its path component knows.
const HOME_DIRECTORY = 21;

/**
 * Calls a command by name with camelCase arguments. Resolves with the command's JSON result and
 * rejects with what the native side rejected with: for the application's own commands, its
 * English error text.
 */
export function invoke<T = unknown>(cmd: string, args: CommandArgs = {}): Promise<T> {
  return sendCommand(cmd, args) as Promise<T>;
}

/**
 * Subscribes to an application event. The returned function unsubscribes: from then on no
 * further payload reaches the handler, even one already on its way.
 */
export async function listen<T = unknown>(
  event: string,
  handler: (payload: T) => void,
): Promise<UnlistenFn> {
  const eventId = await invoke<number>("plugin:event|listen", { event });
  const stopDelivery = addEventHandler(eventId, event, handler as (payload: unknown) => void);
  let listening = true;
  return () => {
    if (!listening) return;
    listening = false;
    stopDelivery();
    invoke("plugin:event|unlisten", { event, eventId }).catch(() => {
      // The listener is already gone on this side; a refusal changes nothing for the page.
    });
  };
}

export interface DragDropPosition {
  x: number;
  y: number;
}

export type DragDropEvent =
  | { type: "enter"; paths: string[]; position?: DragDropPosition }
  | { type: "over"; position?: DragDropPosition }
  | { type: "drop"; paths: string[]; position?: DragDropPosition }
  | { type: "leave" };

interface DragDropPayload {
  paths?: unknown;
  position?: DragDropPosition;
}

function pathsOf(payload: DragDropPayload | null): string[] {
  const paths = payload?.paths;
  return Array.isArray(paths)
    ? paths.filter((path): path is string => typeof path === "string")
    : [];
}

/**
 * Files dragged over and dropped onto this window, with their local paths. When one of the four
 * subscriptions fails, the ones that did register are removed again before the failure is
 * passed on, so no handler is left behind.
 */
export async function onDragDropEvent(
  handler: (event: DragDropEvent) => void,
): Promise<UnlistenFn> {
  const outcomes = await Promise.allSettled([
    listen<DragDropPayload | null>("drag-drop://enter", (payload) =>
      handler({ type: "enter", paths: pathsOf(payload), position: payload?.position }),
    ),
    listen<DragDropPayload | null>("drag-drop://over", (payload) =>
      handler({ type: "over", position: payload?.position }),
    ),
    listen<DragDropPayload | null>("drag-drop://drop", (payload) =>
      handler({ type: "drop", paths: pathsOf(payload), position: payload?.position }),
    ),
    listen("drag-drop://leave", () => handler({ type: "leave" })),
  ]);
  const unlisteners = outcomes.flatMap((outcome) =>
    outcome.status === "fulfilled" ? [outcome.value] : [],
  );
  const failure = outcomes.find((outcome) => outcome.status === "rejected");
  if (failure) {
    unlisteners.forEach((unlisten) => unlisten());
    throw failure.reason;
  }
  return () => unlisteners.forEach((unlisten) => unlisten());
}

/** The user's home folder, as the framework's path component reports it. */
export function homeDir(): Promise<string> {
  return invoke<string>("plugin:path|resolve_directory", { directory: HOME_DIRECTORY });
}

/** The application's version as the framework reports it, such as "0.9.1". */
export function getVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: { name: string; extensions: string[] }[];
}

/** Asks the user where to save a file; resolves with the chosen path, or null when cancelled. */
export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|save", { options });
}

/** Opens an address in the system's default handler (http, https, mailto and tel only). */
export async function openUrl(url: string): Promise<void> {
  await invoke("plugin:opener|open_url", { url });
}

/** A picture as the shell reads it from the system clipboard: its type and base64 bytes. */
interface ClipboardPicture {
  type: string;
  data: string;
}

/**
 * The system clipboard's picture as a PNG file, or null when the clipboard holds none. The real
 * window's web view hands a pasted picture to the page's paste event with no data at all, so
 * the shell reads the clipboard itself.
 */
export async function readClipboardImage(): Promise<File | null> {
  const picture = await invoke<ClipboardPicture | null>("plugin:clipboard|read_image");
  if (!picture) return null;
  const bytes = Uint8Array.from(atob(picture.data), (c) => c.charCodeAt(0));
  return new File([bytes], "pasted.png", { type: picture.type });
}

/** Restarts the application. */
export async function relaunch(): Promise<void> {
  await invoke("plugin:process|restart");
}

/** What the update component reports while it downloads an update. */
export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

/** A newer release that the update component found, ready to be downloaded and installed. */
export interface Update {
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
  /**
   * Downloads the release, verifies its signature against the compiled-in key and installs it.
   * Resolves once installed; the application then has to be restarted.
   */
  downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void>;
}

interface UpdateDescription {
  rid: number;
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
}

const UPDATER_PROGRESS_EVENT = "updater://progress";

function toUpdate(description: UpdateDescription): Update {
  return {
    version: description.version,
    currentVersion: description.currentVersion,
    date: description.date ?? null,
    body: description.body ?? null,
    async downloadAndInstall(onEvent) {
      // Subscribed before the download starts, so that its first events are not missed.
      const unlisten = await listen<DownloadEvent>(UPDATER_PROGRESS_EVENT, (event) =>
        onEvent?.(event),
      );
      try {
        await invoke("plugin:updater|download_and_install", { rid: description.rid });
      } finally {
        unlisten();
      }
    },
  };
}

/** Asks the update component for a newer release: the update, or null when there is none. */
export async function checkUpdate(): Promise<Update | null> {
  const description = await invoke<UpdateDescription | null>("plugin:updater|check");
  return description ? toUpdate(description) : null;
}

interface AutomationSettings {
  updateManifestUrl?: unknown;
}

/**
 * The release-manifest address that replaces the compiled-in one, which the shell provides only
 * when the WebDriver started the program; undefined otherwise.
 */
export function updateManifestUrlOverride(): string | undefined {
  const settings = (window as { __tessavaronAutomation?: AutomationSettings })
    .__tessavaronAutomation;
  const url = settings?.updateManifestUrl;
  return typeof url === "string" && url !== "" ? url : undefined;
}
