// What a dashboard frame's look-ups cost as a vehicle's readings grow: the 14 default cards each
// find their reading by key (as every frame and, with a threshold set, every value line does) in
// a store holding 40, 400 and 4,000 readings over eight ECUs, four of the cards' readings
// missing. CPU time of this process per frame of 14 look-ups, medians of interleaved rounds (goal: flat as the readings grow).
// Run: node bench/find-reading.mjs [frames] [rounds]
import { importUi } from "./lib/ui-modules.mjs";

const { LiveStore, DEFAULT_KEYS } = await importUi(`
  export { LiveStore } from "./ui/protocol/live-store";
  export { DEFAULT_KEYS } from "./ui/dashboard/widget-specs";`);

const frames = Number(process.argv[2] ?? 20_000);
const rounds = Number(process.argv[3] ?? 7);
const ECUS = 8;

// Readings the car lacks: their cards look in vain every frame.
const MISSING = 4;

// Made-up keys over the ECUs, then all but MISSING of the default cards' readings, `size` in all.
function storeOf(size) {
  const store = new LiveStore({ showingData: () => true, now: () => 1_000_000 });
  let n = 0;
  const value = (ecu, pid, key) => {
    n += 1;
    store.handleDeviceLine(
      JSON.stringify({
        v: 1,
        type: "value",
        ts_ms: 0,
        ecu,
        pid,
        key,
        name: key,
        unit: "u",
        value: n,
        min: 0,
        max: 1e9,
      }),
    );
  };
  const present = DEFAULT_KEYS.slice(MISSING);
  for (let i = 0; store.readings.size < size - present.length; i += 1) {
    value(2024 + (i % ECUS), 1 + (i % 200), `extra${i}`);
  }
  for (const [i, key] of present.entries()) value(2024, 201 + i, key);
  return store;
}

const SIZES = [40, 400, 4000];
const stores = new Map(SIZES.map((size) => [size, storeOf(size)]));
const runs = new Map(SIZES.map((size) => [size, []]));
for (let round = 0; round < rounds; round += 1) {
  for (const size of SIZES) {
    const store = stores.get(size);
    const start = process.cpuUsage();
    let found = 0;
    for (let f = 0; f < frames; f += 1) for (const key of DEFAULT_KEYS) if (store.findReading(key)) found += 1;
    const used = process.cpuUsage(start);
    if (found !== frames * (DEFAULT_KEYS.length - MISSING)) throw new Error("a default reading was not found");
    runs.get(size).push((used.user + used.system) / frames);
  }
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const load = (await import("node:os")).loadavg().map((x) => x.toFixed(2));
console.log(`${frames} frames of ${DEFAULT_KEYS.length} look-ups, ${rounds} rounds, load ${load.join(" ")}`);
for (const size of SIZES) {
  const xs = runs.get(size);
  console.log(
    `${String(size).padStart(5)} readings: ${median(xs).toFixed(2)} µs a frame (${Math.min(...xs).toFixed(2)}–${Math.max(...xs).toFixed(2)})`,
  );
}
