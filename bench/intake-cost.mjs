// The page's intake, stage by stage: what one received line costs to parse, to store (with the
// derived readings and the console ring), to add to the history and to the dashboard's statistics,
// and what one delivered batch costs beside its lines. CPU time of this process (not the wall
// clock, which a loaded machine stretches), stages in interleaved rounds, medians and ranges.
// Run: node bench/intake-cost.mjs [lines] [rounds]
import { readFileSync } from "node:fs";
import { importUi } from "./lib/ui-modules.mjs";
import { SCAN_PIDS, scanStream } from "./lib/scan-stream.mjs";

const load = () =>
  importUi(`
    export { parseDeviceMessage } from "./ui/protocol/parse";
    export { LiveStore } from "./ui/protocol/live-store";
    export { ReadingHistory } from "./ui/protocol/reading-history";
    export { ReadingStats } from "./ui/dashboard/reading-stats";`);

// The scan with the mass air flow too, a round every 16 ms.
const PIDS = [...SCAN_PIDS, [0x10, "maf", "Mass air flow", "g/s", 0, 655.35, (t) => 3 + (t % 20)]];
const stream = (count) => scanStream(count, { pids: PIDS, stepMs: 16 });

const { parseDeviceMessage, LiveStore, ReadingHistory, ReadingStats } = await load();
const count = Number(process.argv[2] ?? 50_000);
const rounds = Number(process.argv[3] ?? 7);
const lines = stream(count);
// What the page is handed: one JSON array of [event, payload] per delivery.
const batches = (size) => {
  const texts = [];
  for (let i = 0; i < lines.length; i += size) {
    texts.push(
      JSON.stringify(lines.slice(i, i + size).map((line) => ["serial-event", { connection: 1, kind: "line", line }])),
    );
  }
  return texts;
};
const BATCHES = { 6: batches(6), 12: batches(12) };

function storeWith(consumers) {
  let now = 1_000_000;
  const store = new LiveStore({
    showingData: () => true,
    now: () => {
      now += 16;
      return now;
    },
  });
  if (consumers >= 1) store.addConsumer(new ReadingHistory(store));
  if (consumers >= 2) store.addConsumer(new ReadingStats());
  return store;
}

// Each stage over every line, on a fresh store; the clock advances 16 ms a line, the link's pace.
const STAGES = {
  parse: () => {
    let now = 1_000_000;
    for (const line of lines) {
      now += 16;
      parseDeviceMessage(line, now);
    }
  },
  store: () => {
    const store = storeWith(0);
    for (const line of lines) store.handleDeviceLine(line);
  },
  "store+history": () => {
    const store = storeWith(1);
    for (const line of lines) store.handleDeviceLine(line);
  },
  "store+history+stats": () => {
    const store = storeWith(2);
    for (const line of lines) store.handleDeviceLine(line);
  },
  // Unpacked and dispatched line by line, as the host script does.
  "batches of 6": () => deliver(BATCHES[6]),
  "batches of 12": () => deliver(BATCHES[12]),
};
function deliver(texts) {
  const store = storeWith(2);
  for (const text of texts) for (const [, payload] of JSON.parse(text)) store.handleDeviceLine(payload.line);
}

const cpuMicros = () => {
  const { user, system } = process.cpuUsage();
  return user + system;
};
for (const run of Object.values(STAGES)) run(); // warm-up
const samples = Object.fromEntries(Object.keys(STAGES).map((name) => [name, []]));
for (let round = 0; round < rounds; round += 1) {
  for (const [name, run] of Object.entries(STAGES)) {
    const start = cpuMicros();
    run();
    samples[name].push((cpuMicros() - start) / count);
  }
}
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const us = (x) => x.toFixed(2);
console.log(
  `${count.toLocaleString("en-GB")} lines a round, ${rounds} rounds interleaved; CPU µs per line, median (min-max)`,
);
console.log(`load average: ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
for (const [name, xs] of Object.entries(samples)) {
  console.log(`${name.padEnd(20)} ${us(median(xs))} (${us(Math.min(...xs))}-${us(Math.max(...xs))})`);
}
const m = Object.fromEntries(Object.entries(samples).map(([name, xs]) => [name, median(xs)]));
// Per line: L + B/6 against L + B/12, so B is twelve times the difference.
console.log(`one batch beside its lines: ${us((m["batches of 6"] - m["batches of 12"]) * 12)} µs`);
console.log(
  `per line: parse ${us(m.parse)}, store beside parse ${us(m.store - m.parse)}, history ${us(
    m["store+history"] - m.store,
  )}, statistics ${us(m["store+history+stats"] - m["store+history"])} µs`,
);
// At the link's rate, about 60 lines a second reach the page.
console.log(`at 60 lines a second: ${us((m["store+history+stats"] * 60) / 10_000)} % of a core for the lines`);
