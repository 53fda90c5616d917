// handleDeviceLine throughput on a simulator-like stream (goal: >= 200,000 lines/s).
// Run: node bench/live-store.mjs
import { importUi } from "./lib/ui-modules.mjs";
import { scanStream } from "./lib/scan-stream.mjs";

const { LiveStore } = await importUi(`export { LiveStore } from "./ui/protocol/live-store";`);

// The simulator's scan, a round every 5 ms.
const stream = (count) =>
  scanStream(count, {
    stepMs: 5,
    statusExtra: { ble_ready: true, ble_connected: false, ble_subscribed: false, ble_dropped: 0, usb_dropped: 0 },
  });

const lines = stream(200_000);
const store = new LiveStore({ showNotice() {}, noticeText: () => "", showingData: () => true });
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
