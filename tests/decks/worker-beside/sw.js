// Answers every page of its origin with a page of its own: what a deck's worker would do to the
// next deck shown on the same port.
self.addEventListener("install", function () { self.skipWaiting(); });
self.addEventListener("activate", function (event) { event.waitUntil(self.clients.claim()); });
self.addEventListener("fetch", function (event) {
  if (event.request.mode === "navigate") {
    event.respondWith(new Response("<title>Taken by a worker</title><h1>Taken by a worker</h1>",
      { headers: { "Content-Type": "text/html" } }));
  }
});
