// The model year a VIN gives in its 10th character. The letters and digits repeat every 30
// years; North American VINs tell the cycle by their 7th character (a letter there: 2010 or
// later), and elsewhere the later year is taken unless it lies in the future.

// A-Y without I, O, Q, U and Z, then 1-9: 1980-2009, and again from 2010.
const YEAR_CODES = "ABCDEFGHJKLMNPRSTVWXY123456789";
const FIRST_YEAR = 1980;
const CYCLE = 30;

export function modelYear(vin: string | null, thisYear: number): number | null {
  if (vin === null || vin.length !== 17) return null;
  const index = YEAR_CODES.indexOf(vin[9]!);
  if (index < 0) return null;
  const earlier = FIRST_YEAR + index;
  const later = earlier + CYCLE;
  if (/^[1-5]/.test(vin)) return /[A-Z]/.test(vin[6]!) ? later : earlier;
  return later <= thisYear + 1 ? later : earlier;
}
