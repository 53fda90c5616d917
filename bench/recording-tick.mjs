// Main-thread time of one recording tick with 40 live channels and 200 updates per second
// (goal: median < 2 ms): the collector's snapshot, the sample built from it and the
// append_telemetry_log call, as the loop runs them.
//   - in node, snapshot + sample alone, per tick;
//   - inside the real web view, snapshot + sample + the bridge call up to its return (the
//     page's part of the append: argument serialisation and the post to the backend), and the
//     round trip until the backend has written the line.
// Run under a display:  xvfb-run -a node bench/recording-tick.mjs [batches]
import { build } from "esbuild";
import { App } from "../e2e/lib/app.mjs";
import { printSpeedReference } from "./lib/speed-reference.mjs";

const batches = Number(process.argv[2] ?? 40);
const PER_BATCH = 20;

const bundled = await build({
  stdin: {
    contents: `export { TelemetryCollector } from "./ui/recording/telemetry-collector";
               export { telemetrySample } from "./ui/recording/telemetry-sample";`,
    resolveDir: process.cwd(),
    loader: "ts",
  },
  bundle: true,
  format: "iife",
  globalName: "__recordingBench",
  platform: "neutral",
  write: false,
});
const library = bundled.outputFiles[0].text;

// The workload, run the same way in node and in the page: a collector kept busy with one second
// of traffic per tick (40 decoded readings, each as raw reply + value, 200 updates in all) after
// 30 s of the same traffic have filled its window.
const WORKLOAD = `
  const { TelemetryCollector, telemetrySample } = __recordingBench;
  const T0 = 1_765_000_000_000;
  const collector = new TelemetryCollector();
  collector.accept({ v: 1, type: "hello", device: "Lomex OBD-II Interface", firmware: "2.3.1",
    device_uuid: "lmq-175d254cf6cb", poll_interval_ms: 100, priority_hz: 10 }, T0);
  const status = (t) => ({ v: 1, type: "status", ts_ms: t, ecu: 2024, frames: t * 3, requests: t,
    replies: t, tx_errors: 0, rx_errors: 0, bus_state: 1, rx_missed: 0, paused: false, recording: true,
    usb_dropped: 0, poll_interval_ms: 100, priority_hz: 10 });
  for (let page = 0; page < 8; page += 1) {
    collector.accept({ v: 1, type: "supported", ecu: 2024 + (page % 2), page: (page >> 1) * 32, mask: 0xbe1fa813 }, T0);
  }
  const hex = (n) => n.toString(16).toUpperCase().padStart(2, "0");
  // One second of traffic ending at second s.
  function second(s) {
    const start = T0 + s * 1000;
    collector.accept(status(start), start);
    for (let i = 0; i < 100; i += 1) {
      const t = start + 5 + i * 10;
      const pid = 1 + (i % 40);
      const ecu = pid % 4 === 0 ? 2025 : 2024;
      const value = ((s * 37 + i * 11) % 1000) / 10;
      collector.accept({ v: 1, type: "obd", ecu, pid, ts_ms: t, data: "41" + hex(pid) + hex(value | 0) + "1A" }, t);
      collector.accept({ v: 1, type: "value", ts_ms: t, ecu, pid, key: "reading_" + pid, name: "Reading " + pid,
        unit: "%", value, min: 0, max: 100, received: t }, t);
    }
  }
  let s = 0;
  // The next second of traffic; a tick then covers it.
  const advance = () => {
    second(s);
    s += 1;
  };
  while (s < 30) advance();
  const tick = () => {
    const t = T0 + s * 1000;
    const snapshot = collector.snapshot(t, t - 1000);
    return telemetrySample(snapshot, t);
  };`;

function stats(values, unit = "ms") {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return `median ${at(0.5).toFixed(3)} ${unit}, p90 ${at(0.9).toFixed(3)} ${unit} (${values.length} samples)`;
}

// Node: one tick at a time, with a clock fine enough for it.
{
  const run = new Function(
    `${library}${WORKLOAD}
     const times = [];
     const withText = [];
     let size = 0;
     for (let k = 0; k < 600; k += 1) {
       advance();
       const t0 = process.hrtime.bigint();
       const sample = tick();
       const t1 = process.hrtime.bigint();
       size = JSON.stringify(sample).length;
       times.push(Number(t1 - t0) / 1e6);
       withText.push(Number(process.hrtime.bigint() - t0) / 1e6);
       if (sample.extras.obd.channels.length !== 40 || sample.extras.obd.updates.length !== 200) throw new Error("workload");
     }
     return { times: times.slice(100), withText: withText.slice(100), size };`,
  );
  const { times, withText, size } = run();
  console.log(
    `node, snapshot + sample (40 channels, 200 updates, ${(size / 1024).toFixed(1)} KB as JSON): ${stats(times)}`,
  );
  console.log(`node, the same with its JSON text: ${stats(withText)}`);
}

const app = new App({ args: [] });
const driver = await app.start();
await driver.manage().setTimeouts({ script: 600000 });
try {
  await printSpeedReference(driver);
  await driver.executeScript(`${library}${WORKLOAD}
    window.__bench = { advance, tick };`);
  const opened = await app.invoke("start_telemetry_log");
  if (!opened.ok) throw new Error(`start_telemetry_log: ${opened.error}`);

  // The page's clock ticks in whole milliseconds, so each figure is a batch: one second of
  // traffic goes in untimed, then the tick's work runs PER_BATCH times over that same second.
  const figures = await driver.executeAsyncScript(
    `const [batches, perBatch, done] = arguments;
     const { advance, tick } = window.__bench;
     const host = window.zelkHost;
     const work = {
       build: () => tick(),
       append: () => host.invoke("append_telemetry_log", { sample: tick() }),
     };
     const figures = { build: [], append: [], roundTrip: [] };
     const step = async () => {
       for (const kind of ["build", "append"]) {
         advance();
         const results = [];
         const t0 = performance.now();
         for (let k = 0; k < perBatch; k += 1) results.push(work[kind]());
         figures[kind].push((performance.now() - t0) / perBatch);
         await Promise.all(results);
       }
       // One tick alone, waited for: the backend's reply comes back through the main loop.
       advance();
       const t0 = performance.now();
       await host.invoke("append_telemetry_log", { sample: tick() });
       figures.roundTrip.push(performance.now() - t0);
       if (figures.roundTrip.length < batches) setTimeout(step, 16); else done(figures);
     };
     setTimeout(step, 16);`,
    batches,
    PER_BATCH,
  );
  await app.invoke("stop_telemetry_log");
  const per = `per tick, batches of ${PER_BATCH}`;
  console.log(`web view, snapshot + sample + append call up to its return: ${stats(figures.append)} ${per}`);
  console.log(`  of which snapshot + sample: ${stats(figures.build)}`);
  console.log(`web view, one tick until the line is written (round trip): ${stats(figures.roundTrip)}`);
} finally {
  await app.stop();
}
