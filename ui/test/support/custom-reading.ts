import type { CustomReading } from "../../protocol/custom-readings";

// A custom reading as the form saves it (a gearbox oil temperature from ECU 7E1): a test names
// only the fields it changes and takes the rest from here.
export function customReading(fields: Partial<CustomReading> = {}): CustomReading {
  return {
    id: "gearbox-oil",
    name: "Gearbox oil temperature",
    unit: "°C",
    header: 0x7e1,
    request: "221154",
    formula: "A-40",
    min: -40,
    max: 150,
    decimals: 0,
    periodMs: 1000,
    ...fields,
  };
}
