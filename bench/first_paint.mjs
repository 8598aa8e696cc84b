#!/usr/bin/env node
// The library's first paint after the exec, side by side for two or more builds of the program
// on one machine (run it under a display, as window_memory.mjs):
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" node bench/first_paint.mjs [--rounds 7] BUILD...
//
// Each round starts every build once, directly with "--automation" and no driver, the order
// turned round every other round so that neither build always goes first on a machine that warms
// up or gets busier. It prints each start, then per build the medians: the first contentful
// paint and the front-end's "tessavaron:first-paint" mark after the exec, and where the page's
// own road to it went (its navigation's start after the exec; its response's end and its
// DOMContentLoaded after the navigation's start), and the processor time the program and its web
// process had used by then, which a busy machine stretches far less than the times.
import fs from "node:fs";
import path from "node:path";
import { directStart, startSessionBus } from "./support/direct_start.mjs";

const args = process.argv.slice(2);
const at = args.indexOf("--rounds");
const rounds = at >= 0 ? Number(args.splice(at, 2)[1]) : 7;
const builds = args.map((build) => path.resolve(build));
if (!process.env.DISPLAY) throw new Error("no DISPLAY: run under xvfb-run");
if (builds.length === 0) throw new Error("name at least one build folder");
for (const build of builds) {
  if (!fs.existsSync(path.join(build, "src/shell/tessavaron")))
    throw new Error(`the program is not built: ${build}`);
}

const program = (build) => path.join(build, "src/shell/tessavaron");
const load = () => fs.readFileSync("/proc/loadavg", "utf8").split(" ")[0];
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const page = (start) => ({
  contentfulPaint: start.contentfulPaint,
  mark: start.firstPaint,
  navigation: start.navigation,
  response: start.response - start.navigation,
  parsed: start.parsed - start.navigation,
  programCpu: start.programCpu,
  webCpu: start.webCpu,
});
const describe = (times) =>
  `FCP ${times.contentfulPaint.toFixed(0)} ms, mark ${times.mark.toFixed(0)} ms after the exec ` +
  `(navigation at ${times.navigation.toFixed(0)}; response end +${times.response.toFixed(0)}, ` +
  `DOMContentLoaded +${times.parsed.toFixed(0)}); processor time until then: program ` +
  `${times.programCpu.toFixed(0)} ms, web process ${times.webCpu.toFixed(0)} ms`;

const sessionBus = await startSessionBus();
const starts = new Map(builds.map((build) => [build, []]));
try {
  // Brings up what a desktop session already runs (the accessibility bus); not counted.
  await directStart(program(builds[0]), sessionBus);
  for (let round = 1; round <= rounds; round++) {
    for (const build of round % 2 ? builds : [...builds].reverse()) {
      const start = await directStart(program(build), sessionBus);
      if (!start) {
        console.log(`round ${round}, ${build}: no start-up line`);
        continue;
      }
      starts.get(build).push(page(start));
      console.log(`round ${round}, ${build}: ${describe(page(start))}; load ${load()}`);
    }
  }
} finally {
  sessionBus?.stop();
}
for (const [build, times] of starts) {
  if (times.length === 0) continue;
  const medians = Object.fromEntries(
    Object.keys(times[0]).map((key) => [key, median(times.map((time) => time[key]))]),
  );
  console.log(`${build}: medians of ${times.length}: ${describe(medians)}`);
}
