// Two hostile viewers against the real hub (tessavaron_test_server), on loopback only; each run
// is bounded and ends by itself.
//
//   node bench/hub_hostile.mjs [build folder]        (default: build)
//
// pings:  one viewer sends empty pings for 8 s and never reads what comes back. Prints the
//         server's resident memory before, at its highest during, and 2 s after the connection
//         closed.
// lagged: one viewer never reads while the presenter broadcasts 1,000 texts of 8 KiB, so that it
//         falls behind the channel and is told to go. Prints how long after the last broadcast
//         the server let go of it (the connection reset), up to a limit of 40 s.
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

import { startTestServer } from './support/test_server.mjs';

const build = path.resolve(process.argv[2] ?? 'build');

function residentMegabytes(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024;
}

// A viewer that upgrades and then never reads: its socket is paused before the first frame.
function hostileViewer(port) {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    const key = crypto.randomBytes(16).toString('base64');
    let head = '';
    socket.once('error', reject);
    socket.on('connect', () =>
      socket.write(
        `GET /ws HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n` +
          `Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: ${key}\r\n\r\n`,
      ),
    );
    const onData = (chunk) => {
      head += chunk.toString('latin1');
      if (!head.includes('\r\n\r\n')) return;
      socket.off('data', onData);
      socket.pause();
      if (!head.startsWith('HTTP/1.1 101')) reject(new Error(`upgrade refused: ${head}`));
      else resolve(socket);
    };
    socket.on('data', onData);
  });
}

const EMPTY_PING = Buffer.from([0x89, 0x80, 1, 2, 3, 4]);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function pings(server, port) {
  const before = residentMegabytes(server.child.pid);
  const socket = await hostileViewer(port);
  const batch = Buffer.concat(Array(10000).fill(EMPTY_PING));
  let highest = before;
  let sent = 0;
  const end = Date.now() + 8000;
  let nextSample = 0;
  while (Date.now() < end) {
    if (!socket.write(batch)) await new Promise((resolve) => socket.once('drain', resolve));
    sent += 10000;
    if (Date.now() >= nextSample) {
      highest = Math.max(highest, residentMegabytes(server.child.pid));
      nextSample = Date.now() + 250;
    }
  }
  highest = Math.max(highest, residentMegabytes(server.child.pid));
  socket.destroy();
  await sleep(2000);
  const after = residentMegabytes(server.child.pid);
  console.log(
    `pings: ${sent} empty pings in 8 s; server RSS ${before.toFixed(1)} MB before, ` +
      `${highest.toFixed(1)} MB at most during, ${after.toFixed(1)} MB 2 s after the close`,
  );
}

async function lagged(server, port) {
  const socket = await hostileViewer(port);
  let gone = null;
  socket.on('error', () => (gone ??= Date.now()));
  socket.on('close', () => (gone ??= Date.now()));
  const padding = 'p'.repeat(8192);
  for (let i = 0; i < 1000; i++) {
    await server.command('broadcast_draw', { msg: JSON.stringify({ type: 'draw', n: i, p: padding }) });
  }
  const lastBroadcast = Date.now();
  // A write to a connection the server has reset fails; until then it goes into our own buffer.
  const limit = lastBroadcast + 40000;
  while (gone === null && Date.now() < limit) {
    socket.write(EMPTY_PING);
    await sleep(100);
  }
  socket.destroy();
  console.log(
    gone === null
      ? 'lagged: still connected 40 s after the last broadcast'
      : `lagged: disconnected ${((gone - lastBroadcast) / 1000).toFixed(1)} s after the last broadcast`,
  );
}

const deckDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tessavaron-hostile-'));
const deck = path.join(deckDir, 'deck.html');
fs.writeFileSync(deck, '<html><body><div class="slide">one</div><div class="slide">two</div></body></html>');
const server = startTestServer(build);
try {
  const { port } = await server.command('start_presentation', { filePath: deck, port: 0 });
  await pings(server, port);
  await lagged(server, port);
} finally {
  server.stop();
  fs.rmSync(deckDir, { recursive: true, force: true });
}
