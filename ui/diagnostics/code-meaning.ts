// What a generic trouble code means, from the tables of our own wording. Codes outside the tables
// have no meaning here; the view shows their group instead.
import { CONTROL_MEANINGS } from "./code-meanings-control";
import { FUEL_AIR_MEANINGS } from "./code-meanings-fuel-air";
import { IGNITION_EMISSION_MEANINGS } from "./code-meanings-ignition-emission";
import { LATER_POWERTRAIN_MEANINGS, NETWORK_MEANINGS } from "./code-meanings-later";

const MEANINGS: ReadonlyMap<string, string> = new Map(
  [
    FUEL_AIR_MEANINGS,
    IGNITION_EMISSION_MEANINGS,
    CONTROL_MEANINGS,
    LATER_POWERTRAIN_MEANINGS,
    NETWORK_MEANINGS,
  ].flatMap((table) => Object.entries(table)),
);

export function codeMeaning(code: string): string | null {
  return MEANINGS.get(code) ?? null;
}
