// The readings whose figure is a bit field or a list entry, put into words. The vehicle sends
// the byte as it is; every view shows these words in place of the number.

const FUEL_SYSTEM: Readonly<Record<number, string>> = {
  0: "Not reported",
  1: "Open loop, engine not yet warm",
  2: "Closed loop",
  4: "Open loop, load or deceleration",
  8: "Open loop, system fault",
  16: "Closed loop, feedback fault",
};

const SECONDARY_AIR: Readonly<Record<number, string>> = {
  0: "Not reported",
  1: "Upstream of the catalyst",
  2: "Downstream of the catalyst",
  4: "From outside or off",
  8: "Pump on for diagnosis",
};

const OBD_STANDARD: Readonly<Record<number, string>> = {
  1: "OBD-II (California)",
  2: "OBD (federal EPA)",
  3: "OBD and OBD-II",
  4: "OBD-I",
  5: "Not OBD compliant",
  6: "EOBD (Europe)",
  7: "EOBD and OBD-II",
  8: "EOBD and OBD",
  9: "EOBD, OBD and OBD-II",
  10: "JOBD (Japan)",
  11: "JOBD and OBD-II",
  12: "JOBD and EOBD",
  13: "JOBD, EOBD and OBD-II",
  17: "Engine manufacturer diagnostics (EMD)",
  18: "Engine manufacturer diagnostics enhanced (EMD+)",
  19: "Heavy-duty on-board diagnostics, child/partial (HD OBD-C)",
  20: "Heavy-duty on-board diagnostics (HD OBD)",
  21: "World-wide harmonised OBD (WWH OBD)",
  23: "Heavy-duty Euro OBD stage I without NOx control",
  24: "Heavy-duty Euro OBD stage I with NOx control",
  25: "Heavy-duty Euro OBD stage II without NOx control",
  26: "Heavy-duty Euro OBD stage II with NOx control",
  28: "Brazil OBD phase 1",
  29: "Brazil OBD phase 2",
  30: "Korean OBD",
  31: "India OBD I",
  32: "India OBD II",
  33: "Heavy-duty Euro OBD stage VI",
};

const FUEL_TYPE: Readonly<Record<number, string>> = {
  0: "Not reported",
  1: "Petrol",
  2: "Methanol",
  3: "Ethanol",
  4: "Diesel",
  5: "LPG",
  6: "CNG",
  7: "Propane",
  8: "Electric",
  9: "Bi-fuel, petrol",
  10: "Bi-fuel, methanol",
  11: "Bi-fuel, ethanol",
  12: "Bi-fuel, LPG",
  13: "Bi-fuel, CNG",
  14: "Bi-fuel, propane",
  15: "Bi-fuel, electric",
  16: "Bi-fuel, electric and combustion engine",
  17: "Hybrid, petrol",
  18: "Hybrid, ethanol",
  19: "Hybrid, diesel",
  20: "Hybrid, electric",
  21: "Hybrid, electric and combustion engine",
  22: "Hybrid, regenerative",
  23: "Bi-fuel, diesel",
};

const EMISSION_REQUIREMENTS: Readonly<Record<number, string>> = {
  14: "Heavy-duty, Euro IV B1",
  15: "Heavy-duty, Euro V B2",
  16: "Heavy-duty, Euro EEV C",
};

const AUX_IO = [
  "Power take-off",
  "Automatic transmission in neutral",
  "Manual transmission in neutral",
  "Glow plug lamp",
];

function listed(table: Readonly<Record<number, string>>): (value: number) => string {
  return (value) => table[value] ?? `Code ${value}`;
}

// PID 13: two banks of four sensors, bit 0 bank 1 sensor 1; PID 1D: four banks of two.
function sensorsPresent(perBank: number): (value: number) => string {
  return (value) => {
    const banks: string[] = [];
    for (let bank = 0; bank < 8 / perBank; bank += 1) {
      const sensors: number[] = [];
      for (let sensor = 0; sensor < perBank; sensor += 1) {
        if ((value >> (bank * perBank + sensor)) & 1) sensors.push(sensor + 1);
      }
      if (sensors.length) banks.push(`bank ${bank + 1} sensor${sensors.length > 1 ? "s" : ""} ${sensors.join(", ")}`);
    }
    return banks.length ? capitalised(banks.join("; ")) : "None";
  };
}

function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function flags(names: readonly string[], none: string): (value: number) => string {
  return (value) => {
    const on = names.filter((_, bit) => (value >> bit) & 1);
    return on.length ? on.join(", ") : none;
  };
}

const WORDS: Readonly<Record<string, (value: number) => string>> = {
  fuel_system: listed(FUEL_SYSTEM),
  secondary_air: listed(SECONDARY_AIR),
  o2_sensors: sensorsPresent(4),
  o2_sensors_4: sensorsPresent(2),
  obd_standard: listed(OBD_STANDARD),
  aux_input: (value) => (value & 1 ? "Power take-off active" : "Power take-off inactive"),
  fuel_type: listed(FUEL_TYPE),
  emission_requirements: listed(EMISSION_REQUIREMENTS),
  aux_io: flags(AUX_IO, "None active"),
  nox_control_area: flags(
    ["Inside the control area", "Outside the control area", "In a carve-out", "Deficiency active"],
    "None",
  ),
  pm_control_area: flags(
    ["Inside the control area", "Outside the control area", "In a carve-out", "Deficiency active"],
    "None",
  ),
};

export function hasWords(key: string): boolean {
  return key in WORDS;
}

// The reading in words, or null for a reading that is a plain figure.
export function readingWords(key: string, value: number): string | null {
  const words = WORDS[key];
  return words && Number.isInteger(value) ? words(value) : null;
}
