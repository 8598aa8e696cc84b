// Finding and installing a newer release of the application. The update component (the shell's
// updater) is asked first; when its check throws, the release manifest is read directly, which
// can only tell a version. Installing always goes through the component, which verifies the
// download against the compiled-in key.
import {
  checkUpdate,
  getVersion,
  updateManifestUrlOverride,
  type DownloadEvent,
  type Update,
} from "@/lib/native";
import { UPDATE_MANIFEST_URL } from "@/lib/settings";

/** A found release: the component's full description, or only a version from the manifest. */
export type FoundUpdate = { kind: "update"; update: Update } | { kind: "version"; version: string };

export type CheckOutcome =
  | { result: "available"; found: FoundUpdate }
  | { result: "up-to-date" }
  /** Both the component's check and the direct read of the manifest failed. */
  | { result: "failed" };

export function foundVersion(found: FoundUpdate): string {
  return found.kind === "update" ? found.update.version : found.version;
}

function manifestUrl(): string {
  return updateManifestUrlOverride() ?? UPDATE_MANIFEST_URL;
}

/** How long the fallback may take to read the manifest, so that "Checking..." always ends. */
export const MANIFEST_FETCH_TIMEOUT_MS = 10_000;

async function readManifestVersion(): Promise<unknown> {
  const abort = new AbortController();
  const timer = setTimeout(
    () => abort.abort(new Error("the release manifest took too long to answer")),
    MANIFEST_FETCH_TIMEOUT_MS,
  );
  try {
    const response = await fetch(manifestUrl(), { signal: abort.signal });
    const manifest: unknown = await response.json();
    return manifest !== null && typeof manifest === "object"
      ? (manifest as { version?: unknown }).version
      : undefined;
  } finally {
    clearTimeout(timer);
  }
}

/**
 * The manifest's version when it differs from the running one. The two are compared as text:
 * any difference counts, an older manifest version included.
 */
async function checkManifest(): Promise<CheckOutcome> {
  try {
    const [version, current] = await Promise.all([readManifestVersion(), getVersion()]);
    if (typeof version === "string" && version !== "" && version !== current) {
      return { result: "available", found: { kind: "version", version } };
    }
    return { result: "up-to-date" };
  } catch (error) {
    console.error("Browser update check also failed:", error);
    return { result: "failed" };
  }
}

/** Looks for a newer release: the update component first, the manifest when its check throws. */
export async function checkForUpdate(): Promise<CheckOutcome> {
  let update: Update | null;
  try {
    update = await checkUpdate();
  } catch (error) {
    console.warn("Update component check failed, trying a direct fetch of the manifest:", error);
    return checkManifest();
  }
  return update
    ? { result: "available", found: { kind: "update", update } }
    : { result: "up-to-date" };
}

/**
 * Follows a download's events and reports the percentage received, a whole number. Without a
 * known total the percentage is not reported, so a shown value stays as it was.
 */
export function downloadProgress(onPercent: (percent: number) => void) {
  let total = 0;
  let received = 0;
  return (event: DownloadEvent) => {
    if (event.event === "Started") {
      const length = event.data.contentLength;
      if (typeof length === "number" && length > 0) total = length;
    } else if (event.event === "Progress") {
      received += event.data.chunkLength;
      if (total > 0) onPercent(Math.round((received / total) * 100));
    }
  };
}

/**
 * The update to install for a found release. A version from the manifest alone cannot be
 * installed, so the component is asked again; what it answers is installed, even when it is
 * another version than the one shown.
 */
async function installableUpdate(found: FoundUpdate): Promise<Update> {
  if (found.kind === "update") return found.update;
  const update = await checkUpdate();
  if (!update) {
    throw new Error(
      `the update component offers no update to install (the manifest names ${found.version})`,
    );
  }
  return update;
}

/** Downloads and installs the found release; resolves once it is installed. */
export async function installFoundUpdate(
  found: FoundUpdate,
  onPercent: (percent: number) => void,
): Promise<void> {
  const update = await installableUpdate(found);
  await update.downloadAndInstall(downloadProgress(onPercent));
}
