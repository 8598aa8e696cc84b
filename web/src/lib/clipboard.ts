/** Puts a text on the system clipboard through the web view's own clipboard. */
export function writeClipboardText(text: string): Promise<void> {
  if (!navigator.clipboard) return Promise.reject(new Error("no clipboard in this page"));
  return navigator.clipboard.writeText(text);
}
