// Small decks and files for the tests, each showing one behaviour.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

// A 1 x 1 red PNG.
export const PNG_BYTES = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==',
  'base64',
);

const BASE_STYLE = `
  html, body { margin: 0; padding: 0; }
  .slide { width: 100vw; height: 100vh; box-sizing: border-box; }`;

// Stacked full-height slides, navigated by scrolling only.
export function scrollDeck(count = 5, extraHead = '') {
  const slides = Array.from({ length: count }, (_, i) => `<div class="slide" id="s${i}">Slide ${i}</div>`).join('\n');
  return `<!DOCTYPE html><html><head><meta charset="UTF-8"><meta name="generator" content="tessavaron">
<style>${BASE_STYLE}</style>${extraHead}</head>
<body>
${slides}
</body></html>`;
}

// Slides shown by the class `active`, the first one active.
export function activeDeck(count = 5) {
  const slides = Array.from(
    { length: count },
    (_, i) => `<section class="slide${i === 0 ? ' active' : ''}" id="s${i}"><h1>Slide ${i}</h1></section>`,
  ).join('\n');
  return `<!DOCTYPE html><html><head><meta charset="UTF-8"><meta name="generator" content="tessavaron">
<style>${BASE_STYLE}
  .slide { display: none; } .slide.active { display: block; }</style></head>
<body><div class="deck">
${slides}
</div></body></html>`;
}

// A deck with its own global goTo that records every call.
export function goToDeck(count = 5) {
  const slides = Array.from(
    { length: count },
    (_, i) => `<div class="slide${i === 0 ? ' active' : ''}" id="s${i}">Slide ${i}</div>`,
  ).join('\n');
  return `<!DOCTYPE html><html><head><meta charset="UTF-8"><meta name="generator" content="tessavaron">
<style>${BASE_STYLE}</style>
<script>window.goToCalls = []; function goTo(i) { window.goToCalls.push(i); }</script></head>
<body>
${slides}
</body></html>`;
}

// A deck that also answers keys and the wheel itself, with chrome that preview mode hides.
export function chromeDeck() {
  return `<!DOCTYPE html><html><head><meta charset="UTF-8"><meta name="generator" content="tessavaron">
<style>${BASE_STYLE}</style>
<script>
  window.deckKeys = [];
  document.addEventListener('keydown', function (e) { window.deckKeys.push(e.key); });
</script></head>
<body>
<div class="slide" id="s0">One</div><div class="slide" id="s1">Two</div><div class="slide" id="s2">Three</div>
<div class="progress-bar" id="bar">bar</div><nav class="slide-nav" id="nav">nav</nav><div class="nav-dots" id="dots">dots</div>
<div class="keep" id="keep">kept</div>
</body></html>`;
}

// Image slots: hero on slide 0 (attribute on an ancestor), logo on the slot itself, and a slot
// outside any slide.
export function slotDeck() {
  return `<!DOCTYPE html><html><head><meta charset="UTF-8"><meta name="generator" content="tessavaron">
<style>${BASE_STYLE} .image-placeholder { min-height: 120px; }</style></head>
<body>
<div class="slide" data-slide="0" id="s0">
  <div data-image-slot="hero" id="hero"><div class="image-placeholder" style="color:red"><span class="hint">Drop hero</span></div></div>
</div>
<div class="slide" id="s1">
  <div data-image-slot="logo" data-slide="1" id="logo"><div class="image-placeholder"><b>Logo here</b></div></div>
</div>
<div data-image-slot="loose" id="loose"><div class="image-placeholder">Loose</div></div>
<div data-image-slot="" id="nameless"></div>
</body></html>`;
}

export function makeTempDir(prefix = 'tessavaron-browser-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

export function writeDeck(dir, name, text) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, text);
  return file;
}
