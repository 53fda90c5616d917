// The lamp, the stored-code count and the readiness monitors of a Mode 01 PID 01 reply, and the
// same monitors for this drive cycle from PID 41. In both, one bit says whether the ECU runs a
// monitor and another whether it has not finished: "incomplete" is the set bit, so a clear bit
// of a supported monitor means complete.

export type MonitorState = "Complete" | "Not complete" | "Not supported";
export type Ignition = "spark" | "compression";

export interface Monitor {
  readonly name: string;
  readonly continuous: boolean;
  readonly state: MonitorState;
}

export interface MonitorStatus {
  // Only PID 01 carries the lamp and the count; PID 41's first byte is reserved.
  readonly mil: boolean | null;
  readonly storedCount: number | null;
  readonly ignition: Ignition;
  readonly monitors: readonly Monitor[];
}

// Byte B: bits 0-2 say a continuous monitor is supported, bits 4-6 that it is not complete.
const CONTINUOUS = ["Misfire", "Fuel system", "Components"] as const;

// Bytes C (supported) and D (not complete), bit by bit; null for bits the standard leaves unused.
const SPARK: readonly (string | null)[] = [
  "Catalyst",
  "Heated catalyst",
  "Evaporative system",
  "Secondary air system",
  null, // the A/C refrigerant monitor, no longer used
  "Oxygen sensor",
  "Oxygen sensor heater",
  "EGR / VVT system",
];
const COMPRESSION: readonly (string | null)[] = [
  "NMHC catalyst",
  "NOx / SCR aftertreatment",
  null,
  "Boost pressure",
  null,
  "Exhaust gas sensor",
  "Particulate filter",
  "EGR / VVT system",
];

const bit = (byte: number, n: number) => ((byte >> n) & 1) === 1;

function state(supported: boolean, incomplete: boolean): MonitorState {
  if (!supported) return "Not supported";
  return incomplete ? "Not complete" : "Complete";
}

// The four data bytes A-D as hex (what follows "41 01" or "41 41"), or null when they are not
// exactly four bytes. PID 41 has no ignition bit: pass the one PID 01 gave.
export function decodeMonitors(pid: 0x01 | 0x41, data: string, ignition?: Ignition): MonitorStatus | null {
  if (!/^[0-9A-Fa-f]{8}$/.test(data)) return null;
  const [a, b, c, d] = [0, 2, 4, 6].map((i) => Number.parseInt(data.slice(i, i + 2), 16)) as [
    number,
    number,
    number,
    number,
  ];
  const kind: Ignition = pid === 0x01 ? (bit(b, 3) ? "compression" : "spark") : (ignition ?? "spark");
  const monitors: Monitor[] = CONTINUOUS.map((name, n) => ({
    name,
    continuous: true,
    state: state(bit(b, n), bit(b, n + 4)),
  }));
  (kind === "spark" ? SPARK : COMPRESSION).forEach((name, n) => {
    if (name) monitors.push({ name, continuous: false, state: state(bit(c, n), bit(d, n)) });
  });
  return {
    mil: pid === 0x01 ? bit(a, 7) : null,
    storedCount: pid === 0x01 ? a & 0x7f : null,
    ignition: kind,
    monitors,
  };
}
