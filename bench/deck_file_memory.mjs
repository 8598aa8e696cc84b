// The presentation server's resident memory while four viewers read a 150 MB video beside the
// deck at a steady pace, as media players do (tessavaron_test_server, on loopback only; the run is
// bounded and ends by itself).
//
//   node bench/deck_file_memory.mjs [build folder] [MB/s per viewer]   (defaults: build, 15)
//
// Prints the server's resident memory before the reads, at its highest during them and after,
// how long each viewer took, and whether each received the whole file. A second round asks for
// the file in byte ranges of 1 MiB, as a player that seeks does.
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

import { startTestServer } from './support/test_server.mjs';

const build = path.resolve(process.argv[2] ?? 'build');
const rate = Number(process.argv[3] ?? 15) * 1024 * 1024;
const FILE_SIZE = 150 * 1024 * 1024;
const VIEWERS = 4;
const LIMIT_MS = 120000;

function residentMiB(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024;
}

// One viewer: a GET (with a Range header, when given) read at `rate` bytes per second at most.
// Resolves with the number of body bytes once the server ends the answer or closes.
function readPaced(port, range) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const started = Date.now();
    let header = '';
    let body = 0;
    let expected = -1;
    let read = 0;
    const timer = setTimeout(() => socket.destroy(new Error('bench limit passed')), LIMIT_MS);
    socket.on('connect', () => {
      const extra = range ? `Range: ${range}\r\n` : '';
      socket.write(`GET /media/talk.webm HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n${extra}Connection: close\r\n\r\n`);
    });
    socket.on('data', (chunk) => {
      read += chunk.length;
      if (expected < 0) {
        header += chunk.toString('latin1');
        const end = header.indexOf('\r\n\r\n');
        if (end < 0) return;
        expected = Number(/content-length:\s*(\d+)/i.exec(header.slice(0, end))[1]);
        body = header.length - end - 4;
      } else {
        body += chunk.length;
      }
      if (body >= expected) {
        clearTimeout(timer);
        socket.destroy();
        resolve({ body, expected, seconds: (Date.now() - started) / 1000 });
        return;
      }
      // Pace the reading: pause until the average falls back to the rate.
      const ahead = read / rate - (Date.now() - started) / 1000;
      if (ahead > 0) {
        socket.pause();
        setTimeout(() => socket.resume(), ahead * 1000);
      }
    });
    socket.on('error', (error) => (clearTimeout(timer), reject(error)));
    socket.on('close', () => (clearTimeout(timer), resolve({ body, expected, seconds: (Date.now() - started) / 1000 })));
  });
}

async function round(name, pid, port, ranges) {
  let peak = residentMiB(pid);
  const sampler = setInterval(() => (peak = Math.max(peak, residentMiB(pid))), 50);
  const results = await Promise.all(
    Array.from({ length: VIEWERS }, async () => {
      if (!ranges) return readPaced(port);
      // A player that seeks: consecutive ranges of 1 MiB, each on a connection of its own.
      let body = 0;
      const started = Date.now();
      for (let first = 0; first < FILE_SIZE; first += 1 << 20) {
        const got = await readPaced(port, `bytes=${first}-${Math.min(first + (1 << 20), FILE_SIZE) - 1}`);
        body += got.body;
      }
      return { body, expected: FILE_SIZE, seconds: (Date.now() - started) / 1000 };
    }),
  );
  clearInterval(sampler);
  const whole = results.every((r) => r.body === FILE_SIZE && r.expected === FILE_SIZE);
  console.log(
    `${name}: peak RSS ${peak.toFixed(1)} MiB; viewers took ${results.map((r) => r.seconds.toFixed(1)).join(', ')} s; ` +
      `${whole ? 'each got the whole file' : `INCOMPLETE: ${JSON.stringify(results)}`}`,
  );
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tessavaron-bench-'));
fs.mkdirSync(path.join(work, 'media'));
fs.writeFileSync(
  path.join(work, 'deck.html'),
  '<!DOCTYPE html><html><head><meta name="generator" content="tessavaron"></head><body>' +
    '<div class="slide"><video src="media/talk.webm"></video></div></body></html>',
);
// Random bytes, written in pieces, so that nothing compresses or repeats.
const fd = fs.openSync(path.join(work, 'media', 'talk.webm'), 'w');
const piece = Buffer.alloc(1 << 20);
for (let written = 0; written < FILE_SIZE; written += piece.length) {
  for (let i = 0; i < piece.length; i += 4) piece.writeUInt32LE((Math.random() * 0xffffffff) >>> 0, i);
  fs.writeSync(fd, piece);
}
fs.closeSync(fd);

const { child, command, stop } = startTestServer(build);
try {
  const { port } = await command('start_presentation', { filePath: path.join(work, 'deck.html'), port: 0 });
  const before = residentMiB(child.pid);
  console.log(`file: ${FILE_SIZE / 1048576} MiB; ${VIEWERS} viewers at ${(rate / 1048576).toFixed(1)} MiB/s each at most`);
  console.log(`before: RSS ${before.toFixed(1)} MiB`);
  await round('whole file', child.pid, port, false);
  await round('1 MiB ranges', child.pid, port, true);
  console.log(`after: RSS ${residentMiB(child.pid).toFixed(1)} MiB`);
} finally {
  stop();
  setTimeout(() => child.kill('SIGKILL'), 3000).unref();
  fs.rmSync(work, { recursive: true, force: true });
}
