// Runs in the shell's own script world, in the top frame of the main window only. The page's
// world has no message handler: it reaches the native side solely through these DOM events, and
// no frame (decks are arbitrary pages) or other window has this relay.
(() => {
  'use strict';
  if (window.top !== window) return;
  const handler =
      window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  if (!handler) return;

  const answer = (text) =>
      document.dispatchEvent(new CustomEvent('tessavaron:reply', {detail: text}));

  document.addEventListener('tessavaron:invoke', (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    handler.postMessage(text).then(answer, (error) => {
      // The native side answers every call itself; this is only reached when the message could
      // not be delivered at all.
      let id = null;
      try {
        id = JSON.parse(text).id;
      } catch (_) {
      }
      answer(JSON.stringify(
          {id, ok: false, value: String(error && error.message ? error.message : error)}));
    });
  });

  // Links meant for a new window (target "_blank", or Ctrl/Shift held) with a web, mail or phone
  // address open in the system's default handler; the web view stays where it is.
  const OUTWARD_SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const start =
        event.target instanceof Element ? event.target : event.target && event.target.parentElement;
    const link = start ? start.closest('a[href]') : null;
    if (!link) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let url;
    try {
      url = new URL(link.href, document.baseURI);
    } catch (_) {
      return;
    }
    if (!OUTWARD_SCHEMES.includes(url.protocol)) return;
    event.preventDefault();
    handler.postMessage(
        JSON.stringify({id: null, cmd: 'plugin:opener|open_url', args: {url: url.href}}));
  });
})();
