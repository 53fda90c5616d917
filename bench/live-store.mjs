// handleDeviceLine throughput on a simulator-like stream (goal: >= 200,000 lines/s).
// Run: node bench/live-store.mjs
import { build } from "esbuild";

const bundled = await build({
  entryPoints: ["ui/protocol/live-store.ts"],
  bundle: true,
  format: "esm",
  platform: "neutral",
  write: false,
});
const { LiveStore } = await import(
  `data:text/javascript;base64,${Buffer.from(bundled.outputFiles[0].text).toString("base64")}`
);

// Two ECUs answering a handful of PIDs: raw reply then decoded value, a status every 40 lines,
// a supported page now and then, like the simulator during a scan.
const PIDS = [
  [0x0c, "rpm", "Engine speed", "rpm", 0, 16383.75, (t) => 800 + (t % 2000)],
  [0x0d, "speed", "Vehicle speed", "km/h", 0, 255, (t) => t % 120],
  [0x05, "coolant", "Coolant temperature", "°C", -40, 215, (t) => 80 + (t % 10)],
  [0x04, "load", "Engine load", "%", 0, 100, (t) => (t * 0.37) % 100],
  [0x11, "throttle", "Throttle position", "%", 0, 100, (t) => (t * 0.11) % 100],
  [0x0b, "map", "Manifold pressure", "kPa", 0, 255, (t) => 30 + (t % 70)],
];
function stream(count) {
  const lines = [];
  for (let t = 0; lines.length < count; t += 1) {
    const ecu = t % 5 === 0 ? 2025 : 2024;
    const [pid, key, name, unit, min, max, f] = PIDS[t % PIDS.length];
    const hex = pid.toString(16).toUpperCase().padStart(2, "0");
    lines.push(JSON.stringify({ v: 1, type: "obd", ecu, pid, ts_ms: t * 5, data: `41${hex}1AF8` }));
    lines.push(JSON.stringify({ v: 1, type: "value", ts_ms: t * 5, ecu, pid, key, name, unit, value: f(t), min, max }));
    if (t % 20 === 0) {
      lines.push(
        JSON.stringify({
          v: 1,
          type: "status",
          ts_ms: t * 5,
          ecu: 2024,
          frames: t * 3,
          requests: t,
          replies: t,
          tx_errors: 0,
          rx_errors: 0,
          bus_state: 1,
          rx_missed: 0,
          paused: false,
          ble_ready: true,
          ble_connected: false,
          ble_subscribed: false,
          recording: false,
          ble_dropped: 0,
          usb_dropped: 0,
          poll_interval_ms: 25,
          priority_hz: 40,
        }),
      );
    }
    if (t % 500 === 0) lines.push(JSON.stringify({ v: 1, type: "supported", ecu, page: 0, mask: 0xbe1fa813 }));
  }
  return lines.slice(0, count);
}

const lines = stream(200_000);
const store = new LiveStore({ showNotice() {}, noticeText: () => "", connected: () => true });
for (const line of lines.slice(0, 20_000)) store.handleDeviceLine(line); // warm-up

function rates(handle) {
  const runs = [];
  for (let run = 0; run < 5; run += 1) {
    const start = process.hrtime.bigint();
    for (const line of lines) handle(line);
    runs.push(lines.length / (Number(process.hrtime.bigint() - start) / 1e9));
  }
  return runs.sort((a, b) => a - b);
}
const fmt = (x) => Math.round(x).toLocaleString("en-GB");
const report = (label, runs) =>
  console.log(`${label}: median ${fmt(runs[2])} lines/s (min ${fmt(runs[0])}, max ${fmt(runs[4])})`);

console.log(`${lines.length.toLocaleString("en-GB")} lines, 5 runs each`);
report(
  "handleDeviceLine",
  rates((line) => store.handleDeviceLine(line)),
);
// The floor set by the JSON parser alone, to read the figure above against a loaded machine.
report(
  "JSON.parse alone",
  rates((line) => JSON.parse(line)),
);
