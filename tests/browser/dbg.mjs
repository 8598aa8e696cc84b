import { TestServer } from './support/test_server.js';
import fs from 'node:fs';
import path from 'node:path';
import { writeDeck, makeTempDir, chromeDeck, PNG_BYTES } from './support/fixtures.js';
const server = await TestServer.start();
const dir = makeTempDir(); const file = writeDeck(dir, 'p.html', chromeDeck());
fs.mkdirSync(path.join(dir, 'assets')); fs.writeFileSync(path.join(dir, 'assets', 'hero.png'), PNG_BYTES);
const { port } = await server.present(file);
for (const p of ['/image-manifest', '/slides/assets/hero.png', '/slides/assets/hero.png?t=123']) {
  try { const r = await fetch(`http://127.0.0.1:${port}${p}`); console.log(p, r.status, (await r.arrayBuffer()).byteLength); } catch (e) { console.log(p, e.message); }
}
await new Promise(r => setTimeout(r, 500));
console.log(server.ended || 'alive'); console.log(server.stderr.slice(0, 3000));
await server.kill();
