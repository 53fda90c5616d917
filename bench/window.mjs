// Start-up to first paint (median of 5), resident memory after load, and event delivery from a
// C++ thread to the page. Run under a display: xvfb-run -a node bench/window.mjs
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { App, buildDir, waitFor } from "../e2e/lib/app.mjs";
import { TICKS_PER_S, programOf, rssKiB } from "./lib/processes.mjs";

const bootTimeMs = Number(/btime (\d+)/.exec(readFileSync("/proc/stat", "utf8"))[1]) * 1000;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function startupRun() {
  const app = new App({ window: undefined });
  await app.start();
  const paint = await waitFor(
    () =>
      app.driver.executeScript(
        "const p = performance.getEntriesByName('first-frame')[0]; return p ? performance.timeOrigin + p.startTime : null;",
      ),
    { what: "first paint" },
  );
  const { main, web } = programOf(app);
  const startedAt = bootTimeMs + (main.start / TICKS_PER_S) * 1000;
  const result = { firstPaintMs: paint - startedAt, rssMain: rssKiB(main.pid), rssWeb: web ? rssKiB(web.pid) : NaN };
  await app.stop();
  return result;
}

const runs = [];
for (let i = 0; i < 5; i += 1) runs.push(await startupRun());
console.log(
  `start to first paint, 5 runs (ms): ${runs.map((r) => r.firstPaintMs.toFixed(0)).join(", ")}; median ${median(runs.map((r) => r.firstPaintMs)).toFixed(0)} ms`,
);
console.log(
  `resident memory after load: program ${(median(runs.map((r) => r.rssMain)) / 1024).toFixed(1)} MiB, web process ${(median(runs.map((r) => r.rssWeb)) / 1024).toFixed(1)} MiB`,
);

// Event delivery through the real shell, from a C++ thread.
const burst = new App({ window: undefined, program: join(buildDir, "bench", "event_burst_host") });
await burst.start();
const count = 20000;
const outcome = await burst.driver.executeAsyncScript(
  `
  const done = arguments[arguments.length - 1];
  const count = arguments[0];
  let received = 0, inOrder = true, first = 0;
  window.zelkHost.listen("bench-event", (payload) => {
    if (Number(payload.line) !== received) inOrder = false;
    received += 1;
    if (received === count) done({ received, inOrder, ms: performance.now() - first });
  });
  first = performance.now();
  window.zelkHost.invoke("bench_burst", { count });`,
  count,
);
await burst.stop();
console.log(
  `event delivery: ${outcome.received} of ${count} events, in order: ${outcome.inOrder}, ${outcome.ms.toFixed(1)} ms, ${Math.round(outcome.received / (outcome.ms / 1000)).toLocaleString("en-GB")} events/s`,
);
