// Render cost in the real web view, measured inside the page:
//   - the live dashboard with the 14 default widgets (goal: median < 4 ms);
//   - the signals table with 200 rows (goal: median < 8 ms).
// A click on a navigation button runs `navigate`, whose full render draws the shown view
// synchronously, so each figure is a whole render pass as a timer tick or an event causes it.
// Fresh device lines go in before every render. The page's clock ticks in whole milliseconds,
// so one sample is a batch of renders: (time of N feeds + N renders - time of N feeds) / N.
// Run under a display:  xvfb-run -a node bench/dashboard-render.mjs [batches]
import { App, By, waitFor } from "../e2e/lib/app.mjs";
import { connectAndScan } from "./lib/processes.mjs";
import { printSpeedReference } from "./lib/speed-reference.mjs";

const batches = Number(process.argv[2] ?? 60);
const PER_BATCH = 20;
const app = new App({ args: ["--simulate=drive,scan=600"] });
const driver = await app.start();
await driver.manage().setTimeouts({ script: 600000 });

async function connect() {
  await connectAndScan(driver);
  await driver.executeAsyncScript(`
    const done = arguments[0];
    window.zelkHost.listen("serial-event", (e) => { window.__generation = e.connection; });
    const wait = () => (window.__generation === undefined ? setTimeout(wait, 20) : done());
    wait();`);
}

// Device lines fed straight into the page as serial events of the open connection.
const FEEDS = `
  const deliver = (lines) => window.__zelkDeliver(lines.map((line) =>
    ["serial-event", { connection: window.__generation, kind: "line", line: JSON.stringify(line) }]));
  const DASHBOARD = [["rpm", 12, "rpm", 8000], ["speed", 13, "km/h", 240], ["fuel", 47, "%", 100],
    ["voltage", 66, "V", 18], ["coolant", 5, "°C", 150], ["oil", 92, "°C", 160], ["throttle", 17, "%", 100],
    ["load", 4, "%", 100], ["intake", 15, "°C", 150], ["ambient", 70, "°C", 100], ["map", 11, "kPa", 255],
    ["maf", 16, "g/s", 655], ["timing", 14, "°", 64], ["baro", 51, "kPa", 255]];
  window.__feeds = {
    dashboard(round) {
      deliver(DASHBOARD.map(([key, pid, unit, max]) => ({ v: 1, type: "value", ts_ms: round, ecu: 2024, pid, key,
        name: key, unit, value: ((round * 37 + pid * 11) % 1000) / 1000 * max, min: -40, max: 20000 })));
    },
    signals(round) {
      const lines = [];
      for (let ecu = 2024; ecu < 2032; ecu += 1) {
        for (let pid = 0x61; pid < 0x61 + 25; pid += 1) {
          const a = (round * 7 + ecu + pid) % 256;
          const hex = (n) => n.toString(16).toUpperCase().padStart(2, "0");
          lines.push({ v: 1, type: "obd", ecu, pid, ts_ms: round, data: "41" + hex(pid) + hex(a) + "1A" });
          lines.push({ v: 1, type: "value", ecu, pid, ts_ms: round, key: "bench_" + pid, name: "Bench signal " + pid,
            unit: "%", value: (a * 100) / 255, min: 0, max: 100 });
        }
      }
      deliver(lines);
    },
  };`;

function measure(view) {
  return driver.executeAsyncScript(
    `const [view, batches, perBatch, done] = arguments;
     const feed = window.__feeds[view === "overview" ? "dashboard" : "signals"];
     const button = document.querySelector('.sidebar-nav .nav[data-view="' + view + '"]');
     let round = 1;
     const run = (render) => {
       const t0 = performance.now();
       for (let k = 0; k < perBatch; k += 1) {
         feed(round++);
         if (render) button.click();
       }
       document.body.offsetHeight;
       return performance.now() - t0;
     };
     const samples = [];
     const step = () => {
       const withRenders = run(true);
       const feedsOnly = run(false);
       samples.push(Math.max(0, withRenders - feedsOnly) / perBatch);
       if (samples.length < batches) setTimeout(step, 16); else done(samples);
     };
     setTimeout(step, 16);`,
    view,
    batches,
    PER_BATCH,
  );
}

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${at(0.5).toFixed(2)} ms, p90 ${at(0.9).toFixed(2)} ms (${values.length} batches of ${PER_BATCH})`;
}

try {
  await connect();
  await printSpeedReference(driver);
  await driver.executeScript(FEEDS);
  await driver.findElement(By.css('.nav[data-view="overview"]')).click();
  await driver.executeScript("window.__feeds.dashboard(0)");
  await waitFor(
    () =>
      driver.executeScript(
        "return [...document.querySelectorAll('.widget-card .widget-badge')].every((b) => b.textContent === 'LIVE')",
      ),
    { what: "14 live cards" },
  );
  const cards = await driver.executeScript("return document.querySelectorAll('.widget-card').length");
  console.log(`dashboard render, ${cards} live cards: ${stats(await measure("overview"))}`);

  await driver.executeScript("window.__feeds.signals(0)");
  await driver.findElement(By.css('.nav[data-view="signals"]')).click();
  const rows = await driver.executeScript("return document.querySelectorAll('#signal-rows tr').length");
  console.log(`signals table render, ${rows} rows all updated: ${stats(await measure("signals"))}`);
} finally {
  await app.stop();
}
