// The real window against the simulator on its paced link, scanning: CPU of the main (GTK)
// process and of its web process (goals, web + main: dashboard < 3 %, console and Trends with
// four series < 5 % of one core)
// and the time from a line's arrival in the page to the render that shows it (goal p99 < 150 ms).
// Each view is measured twice: without the measuring observers (CPU as the user's window spends
// it), then with them (arrival to render, and what the observers add). The views are named by
// their navigation labels; on "Trends" four readings are plotted. Run under a display:
//   xvfb-run -a -s "-screen 0 1440x960x24" node bench/live-render.mjs [seconds] [view label ...]
import { App, waitFor } from "../e2e/lib/app.mjs";
import { startArrivals, stopArrivals } from "./lib/arrival-probe.mjs";
import { chooseTrendSeries, connectAndScan, cpuText, measureCpu, openView, programOf } from "./lib/processes.mjs";

const seconds = Number(process.argv[2] ?? 20);
const labels = process.argv.length > 3 ? process.argv.slice(3) : ["Live dashboard", "Serial console"];
const app = new App({ args: ["--simulate"] });
await app.start();
const driver = app.driver;
const program = programOf(app);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

await connectAndScan(driver);
await waitFor(() => driver.executeScript("return Number(document.getElementById('signal-count').textContent) > 0"), {
  what: "data flowing",
});

// The first seconds after start-up (JIT, fonts, first layouts) are not the steady state.
await pause(10_000);

// Trends draws what is chosen: the first readings its list offers.
const TREND_SERIES = 4;

async function measure(label) {
  const view = await openView(driver, label);
  // A discovery scan lasts 60 s: a fresh one covers both windows of the view.
  await driver.executeScript("const start = document.getElementById('start'); if (!start.disabled) start.click();");
  if (view === "trends") await chooseTrendSeries(driver, TREND_SERIES);
  await pause(2000);
  const plain = await measureCpu(program, seconds);
  await startArrivals(driver, view);
  const observed = await measureCpu(program, seconds);
  const probe = await stopArrivals(driver);
  const at = (q) => probe.at(q)?.toFixed(0) ?? "—";
  console.log(`${label}: ${cpuText(plain)}`);
  console.log(
    `${label}, observed: ${cpuText(observed)}; ${probe.lines} lines (${Math.round(probe.lines / seconds)}/s), ` +
      `${probe.renders} renders; arrival to render p50 ${at(0.5)} ms, p99 ${at(0.99)} ms, max ${at(1)} ms`,
  );
}

console.log(`${seconds} s per row`);
for (const label of labels) await measure(label);
await app.stop();
