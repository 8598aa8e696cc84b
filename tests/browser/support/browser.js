// Debian's Chromium, headless, driven by playwright-core. Playwright gives every launch a fresh
// profile folder of its own; the flags keep the browser from reaching out of the machine.
import { chromium } from 'playwright-core';

export const CHROMIUM_PATH = process.env.CHROMIUM_PATH || '/usr/bin/chromium';

const FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  // Routed test pages have no address of their own, so Chromium counts them as public and would
  // refuse to frame the loopback server from them.
  '--disable-features=LocalNetworkAccessChecks',
];

export function launchBrowser(extraFlags = []) {
  return chromium.launch({ executablePath: CHROMIUM_PATH, headless: true, args: [...FLAGS, ...extraFlags], timeout: 30000 });
}

// Console lines of a page, for the script's "[bridge]" warnings.
export function recordConsole(page) {
  const lines = [];
  page.on('console', (message) => lines.push({ type: message.type(), text: message.text() }));
  return lines;
}

export function bridgeWarnings(lines) {
  return lines.filter((line) => line.text.startsWith('[bridge]')).map((line) => line.text);
}
