// Number and hex formatting shared by every view.

const MAX_PLAIN = 1e21; // Number#toString switches to exponent form at this size
const MIN_PLAIN = 1e-6; // ... and below this one; such values round to 0 here anyway

function plainDigits(abs: number): string {
  if (abs >= MAX_PLAIN) return BigInt(abs).toString();
  if (abs < MIN_PLAIN) return "0";
  return abs.toString();
}

function groupThousands(digits: string): string {
  return digits.replace(/\B(?=(\d{3})+(?!\d))/g, ",");
}

// British style: comma groups, point decimals, at most 2 fraction digits below 20 and 1 above,
// no trailing zeros, halves rounded away from zero. Rounding works on the shortest decimal text of
// the number, so 1.005 becomes 1.01 as a reader expects, not 1 as its binary value would give.
export function formatNumber(x: number): string {
  if (!Number.isFinite(x)) return "—";
  const abs = Math.abs(x);
  const places = abs < 20 ? 2 : 1;
  const [whole = "0", fraction = ""] = plainDigits(abs).split(".");
  let scaled = BigInt(whole + fraction.slice(0, places).padEnd(places, "0"));
  if ((fraction[places] ?? "0") >= "5") scaled += 1n;
  const text = scaled.toString().padStart(places + 1, "0");
  const intPart = text.slice(0, text.length - places);
  const fracPart = text.slice(text.length - places).replace(/0+$/, "");
  const body = groupThousands(intPart) + (fracPart ? `.${fracPart}` : "");
  return x < 0 && scaled !== 0n ? `-${body}` : body;
}

// Decimal places a reading shows, by unit: a tenth of a revolution or of a degree is noise on
// screen, a tenth of a volt is not. Other units keep `formatNumber`'s own rule.
const UNIT_PLACES: Readonly<Record<string, number>> = {
  rpm: 0,
  "km/h": 0,
  mph: 0,
  "°C": 0,
  "°F": 0,
  kPa: 0,
  Pa: 0,
  s: 0,
  min: 0,
  "%": 1,
  "°": 1,
  "L/h": 1,
  V: 2,
  "g/s": 2,
};

// A reading's value at its unit's precision, without the unit.
export function formatMeasure(x: number, unit: string): string {
  const places = UNIT_PLACES[unit.trim()];
  if (places === undefined || !Number.isFinite(x)) return formatNumber(x);
  const scale = 10 ** places;
  return formatNumber(Math.round(x * scale) / scale);
}

// A reading's observed range with its unit: one value when both ends read the same, and "to"
// between ends that carry a minus sign, where a dash would read as another minus.
export function formatRange(min: number, max: number, unit: string): string {
  const low = formatMeasure(min, unit);
  const high = formatMeasure(max, unit);
  const body = low === high ? low : `${low}${min < 0 || max < 0 ? " to " : "–"}${high}`;
  return unit ? `${body} ${unit}` : body;
}

// Upper-case hex, zero-padded: ECUs at width 3 (7E8), PIDs at width 2 (0C).
export function formatHex(n: number, width = 2): string {
  return Math.trunc(n).toString(16).toUpperCase().padStart(width, "0");
}

// Fill fraction of gauges and bars.
export function clampFraction(x: number, lo: number, hi: number): number {
  const fraction = (x - lo) / (hi - lo);
  if (Number.isNaN(fraction)) return 0;
  return Math.min(1, Math.max(0, fraction));
}
