// What the form of a five-character trouble code says: its system, whether the code is the
// standard's or the maker's, and for powertrain and network codes the group its third character
// names. Our own short words; code-meaning.ts holds what the generic codes stand for.

export const CODE_FORM = /^[PCBU][0-9A-F]{4}$/;

export interface CodeForm {
  readonly system: string;
  readonly origin: "Generic" | "Manufacturer-specific";
  // The subsystem group of a powertrain or network code, else null.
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

// P2xxx groups by the third character; P2A continues the fuel and air metering.
const LATER_POWERTRAIN_GROUPS: Record<string, string> = {
  "0": "Fuel and air metering",
  "1": "Fuel and air metering",
  "2": "Fuel and air metering",
  "3": "Ignition system or misfire",
  "4": "Auxiliary emission controls",
  "5": "Auxiliary inputs",
  "6": "Computer and output circuits",
  "7": "Transmission",
  A: "Fuel and air metering",
};

// U0xxx groups by the third character.
const NETWORK_GROUPS: Record<string, string> = {
  "0": "Network electrical",
  "1": "Network communication",
  "2": "Network communication",
  "3": "Network software",
  "4": "Network data",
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

// The makers' P1 codes keep the generic groups; P34 is cylinder deactivation.
function groupOf(code: string): string | null {
  const [system, second, third] = [code[0], code[1], code[2]!];
  if (system === "P" && (second === "0" || second === "1")) return POWERTRAIN_GROUPS[third] ?? null;
  if (system === "P" && second === "2") return LATER_POWERTRAIN_GROUPS[third] ?? null;
  if (system === "P" && second === "3" && third === "4") return "Cylinder deactivation";
  if (system === "U" && second === "0") return NETWORK_GROUPS[third] ?? null;
  return null;
}

export function describeCode(code: string): CodeForm | null {
  if (!CODE_FORM.test(code)) return null;
  const isGeneric = generic(code);
  const group = groupOf(code);
  return {
    system: SYSTEMS[code[0]!]!,
    origin: isGeneric ? "Generic" : "Manufacturer-specific",
    group,
  };
}
