// Checks of a vehicle identification number as the ECU reports it: seventeen characters from
// the VIN alphabet (no I, O or Q), and the check digit in position 9 where the region requires
// one (North America, first character 1-5, and China, L).

export type VinVerdict =
  | { readonly ok: true; readonly checkDigit: "valid" | "not used" }
  | { readonly ok: false; readonly problem: "length" | "characters" | "check digit" };

const VIN_LENGTH = 17;
const ALPHABET = /^[A-HJ-NPR-Z0-9]+$/;
const WEIGHTS = [8, 7, 6, 5, 4, 3, 2, 10, 0, 9, 8, 7, 6, 5, 4, 3, 2];
// Letters transliterate to 1-9 in runs: A-H, J-N and P, R-Z (S starts at 2).
const LETTER_VALUES: Record<string, number> = Object.fromEntries(
  [..."ABCDEFGHJKLMNPRSTUVWXYZ"].map((letter, i) => [
    letter,
    [1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 7, 9, 2, 3, 4, 5, 6, 7, 8, 9][i]!,
  ]),
);

function value(character: string): number {
  return /[0-9]/.test(character) ? Number(character) : LETTER_VALUES[character]!;
}

export function checkDigit(vin: string): string {
  let sum = 0;
  for (let i = 0; i < VIN_LENGTH; i += 1) sum += value(vin[i]!) * WEIGHTS[i]!;
  const remainder = sum % 11;
  return remainder === 10 ? "X" : String(remainder);
}

function usesCheckDigit(vin: string): boolean {
  return /^[1-5L]/.test(vin);
}

export function checkVin(vin: string): VinVerdict {
  if (vin.length !== VIN_LENGTH) return { ok: false, problem: "length" };
  if (!ALPHABET.test(vin)) return { ok: false, problem: "characters" };
  if (!usesCheckDigit(vin)) return { ok: true, checkDigit: "not used" };
  if (checkDigit(vin) !== vin[8]) return { ok: false, problem: "check digit" };
  return { ok: true, checkDigit: "valid" };
}
