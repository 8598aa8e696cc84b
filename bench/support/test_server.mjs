// tessavaron_test_server as the load benchmarks drive it: the real command bridge and presentation
// server, one JSON command a line on its standard input, its errors on this script's.
import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';

// Starts `build`/tessavaron_test_server, with `env` as its environment when given.
// `command(cmd, args)` answers the reply's value, and rejects with the error of a refused command
// or when no reply comes within 10 s; `stop()` closes its input, which ends it.
export function startTestServer(build, env = process.env) {
  const child = spawn(path.join(build, 'tessavaron_test_server'), [], { stdio: ['pipe', 'pipe', 'inherit'], env });
  const waiting = new Map();
  let nextId = 1;
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    const message = JSON.parse(line);
    waiting.get(message.id)?.(message);
    waiting.delete(message.id);
  });
  const command = (cmd, args = {}) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      const timer = setTimeout(() => reject(new Error(`no reply to ${cmd}`)), 10000);
      waiting.set(id, (reply) => {
        clearTimeout(timer);
        if (reply.ok) resolve(reply.value);
        else reject(new Error(`${cmd}: ${reply.error ?? JSON.stringify(reply)}`));
      });
      child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
    });
  return { child, command, stop: () => child.stdin.end() };
}
