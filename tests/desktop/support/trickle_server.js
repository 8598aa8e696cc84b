// A loopback web server that answers every request with a deck page sent 8 bytes a second, as a
// slow line or an unfriendly server does: a download from it runs until its time-out. Closing it
// drops the connections it still holds.
import http from "node:http";

export const TRICKLE_BYTES = 8;
export const TRICKLE_EVERY_MS = 1000;

const PAGE =
  '<!doctype html><html><head><meta name="generator" content="tessavaron 1.0"></head><body>' +
  '<div class="slide">One</div><div class="slide">Two</div></body></html>'.repeat(40);

export async function startTrickleServer() {
  const sockets = new Set();
  const timers = new Set();
  let requests = 0;
  const server = http.createServer((request, response) => {
    requests++;
    response.writeHead(200, { "Content-Type": "text/html", "Content-Length": Buffer.byteLength(PAGE) });
    let sent = 0;
    const timer = setInterval(() => {
      response.write(PAGE.slice(sent, sent + TRICKLE_BYTES));
      sent += TRICKLE_BYTES;
      if (sent >= PAGE.length) {
        clearInterval(timer);
        response.end();
      }
    }, TRICKLE_EVERY_MS);
    timers.add(timer);
    response.on("close", () => {
      clearInterval(timer);
      timers.delete(timer);
    });
  });
  server.on("connection", (socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    url: (name = "slow-talk.html") => `http://127.0.0.1:${port}/${name}`,
    requests: () => requests,
    close: () =>
      new Promise((resolve) => {
        for (const timer of timers) clearInterval(timer);
        for (const socket of sockets) socket.destroy();
        server.close(() => resolve());
      }),
  };
}
