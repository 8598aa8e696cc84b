// The deck's image slots as the stage frame reports them, and the upload of a picture into one.
import { errorMessage } from "@/lib/errorMessage";

/** One entry of the frame's "image-slots" report. */
export interface ImageSlot {
  id: string;
  slide: number;
  hasImage: boolean;
}

function isImageSlot(entry: unknown): entry is ImageSlot {
  if (entry === null || typeof entry !== "object") return false;
  const slot = entry as Record<string, unknown>;
  return (
    typeof slot.id === "string" &&
    typeof slot.slide === "number" &&
    typeof slot.hasImage === "boolean"
  );
}

/**
 * The slots of a report message, or null when the message is no slot report. The frame runs a
 * deck's page, so a report is checked entry by entry: a malformed one is logged and ignored
 * whole, and the slots reported before it stay.
 */
export function slotsOfReport(data: unknown): ImageSlot[] | null {
  if (data === null || typeof data !== "object") return null;
  const message = data as { type?: unknown; slots?: unknown };
  if (message.type !== "image-slots" || !Array.isArray(message.slots)) return null;
  const slots: unknown[] = message.slots;
  if (!slots.every(isImageSlot)) {
    console.error("Ignored a malformed image-slots report:", JSON.stringify(slots));
    return null;
  }
  return slots.map(({ id, slide, hasImage }) => ({ id, slide, hasImage }));
}

export function slotsOfSlide(slots: readonly ImageSlot[], slide: number): ImageSlot[] {
  return slots.filter((slot) => slot.slide === slide);
}

/** Where a pasted picture goes: the slide's first empty slot, else its first slot. */
export function pasteTargetSlot(slideSlots: readonly ImageSlot[]): ImageSlot | null {
  return slideSlots.find((slot) => !slot.hasImage) ?? slideSlots[0] ?? null;
}

/** The first image file of a clipboard's items; later items are not looked at. */
export function imageFileOfClipboard(items: DataTransferItemList | undefined): File | null {
  if (!items) return null;
  for (const item of Array.from(items)) {
    if (item.type.startsWith("image/")) return item.getAsFile();
  }
  return null;
}

/** How an upload ended: stored, or refused with the cause the presenter is shown. */
export type SlotImageResult = { stored: true } | { stored: false; cause: string };

/** What the presenter reads when a picture did not reach its slot. */
export function imageNotStoredMessage(cause: string): string {
  return `Image could not be stored: ${cause}`;
}

async function refusalText(response: Response): Promise<string> {
  try {
    const text = (await response.text()).trim();
    if (text) return text;
  } catch {
    // The status alone has to say it.
  }
  return `HTTP ${response.status}`;
}

/**
 * Sends a picture for a slot to the local server. An answer with an error status carries the
 * server's cause (the deck's folder cannot be written, the disk is full); a failed request is
 * logged, and its error is the cause.
 */
export async function postSlotImage(
  port: number,
  slotId: string,
  file: File,
): Promise<SlotImageResult> {
  const form = new FormData();
  form.append("slot", slotId);
  form.append("file", file);
  let response: Response;
  try {
    response = await fetch(`http://localhost:${port}/upload-image`, {
      method: "POST",
      body: form,
    });
  } catch (error) {
    console.error("Image upload failed:", error);
    return { stored: false, cause: errorMessage(error) };
  }
  if (response.ok) return { stored: true };
  return { stored: false, cause: await refusalText(response) };
}

/**
 * The slots of one slide as the server reads the deck: the slot elements of its page
 * ("/slide/N") and the pictures the deck's folder holds for them ("/image-manifest"). A stage
 * that shows the slide pages runs no script of the deck, so nothing in it reports its slots.
 * Answers no slots when either cannot be read.
 */
export async function slotsOfSlidePage(port: number, slide: number): Promise<ImageSlot[]> {
  const origin = `http://localhost:${port}`;
  try {
    const [page, manifest] = await Promise.all([
      fetch(`${origin}/slide/${slide}`),
      fetch(`${origin}/image-manifest`),
    ]);
    if (!page.ok) return [];
    const pictures: unknown = manifest.ok ? await manifest.json() : {};
    const stored =
      pictures !== null && typeof pictures === "object" && !Array.isArray(pictures)
        ? (pictures as Record<string, unknown>)
        : {};
    const document = new DOMParser().parseFromString(await page.text(), "text/html");
    return Array.from(document.querySelectorAll("[data-image-slot]"), (element) => {
      const id = element.getAttribute("data-image-slot") ?? "";
      const path = Object.prototype.hasOwnProperty.call(stored, id) ? stored[id] : null;
      return { id, slide, hasImage: typeof path === "string" && path !== "" };
    });
  } catch (error) {
    console.error("Could not read the slide's image slots:", errorMessage(error));
    return [];
  }
}
