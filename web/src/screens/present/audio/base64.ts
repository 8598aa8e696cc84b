// Takes travel to the native side as standard padded base64 text.

const CHUNK = 0x8000;

/** Each byte as one character, then standard base64 with padding. */
export function arrayBufferToBase64(bytes: ArrayBuffer | Uint8Array): string {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const parts: string[] = [];
  for (let at = 0; at < view.length; at += CHUNK) {
    parts.push(String.fromCharCode(...view.subarray(at, at + CHUNK)));
  }
  return btoa(parts.join(""));
}

/** The inverse of `arrayBufferToBase64`. */
export function base64ToBytes(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
