// The vehicle profile record and its validator: the one gate every profile passes before it is
// stored, armed or shown.
import { isCustomReadingList } from "../kit/custom-reading-check";
import type { CustomReading } from "../protocol/custom-readings";
import { isEcuId } from "../protocol/messages";
import { DEFAULT_FUEL, type Fuel, FUELS } from "../protocol/readings";

export const PROFILE_PROTOCOL = "can-500k-11bit";

export interface ProfileMetric {
  key: string;
  name: string;
  unit: string;
  pid: number;
  min: number;
  max: number;
  samples: number;
  observedMin: number;
  observedMax: number;
}

export interface ProfileEcu {
  id: number;
  pages: number[];
  supported: number[];
  observed: number[];
  metrics: ProfileMetric[];
}

export interface VehicleProfile {
  schema: 1;
  id: string;
  name: string;
  createdAt: number;
  protocol: typeof PROFILE_PROTOCOL;
  primaryEcu: number;
  complete: boolean;
  durationSeconds: number;
  rpmMax: number;
  speedMax: number;
  // Absent in profiles stored before the fuel was asked for: those read as petrol.
  fuel?: Fuel;
  ecus: ProfileEcu[];
  // The VIN the vehicle reported, where the driver chose it as the vehicle's identity.
  vin?: string;
  // The driver's own readings of this vehicle (a manufacturer identifier and its formula).
  customReadings?: CustomReading[];
  // The vehicle refused several PIDs a request: an adapter asks it one PID a request from the start.
  onePid?: boolean;
}

export function profileFuel(profile: Pick<VehicleProfile, "fuel"> | null): Fuel {
  return profile?.fuel ?? DEFAULT_FUEL;
}

const MAX_ECUS = 8;
// Seventeen characters of the VIN alphabet, which has no I, O or Q.
const VIN_FORM = /^[A-HJ-NPR-Z0-9]{17}$/;
const MAX_PAGES = 8;
// 1-255 less the seven bitmap pages 32, 64, ... 224.
const MAX_PIDS = 248;
const MAX_METRICS = 256;
const MAX_TEXT = 120;
const MAX_UNIT = 24;

type Fields = Record<string, unknown>;

function isRecord(value: unknown): value is Fields {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isFiniteNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value);
}

function isIntegerIn(value: unknown, low: number, high: number): value is number {
  return Number.isInteger(value) && (value as number) >= low && (value as number) <= high;
}

function isTextOf(value: unknown, low: number, high: number): value is string {
  return typeof value === "string" && value.length >= low && value.length <= high;
}

export function isPage(value: unknown): value is number {
  return isIntegerIn(value, 0, 224) && (value as number) % 32 === 0;
}

export function isDataPid(value: unknown): value is number {
  return isIntegerIn(value, 1, 255) && (value as number) % 32 !== 0;
}

function isPidList(value: unknown): boolean {
  return (
    Array.isArray(value) && value.length <= MAX_PIDS && value.every(isDataPid) && new Set(value).size === value.length
  );
}

function isMetric(value: unknown): boolean {
  if (!isRecord(value)) return false;
  return (
    isTextOf(value.key, 1, MAX_TEXT) &&
    isTextOf(value.name, 1, MAX_TEXT) &&
    isTextOf(value.unit, 0, MAX_UNIT) &&
    isDataPid(value.pid) &&
    isFiniteNumber(value.min) &&
    isFiniteNumber(value.max) &&
    value.max > value.min &&
    Number.isInteger(value.samples) &&
    (value.samples as number) >= 1 &&
    isFiniteNumber(value.observedMin) &&
    isFiniteNumber(value.observedMax) &&
    value.observedMax >= value.observedMin
  );
}

function isEcu(value: unknown): boolean {
  if (!isRecord(value)) return false;
  const { pages, metrics } = value;
  return (
    isEcuId(value.id) &&
    Array.isArray(pages) &&
    pages.length <= MAX_PAGES &&
    pages.every(isPage) &&
    isPidList(value.supported) &&
    isPidList(value.observed) &&
    Array.isArray(metrics) &&
    metrics.length <= MAX_METRICS &&
    metrics.every(isMetric)
  );
}

function hasValidEcus(value: Fields): boolean {
  const { ecus } = value;
  if (!Array.isArray(ecus) || ecus.length < 1 || ecus.length > MAX_ECUS) return false;
  if (!ecus.every(isEcu)) return false;
  const ids = ecus.map((ecu: Fields) => ecu.id);
  return new Set(ids).size === ids.length && isEcuId(value.primaryEcu) && ids.includes(value.primaryEcu);
}

// True only when every rule of the record holds. Members we do not name are left alone.
export function isValidProfile(value: unknown): value is VehicleProfile {
  try {
    if (!isRecord(value)) return false;
    return (
      value.schema === 1 &&
      isTextOf(value.id, 1, MAX_TEXT) &&
      isTextOf(value.name, 1, MAX_TEXT) &&
      isFiniteNumber(value.createdAt) &&
      value.protocol === PROFILE_PROTOCOL &&
      typeof value.complete === "boolean" &&
      isFiniteNumber(value.durationSeconds) &&
      value.durationSeconds >= 0 &&
      value.durationSeconds <= 3600 &&
      isFiniteNumber(value.rpmMax) &&
      value.rpmMax >= 1000 &&
      value.rpmMax <= 20000 &&
      isFiniteNumber(value.speedMax) &&
      value.speedMax >= 20 &&
      value.speedMax <= 400 &&
      (value.fuel === undefined || (FUELS as readonly unknown[]).includes(value.fuel)) &&
      (value.vin === undefined || (typeof value.vin === "string" && VIN_FORM.test(value.vin))) &&
      (value.customReadings === undefined || isCustomReadingList(value.customReadings)) &&
      (value.onePid === undefined || typeof value.onePid === "boolean") &&
      hasValidEcus(value)
    );
  } catch {
    return false;
  }
}
