// The native side under test: tessavaron_test_server runs the real command bridge, session
// commands and presentation server, and takes one JSON command per line on its standard input.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import readline from 'node:readline';

import { TEST_SERVER } from './paths.js';
import { waitUntil } from './wait.js';

export class TestServer {
  static async start() {
    if (!fs.existsSync(TEST_SERVER)) {
      throw new Error(`${TEST_SERVER} is missing: build the project first (or set TESSAVARON_BUILD)`);
    }
    return new TestServer(spawn(TEST_SERVER, [], { stdio: ['pipe', 'pipe', 'pipe'] }));
  }

  constructor(child) {
    this.child = child;
    this.nextId = 1;
    this.waiting = new Map();
    this.events = [];
    this.stderr = '';
    this.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
    child.stderr.on('data', (chunk) => {
      this.stderr += chunk;
    });
    readline.createInterface({ input: child.stdout }).on('line', (line) => this.onLine(line));
    child.on('exit', (code, signal) => {
      this.ended = `test server ended (exit code ${code}, signal ${signal}): ${this.stderr}`;
      for (const { reject } of this.waiting.values()) reject(new Error(this.ended));
      this.waiting.clear();
    });
  }

  onLine(line) {
    const message = JSON.parse(line);
    if (message.event !== undefined) {
      this.events.push(message);
      return;
    }
    const waiter = this.waiting.get(message.id);
    if (!waiter) return;
    this.waiting.delete(message.id);
    waiter.resolve(message);
  }

  // The reply as sent: {id, ok, value}.
  command(cmd, args = {}, { timeout = 10000 } = {}) {
    const id = this.nextId++;
    if (this.ended) return Promise.reject(new Error(this.ended));
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiting.delete(id);
        reject(new Error(`no reply to ${cmd} within ${timeout} ms`));
      }, timeout);
      this.waiting.set(id, {
        resolve: (reply) => {
          clearTimeout(timer);
          resolve(reply);
        },
        reject: (error) => {
          clearTimeout(timer);
          reject(error);
        },
      });
      this.child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
    });
  }

  // The value of a successful reply; a refused command throws its error text.
  async call(cmd, args = {}) {
    const reply = await this.command(cmd, args);
    if (!reply.ok) throw new Error(`${cmd} failed: ${reply.value}`);
    return reply.value;
  }

  present(filePath, port = 0) {
    return this.call('start_presentation', { filePath, port });
  }

  draw(message) {
    return this.call('broadcast_draw', { msg: JSON.stringify(message) });
  }

  // The first event of that name at or after position `from` of the event list.
  waitForEvent(name, { from = 0, timeout = 5000 } = {}) {
    return waitUntil(() => this.events.slice(from).find((event) => event.event === name), {
      timeout,
      what: `event ${name}`,
    });
  }

  // Ends the program as the end of its input does; kills it if it lingers.
  async stop() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    this.child.stdin.end();
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
    await this.exited;
    clearTimeout(timer);
  }

  // Ends the program at once, as a crash would: every socket it holds is closed.
  async kill() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    this.child.kill('SIGKILL');
    await this.exited;
  }
}
