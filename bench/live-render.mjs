// The real window against the simulator on its paced link, scanning: CPU of the web process
// (goal < 5 % of one core) and the time from a line's arrival in the page to the render that
// shows it in the console (goal p99 < 150 ms). Run under a display:
//   xvfb-run -a node bench/live-render.mjs [seconds]
import { App, By, waitFor } from "../e2e/lib/app.mjs";
import { TICKS_PER_S, connectAndScan, cpuTicks, programOf } from "./lib/processes.mjs";

const seconds = Number(process.argv[2] ?? 20);
const app = new App({ args: ["--simulate"] });
await app.start();
const driver = app.driver;
const { web } = programOf(app);

await connectAndScan(driver);
await waitFor(() => driver.executeScript("return Number(document.getElementById('signal-count').textContent) > 0"), {
  what: "data flowing",
});

// Arrival: a listener added after the program's own, so it runs right after the line was handed
// to the live store. Shown: the current view's content changes at the end of the render that
// draws it (the dashboard grid, or the console text).
await driver.executeScript(`
  const probe = { pending: [], latencies: [], lines: 0, renders: 0, on: false };
  window.__probe = probe;
  window.zelkHost.listen("serial-event", (e) => {
    if (e.kind !== "line" || !probe.on) return;
    probe.lines += 1;
    probe.pending.push(performance.now());
  });
  const shown = () => {
    if (!probe.on) return;
    const now = performance.now();
    probe.renders += 1;
    for (const t of probe.pending) probe.latencies.push(now - t);
    probe.pending = [];
  };
  for (const id of ["dashboard-widgets", "console"]) {
    new MutationObserver(shown).observe(document.getElementById(id), { childList: true, characterData: true, subtree: true, attributes: true });
  }`);

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// The first seconds after start-up (JIT, fonts, first layouts) are not the steady state.
await pause(10_000);

// One view shown for the whole window: CPU of the web process and arrival-to-render times.
async function measure(view) {
  await driver.findElement(By.css(`.nav[data-view="${view}"]`)).click();
  await pause(1000);
  await driver.executeScript(
    "Object.assign(window.__probe, { pending: [], latencies: [], lines: 0, renders: 0, on: true })",
  );
  const ticks0 = cpuTicks(web.pid);
  const t0 = Date.now();
  await pause(seconds * 1000);
  const cpu = (cpuTicks(web.pid) - ticks0) / TICKS_PER_S / ((Date.now() - t0) / 1000);
  const probe = await driver.executeScript("window.__probe.on = false; return window.__probe");
  const sorted = probe.latencies.sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(0);
  console.log(
    `${view}: web process CPU ${(cpu * 100).toFixed(1)} % of one core; ${probe.lines} lines ` +
      `(${Math.round(probe.lines / seconds)}/s), ${probe.renders} renders; arrival to render ` +
      `p50 ${at(0.5)} ms, p99 ${at(0.99)} ms, max ${at(1)} ms`,
  );
}

console.log(`${seconds} s per view`);
await measure("overview");
await measure("terminal");
await app.stop();
