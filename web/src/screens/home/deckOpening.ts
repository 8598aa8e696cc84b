// The library's roads to a deck: a row, the file dialog, the sample, the URL or path box and a
// dropped file. The screen supplies what each road does to it through `OpeningContext`.
import { errorMessage } from "@/lib/errorMessage";
import { commands, isUnsupportedDeckError } from "@/lib/commands";
import { homeDir } from "@/lib/native";
import { useAppStore } from "@/store/useAppStore";

export interface OpeningContext {
  /** Forgets the last failed opening. */
  clearError: () => void;
  /** Shows a failure on the Help page "Unsupported HTML". */
  showUnsupported: (message: string) => void;
  /** Leaves the library for the presenter view of the deck at this local path. */
  goToPresenter: (localPath: string) => void;
  /** Makes both deck lists load again. */
  refreshLibrary: () => void;
  /**
   * Whether the library is still on screen. A download may outlast it (the presenter opened
   * another deck meanwhile); its deck must not then take that presentation's place.
   */
  isShown: () => boolean;
}

export interface UrlBoxContext extends OpeningContext {
  setUrlInput: (text: string) => void;
  setUrlLoading: (loading: boolean) => void;
}

function isWebAddress(text: string): boolean {
  return text.startsWith("http://") || text.startsWith("https://");
}

/**
 * Starts the presentation and remembers the deck under the text it was opened with, so that a
 * deck from the web is downloaded again when it is opened from the list.
 */
async function startAndRecord(text: string, localPath: string) {
  const { startPresentation } = useAppStore.getState();
  await startPresentation(localPath);
  const { slideCount } = useAppStore.getState().presentation;
  commands.addRecentFile(text, slideCount).catch(() => {
    // The library entry is a convenience; the presentation is already running.
  });
}

async function presentAndRecord(ctx: OpeningContext, text: string, localPath: string) {
  await startAndRecord(text, localPath);
  ctx.goToPresenter(localPath);
}

export async function openPresentation(ctx: OpeningContext, text: string): Promise<void> {
  ctx.clearError();
  try {
    let localPath = text;
    if (isWebAddress(text)) {
      localPath = await commands.downloadPresentation(text);
      if (!ctx.isShown()) return;
    }
    await presentAndRecord(ctx, text, localPath);
  } catch (error) {
    if (isUnsupportedDeckError(error)) {
      ctx.showUnsupported(errorMessage(error));
    } else {
      console.error("Failed to start presentation:", error);
    }
  }
}

function joinHome(home: string, rest: string): string {
  return `${home.replace(/\/+$/, "")}/${rest}`;
}

export async function openFromInput(ctx: UrlBoxContext, boxText: string): Promise<void> {
  const text = boxText.trim();
  if (!text) return;
  ctx.clearError();

  if (text.startsWith("file://")) {
    let localPath: string;
    try {
      localPath = decodeURIComponent(text.slice("file://".length));
    } catch {
      // A malformed escape names no file we could open; the text stays for the user to mend.
      return;
    }
    await openTypedPath(ctx, localPath);
    return;
  }

  // A pasted local path opens like a file:// address; only web addresses are downloaded.
  if (text.startsWith("/") || text.startsWith("~/")) {
    let localPath = text;
    if (text.startsWith("~/")) {
      try {
        localPath = joinHome(await homeDir(), text.slice("~/".length));
      } catch (error) {
        console.error("Failed to find the home folder:", error);
        return;
      }
    }
    await openTypedPath(ctx, localPath);
    return;
  }

  ctx.setUrlLoading(true);
  try {
    // The download waits on the network, off the window's thread: the presenter may meanwhile
    // open another deck, and leaving the library drops this one.
    const localPath = await commands.downloadPresentation(text);
    if (!ctx.isShown()) return;
    ctx.setUrlInput("");
    await presentAndRecord(ctx, text, localPath);
  } catch (error) {
    ctx.showUnsupported(errorMessage(error));
  } finally {
    ctx.setUrlLoading(false);
  }
}

/**
 * A local path typed into the box: a refusal (a typo, no permission) shows in Help with its
 * cause, as a refused download does, and the text stays in the box to be mended.
 */
async function openTypedPath(ctx: UrlBoxContext, localPath: string): Promise<void> {
  ctx.setUrlLoading(true);
  try {
    await startAndRecord(localPath, localPath);
    ctx.setUrlInput("");
    ctx.goToPresenter(localPath);
  } catch (error) {
    ctx.showUnsupported(errorMessage(error));
  } finally {
    ctx.setUrlLoading(false);
  }
}

/** A dropped deck joins the library without being opened; one that does not validate says why. */
export async function addDroppedFile(ctx: OpeningContext, path: string): Promise<void> {
  try {
    const result = await commands.validatePresentation(path);
    if (result.valid) {
      await commands.addRecentFile(path, result.slide_count);
      ctx.refreshLibrary();
    } else {
      ctx.showUnsupported(result.error || "Not a valid tessavaron presentation");
    }
  } catch (error) {
    console.error("Failed to add dropped file:", error);
  }
}

export async function openFileDialog(ctx: OpeningContext): Promise<void> {
  let path: string | null;
  try {
    path = await commands.openFile();
  } catch (error) {
    console.error("Failed to open file:", error);
    return;
  }
  if (path) await openPresentation(ctx, path);
}

export async function openSample(ctx: OpeningContext): Promise<void> {
  let path: string;
  try {
    path = await commands.loadSamplePresentation();
  } catch (error) {
    console.error("Failed to load sample:", error);
    return;
  }
  await openPresentation(ctx, path);
}

/** The first dropped file that looks like a deck, by its ending exactly as written. */
export function firstDroppedDeck(paths: readonly string[]): string | undefined {
  return paths.find((path) => path.endsWith(".html") || path.endsWith(".htm"));
}
