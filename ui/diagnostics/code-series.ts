// Builds the runs of trouble codes that differ only by a cylinder, a sensor or a letter, so the
// meaning tables state each pattern once.

export type Meanings = Readonly<Record<string, string>>;

// Codes from `first` on, one per name: P0201 "Injector circuit or open, cylinder 1", …; the
// standard counts these runs in decimal (P0309, then P0310).
export function series(first: string, names: readonly string[], meaning: (name: string) => string): Meanings {
  const start = Number.parseInt(first.slice(1), 10);
  return Object.fromEntries(
    names.map((name, i) => [`${first[0]}${String(start + i).padStart(4, "0")}`, meaning(name)]),
  );
}

export const numbered = (from: number, to: number): string[] =>
  Array.from({ length: to - from + 1 }, (_, i) => String(from + i));

// The five faults of one sensor circuit, in the standard's order.
export const CIRCUIT_FAULTS = [
  "circuit",
  "circuit range or performance",
  "circuit low",
  "circuit high",
  "circuit intermittent",
] as const;

// The six faults of a switching oxygen sensor, in the standard's order.
export const OXYGEN_FAULTS = [
  "circuit",
  "circuit low voltage",
  "circuit high voltage",
  "circuit slow response",
  "circuit, no activity detected",
  "heater circuit",
] as const;

// A sensor's five circuit faults from `first` on: "Knock sensor 1 circuit low, bank 1".
export function circuitRun(first: string, sensor: string, where = ""): Meanings {
  return series(first, CIRCUIT_FAULTS, (fault) => `${sensor} ${fault}${where ? `, ${where}` : ""}`);
}
