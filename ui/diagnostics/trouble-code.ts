// What the form of a five-character trouble code says: its system, whether the code is the
// standard's or the maker's, and for standard powertrain codes the group its third character
// names. Our own short words; a code's full meaning is the maker's to give.

export const CODE_FORM = /^[PCBU][0-9A-F]{4}$/;

export interface CodeForm {
  readonly system: string;
  readonly origin: "Generic" | "Manufacturer-specific";
  // The subsystem group of a generic powertrain code, else null.
  readonly group: string | null;
}

const SYSTEMS: Record<string, string> = { P: "Powertrain", C: "Chassis", B: "Body", U: "Network" };

// Generic powertrain groups by the code's third character.
const POWERTRAIN_GROUPS: Record<string, string> = {
  "0": "Fuel and air metering, emission controls",
  "1": "Fuel and air metering",
  "2": "Fuel and air metering (injectors)",
  "3": "Ignition system or misfire",
  "4": "Auxiliary emission controls",
  "5": "Speed, idle control and inputs",
  "6": "Computer and output circuits",
  "7": "Transmission",
  "8": "Transmission",
  "9": "Transmission",
  A: "Hybrid propulsion",
  B: "Hybrid propulsion",
  C: "Hybrid propulsion",
};

export const UNKNOWN_GROUP = "No further detail known for this code";

// P0, P2 and P34-P3F are the standard's; P1 and P30-P33 the maker's. In the other systems 0 and
// 3 are the standard's, 1 and 2 the maker's.
function generic(code: string): boolean {
  const second = code[1];
  if (code[0] === "P") {
    if (second === "3") return Number.parseInt(code[2]!, 16) >= 4;
    return second === "0" || second === "2";
  }
  return second === "0" || second === "3";
}

export function describeCode(code: string): CodeForm | null {
  if (!CODE_FORM.test(code)) return null;
  const isGeneric = generic(code);
  const group = code[0] === "P" && code[1] === "0" ? (POWERTRAIN_GROUPS[code[2]!] ?? null) : null;
  return {
    system: SYSTEMS[code[0]!]!,
    origin: isGeneric ? "Generic" : "Manufacturer-specific",
    group,
  };
}
