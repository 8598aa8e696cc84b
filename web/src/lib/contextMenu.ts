/** Keeps the web view's own context menu (reload, inspect, …) out of the application everywhere. */
export function suppressContextMenu(target: Document): void {
  target.addEventListener("contextmenu", (event) => event.preventDefault());
}
