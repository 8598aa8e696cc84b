// A loopback release server standing in for the publisher's download host: "/latest.json" and
// one program file, signed by a minisign key made here. Answers can be held back so that a test
// can see the states in between.
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

// A key pair of the test's own, never the publisher's, and the release signed with it.
export function signWithForeignKey(release) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "tessavaron-foreign-key-"));
  try {
    const file = path.join(dir, "release");
    fs.writeFileSync(file, release);
    execFileSync("minisign", ["-G", "-W", "-p", path.join(dir, "key.pub"), "-s", path.join(dir, "key.sec")], {
      stdio: "ignore",
    });
    execFileSync("minisign", ["-S", "-s", path.join(dir, "key.sec"), "-m", file, "-x", `${file}.minisig`], {
      stdio: "ignore",
    });
    return fs.readFileSync(`${file}.minisig`).toString("base64");
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

function deferred() {
  let resolve;
  const promise = new Promise((r) => (resolve = r));
  return { promise, resolve };
}

export async function startReleaseServer({ release, signature }) {
  const state = {
    version: "0.10.0",
    manifestRequests: 0,
    downloadRequests: 0,
    manifestGate: null, // a deferred the next manifest answer waits for
    downloadGate: null, // a deferred the second half of the download waits for
    firstHalfSent: deferred(),
  };
  const server = http.createServer(async (request, response) => {
    const { pathname } = new URL(request.url, "http://127.0.0.1");
    if (pathname === "/latest.json") {
      state.manifestRequests += 1;
      if (state.manifestGate) await state.manifestGate.promise;
      const { port } = server.address();
      const manifest = {
        version: state.version,
        notes: "A release from the test's own server",
        pub_date: "2026-12-01T00:00:00Z",
        platforms: {
          "linux-x86_64": { url: `http://127.0.0.1:${port}/tessavaron-${state.version}`, signature },
        },
      };
      response.writeHead(200, { "Content-Type": "application/json", "Access-Control-Allow-Origin": "*" });
      response.end(JSON.stringify(manifest));
      return;
    }
    if (pathname.startsWith("/tessavaron-")) {
      state.downloadRequests += 1;
      response.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": release.length });
      const half = Math.floor(release.length / 2);
      response.write(release.subarray(0, half));
      state.firstHalfSent.resolve();
      if (state.downloadGate) await state.downloadGate.promise;
      response.end(release.subarray(half));
      return;
    }
    response.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    state,
    manifestUrl: `http://127.0.0.1:${server.address().port}/latest.json`,
    holdManifest() {
      state.manifestGate = deferred();
    },
    releaseManifest() {
      state.manifestGate?.resolve();
      state.manifestGate = null;
    },
    holdDownload() {
      state.downloadGate = deferred();
      state.firstHalfSent = deferred();
    },
    releaseDownload() {
      state.downloadGate?.resolve();
      state.downloadGate = null;
    },
    close: () => {
      state.manifestGate?.resolve();
      state.downloadGate?.resolve();
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

export function sha256(file) {
  return crypto.createHash("sha256").update(fs.readFileSync(file)).digest("hex");
}
