// The real window against the simulator on its paced link, scanning: CPU of the main (GTK)
// process and of its web process (goals, web + main: dashboard < 3 %, console and Trends with
// four series < 5 % of one core)
// and the time from a line's arrival in the page to the render that shows it (goal p99 < 150 ms).
// Each view is measured twice: without the measuring observers (CPU as the user's window spends
// it), then with them (arrival to render, and what the observers add). The views are named by
// their navigation labels; on "Trends" four readings are plotted. Run under a display:
//   xvfb-run -a -s "-screen 0 1440x960x24" node bench/live-render.mjs [seconds] [view label ...]
import { App, waitFor } from "../e2e/lib/app.mjs";
import { connectAndScan, cpuText, measureCpu, openView, programOf } from "./lib/processes.mjs";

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

// Arrival: a listener added after the program's own, so it runs right after the line was handed
// to the live store. Shown: the current view's section changes at the end of the render that
// draws it. A render that changes nothing shows nothing, so on the dashboard only the lines that
// change what it shows are timed: a new engine speed (its gauge moves); the console shows every
// line. The observers exist only between `start` and `stop`.
await driver.executeScript(`
  const probe = { pending: [], latencies: [], lines: 0, renders: 0, observer: null, unlisten: null };
  window.__probe = probe;
  probe.start = async (view) => {
    Object.assign(probe, { pending: [], latencies: [], lines: 0, renders: 0 });
    let rpm = null;
    const shows = (line) => {
      if (view !== "overview") return true;
      try {
        const message = JSON.parse(line);
        if (message.type !== "value" || message.key !== "rpm" || message.value === rpm) return false;
        rpm = message.value;
        return true;
      } catch {
        return false;
      }
    };
    probe.unlisten = await window.zelkHost.listen("serial-event", (e) => {
      if (e.kind !== "line") return;
      probe.lines += 1;
      if (shows(e.line)) probe.pending.push(performance.now());
    });
    probe.observer = new MutationObserver(() => {
      const now = performance.now();
      probe.renders += 1;
      for (const t of probe.pending) probe.latencies.push(now - t);
      probe.pending = [];
    });
    probe.observer.observe(document.getElementById(view), { childList: true, characterData: true, subtree: true, attributes: true });
  };
  probe.stop = () => {
    probe.observer?.disconnect();
    probe.unlisten?.();
    return { lines: probe.lines, renders: probe.renders, latencies: probe.latencies };
  };`);

// The first seconds after start-up (JIT, fonts, first layouts) are not the steady state.
await pause(10_000);

// Trends draws what is chosen: the first readings its list offers, once it offers enough.
const TREND_SERIES = 4;
async function chooseTrendSeries(count) {
  await waitFor(
    () =>
      driver.executeScript("return document.querySelectorAll('#trend-choices input').length >= arguments[0]", count),
    { what: `${count} readings to choose from` },
  );
  await driver.executeScript(
    "[...document.querySelectorAll('#trend-choices input')].slice(0, arguments[0]).forEach((c) => { if (!c.checked) c.click(); })",
    count,
  );
}

async function measure(label) {
  const view = await openView(driver, label);
  // A discovery scan lasts 60 s: a fresh one covers both windows of the view.
  await driver.executeScript("const start = document.getElementById('start'); if (!start.disabled) start.click();");
  if (view === "trends") await chooseTrendSeries(TREND_SERIES);
  await pause(2000);
  const plain = await measureCpu(program, seconds);
  await driver.executeAsyncScript(
    "const done = arguments[1]; window.__probe.start(arguments[0]).then(() => done())",
    view,
  );
  const observed = await measureCpu(program, seconds);
  const probe = await driver.executeScript("return window.__probe.stop()");
  const sorted = probe.latencies.sort((a, b) => a - b);
  const at = (q) =>
    sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(0) : "—";
  console.log(`${label}: ${cpuText(plain)}`);
  console.log(
    `${label}, observed: ${cpuText(observed)}; ${probe.lines} lines (${Math.round(probe.lines / seconds)}/s), ` +
      `${probe.renders} renders; arrival to render p50 ${at(0.5)} ms, p99 ${at(0.99)} ms, max ${at(1)} ms`,
  );
}

console.log(`${seconds} s per row`);
for (const label of labels) await measure(label);
await app.stop();
