// The program's own start, without a driver: started directly with "--automation", it prints one
// line of its start-up steps and its page's timeline (src/shell/startup_timing.hpp), which is
// read here as times after the exec. Shared by bench/window_memory.mjs and bench/first_paint.mjs.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

function children(pid) {
  const out = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

export function descendants(pid) {
  const out = [];
  const queue = [pid];
  while (queue.length > 0) {
    const next = queue.shift();
    for (const child of children(next)) {
      out.push(child);
      queue.push(child);
    }
  }
  return out;
}

export function processName(pid) {
  return fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim();
}

// A session bus for the directly started program, as a desktop session has one; none when the
// environment already has one or dbus-daemon is missing.
export async function startSessionBus() {
  if (process.env.DBUS_SESSION_BUS_ADDRESS) return null;
  let daemon;
  try {
    daemon = spawn(
      "dbus-daemon",
      ["--session", "--nofork", "--print-address=1"],
      {
        stdio: ["ignore", "pipe", "ignore"],
      },
    );
  } catch {
    return null;
  }
  const address = await new Promise((resolve) => {
    let text = "";
    daemon.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(text.split("\n")[0].trim());
    });
    daemon.once("error", () => resolve(null));
    daemon.once("exit", () => resolve(null));
  });
  if (!address) return null;
  return { address, stop: () => daemon.kill("SIGTERM") };
}

function bootEpochMs() {
  const uptime = Number(fs.readFileSync("/proc/uptime", "utf8").split(" ")[0]);
  return Date.now() - uptime * 1000;
}

// When a process began, in epoch milliseconds (to the kernel's 10 ms ticks).
function processStartMs(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return bootEpochMs() + (Number(fields[19]) / 100) * 1000;
}

// The time a process's threads have run on a processor, in milliseconds (the scheduler's own
// count, in nanoseconds): unlike the wall-clock times, hardly stretched by other work on the
// machine.
function cpuMs(pid) {
  let total = 0;
  for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
    try {
      total += Number(fs.readFileSync(`/proc/${pid}/task/${task}/schedstat`, "utf8").split(" ")[0]);
    } catch {
      // gone meanwhile
    }
  }
  return total / 1e6;
}

// Starts the program itself with "--automation" (which makes it print its start-up line) and
// answers the epoch times of its steps, from the exec on, or null when no line came.
export async function directStart(program, sessionBus) {
  const home = fs.mkdtempSync(
    path.join(os.tmpdir(), "tessavaron-bench-direct-"),
  );
  fs.mkdirSync(path.join(home, ".tessavaron"), { recursive: true });
  fs.writeFileSync(path.join(home, ".tessavaron", "onboarding.done"), "");
  const env = {
    ...process.env,
    HOME: home,
    XDG_RUNTIME_DIR: home,
    XDG_CONFIG_HOME: path.join(home, ".config"),
  };
  if (sessionBus) env.DBUS_SESSION_BUS_ADDRESS = sessionBus.address;
  const spawnedAt = Date.now();
  const child = spawn(program, ["--automation"], {
    cwd: home,
    env,
    stdio: ["ignore", "ignore", "pipe"],
  });
  let webProcessMs = NaN;
  try {
    const line = await new Promise((resolve) => {
      let text = "";
      const timer = setTimeout(() => resolve(null), 60000);
      child.stderr.on("data", (chunk) => {
        text += chunk;
        const match = /^tessavaron-startup: (.*)$/m.exec(text);
        if (match) {
          clearTimeout(timer);
          resolve(JSON.parse(match[1]));
        }
      });
      child.once("exit", () => resolve(null));
    });
    if (!line) return null;
    const web = descendants(child.pid).filter((pid) => {
      try {
        return processName(pid).startsWith("WebKitWebProces");
      } catch {
        return false;
      }
    });
    if (web.length > 0) webProcessMs = Math.min(...web.map(processStartMs));
    const programCpuMs = cpuMs(child.pid);
    const webCpuMs = web.reduce((sum, pid) => sum + cpuMs(pid), 0);
    const steps = Object.fromEntries(line.steps);
    const page = line.page;
    const since = (epoch) => epoch - spawnedAt;
    return {
      run: since(steps.run),
      gtkInit: since(steps["gtk-init"]),
      webContext: since(steps["web-context"]),
      windowShown: since(steps["window-shown"]),
      webProcess: since(webProcessMs),
      // Processor time until the line came: the program's, and its web processes'.
      programCpu: programCpuMs,
      webCpu: webCpuMs,
      loadStarted: since(steps["load-started"]),
      navigation: since(page.timeOrigin),
      response: since(page.timeOrigin + page.responseEnd),
      parsed: since(page.timeOrigin + page.domContentLoaded),
      contentfulPaint: since(page.timeOrigin + page.firstContentfulPaint),
      firstPaint: since(page.timeOrigin + page.firstPaint),
      fonts:
        typeof page.fontsLoaded === "number"
          ? since(page.timeOrigin + page.fontsLoaded)
          : NaN,
    };
  } finally {
    child.kill("SIGTERM");
    await new Promise((resolve) => {
      if (child.exitCode !== null || child.signalCode !== null) resolve();
      else child.once("exit", resolve);
    });
    fs.rmSync(home, { recursive: true, force: true });
  }
}

export const DIRECT_STEPS = [
  ["run", "main"],
  ["gtkInit", "GTK"],
  ["webContext", "web context"],
  ["windowShown", "window shown"],
  ["webProcess", "web process exec"],
  ["loadStarted", "load started"],
  ["navigation", "navigation"],
  ["response", "entry page"],
  ["parsed", "DOMContentLoaded"],
  ["contentfulPaint", "FCP"],
  ["fonts", "fonts loaded"],
];

export function printDirect(label, direct) {
  if (!direct) {
    console.log(`  ${label}: no start-up line (an older build?)`);
    return;
  }
  const steps = DIRECT_STEPS.map(
    ([key, name]) => `${name} ${direct[key].toFixed(0)}`,
  ).join(", ");
  console.log(
    `  ${label}: first paint of the library ${direct.firstPaint.toFixed(0)} ms after the exec (${steps})`,
  );
}

