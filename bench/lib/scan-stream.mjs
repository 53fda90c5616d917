// The simulator's scan as the page sees it, for the benchmarks that feed the page's intake: raw
// reply then decoded value for each PID, two ECUs, a status every 20 rounds, a supported page now
// and then.

// [pid, key, name, unit, min, max, value at round t]
export const SCAN_PIDS = [
  [0x0c, "rpm", "Engine speed", "rpm", 0, 16383.75, (t) => 800 + (t % 2000)],
  [0x0d, "speed", "Vehicle speed", "km/h", 0, 255, (t) => t % 120],
  [0x05, "coolant", "Coolant temperature", "°C", -40, 215, (t) => 80 + (t % 10)],
  [0x04, "load", "Engine load", "%", 0, 100, (t) => (t * 0.37) % 100],
  [0x11, "throttle", "Throttle position", "%", 0, 100, (t) => (t * 0.11) % 100],
  [0x0b, "map", "Manifold pressure", "kPa", 0, 255, (t) => 30 + (t % 70)],
];

function status(t, ts_ms, extra) {
  return {
    v: 1,
    type: "status",
    ts_ms,
    ecu: 2024,
    frames: t * 3,
    requests: t,
    replies: t,
    tx_errors: 0,
    rx_errors: 0,
    bus_state: 1,
    rx_missed: 0,
    paused: false,
    ...extra,
    recording: false,
    poll_interval_ms: 25,
    priority_hz: 40,
  };
}

// `count` device lines over `pids`, a round every `stepMs`; `statusExtra` adds to each status.
export function scanStream(count, { pids = SCAN_PIDS, stepMs, statusExtra = {} }) {
  const lines = [];
  for (let t = 0; lines.length < count; t += 1) {
    const ecu = t % 5 === 0 ? 2025 : 2024;
    const [pid, key, name, unit, min, max, f] = pids[t % pids.length];
    const hex = pid.toString(16).toUpperCase().padStart(2, "0");
    const ts_ms = t * stepMs;
    lines.push(JSON.stringify({ v: 1, type: "obd", ecu, pid, ts_ms, data: `41${hex}1AF8` }));
    lines.push(JSON.stringify({ v: 1, type: "value", ts_ms, ecu, pid, key, name, unit, value: f(t), min, max }));
    if (t % 20 === 0) lines.push(JSON.stringify(status(t, ts_ms, statusExtra)));
    if (t % 500 === 0) lines.push(JSON.stringify({ v: 1, type: "supported", ecu, page: 0, mask: 0xbe1fa813 }));
  }
  return lines.slice(0, count);
}
