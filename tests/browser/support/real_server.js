// What a test file on the real server shares: Chromium, the native side and a scratch folder.
import fs from 'node:fs';

import { launchBrowser } from './browser.js';
import { makeTempDir } from './fixtures.js';
import { TestServer } from './test_server.js';

export async function startBrowserAndServer() {
  const [browser, server] = await Promise.all([launchBrowser(), TestServer.start()]);
  return { browser, server, dir: makeTempDir() };
}

export async function stopBrowserAndServer({ browser, server, dir }) {
  await Promise.all([browser?.close(), server?.stop()]);
  if (dir) fs.rmSync(dir, { recursive: true, force: true });
}
