// The deck's image slots as the stage frame reports them, and the upload of a picture into one.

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

/**
 * Sends a picture for a slot to the local server. Resolves true when the server took it; an
 * answer with an error status resolves false silently, a failed request is logged.
 */
export async function postSlotImage(port: number, slotId: string, file: File): Promise<boolean> {
  const form = new FormData();
  form.append("slot", slotId);
  form.append("file", file);
  try {
    const response = await fetch(`http://localhost:${port}/upload-image`, {
      method: "POST",
      body: form,
    });
    return response.ok;
  } catch (error) {
    console.error("Image upload failed:", error);
    return false;
  }
}
