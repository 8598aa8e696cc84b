// Takes travel to the native side as standard padded base64 text.

/** Bytes per piece of the fallback encoder: a multiple of 3, so no piece but the last pads. */
const PIECE = 3 * 8192;

type WithToBase64 = Uint8Array & { toBase64?: () => string };

/**
 * Each byte as one character, then standard base64 with padding. The engine's own encoder is
 * used where it has one: it writes the text at once, without an intermediate text of the bytes
 * (a 600 s take is some 58 MB).
 */
export function arrayBufferToBase64(bytes: ArrayBuffer | Uint8Array): string {
  const view: WithToBase64 = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  if (typeof view.toBase64 === "function") return view.toBase64();
  const parts: string[] = [];
  for (let at = 0; at < view.length; at += PIECE) {
    parts.push(btoa(String.fromCharCode(...view.subarray(at, at + PIECE))));
  }
  return parts.join("");
}

/** The inverse of `arrayBufferToBase64`. */
export function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  const decoder = (Uint8Array as { fromBase64?: (text: string) => Uint8Array<ArrayBuffer> })
    .fromBase64;
  if (typeof decoder === "function") return decoder.call(Uint8Array, text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
