// The shared vehicle catalog: the three procedures, the rows they answer, and how a catalog
// entry becomes a profile on this computer. The vehicle profile record and its validator belong
// to the vehicle feature; what this module needs of them is named here and handed in.
import { DEFAULT_LIMITS } from "../kit/feature";
import type { CatalogVisibility } from "../kit/vehicle-catalog";
import type { ProcedureOutcome } from "./cloud-session";

// The members of a vehicle profile that a catalog save sends.
export interface CatalogProfileFields {
  readonly name: string;
  readonly primaryEcu: number;
  readonly complete: boolean;
  readonly durationSeconds: number;
  readonly rpmMax: number;
  readonly speedMax: number;
  readonly ecus: readonly unknown[];
  // The driver's own readings; the service and this computer's profile rules check each.
  readonly customReadings?: readonly unknown[];
}

// The vehicle profile validator: the one gate every local profile passes.
export type ProfileCheck<P> = (value: unknown) => value is P;

export type Visibility = CatalogVisibility;

export interface CatalogVehicle {
  readonly id: string;
  readonly name: string;
  readonly make: string;
  readonly model: string;
  readonly year: number;
  readonly engineLabel: string | null;
  readonly visibility: Visibility;
  readonly primaryEcu: number;
  readonly complete: boolean;
  readonly durationSeconds: number;
  readonly rpmMax: number;
  readonly speedMax: number;
  readonly profile: { readonly ecus: unknown[]; readonly customReadings?: unknown[] };
}

export interface CatalogSaveInput {
  readonly make: string;
  readonly model: string;
  readonly year: number;
  readonly engineLabel: string | null;
  readonly name: string;
  readonly visibility: Visibility;
  readonly profile: CatalogProfileFields;
}

export type CallProcedure = (name: string, params: Record<string, unknown>) => Promise<ProcedureOutcome>;

type Row = Record<string, unknown>;

const isRow = (value: unknown): value is Row => typeof value === "object" && value !== null && !Array.isArray(value);

// The rows of an answer: an array's object elements, a single object, or none.
export function catalogRows(data: unknown): Row[] {
  if (Array.isArray(data)) return data.filter(isRow);
  return isRow(data) ? [data] : [];
}

const text = (value: unknown, fallback: string): string => (typeof value === "string" ? value : fallback);
const numberOr = (value: unknown, fallback: number): number => (typeof value === "number" ? value : fallback);

// A catalog entry, or null when the row lacks a text id or name or a profile with an ECU list.
export function toCatalogVehicle(row: Row): CatalogVehicle | null {
  const { id, name, profile } = row;
  if (typeof id !== "string" || typeof name !== "string") return null;
  if (!isRow(profile) || !Array.isArray(profile.ecus)) return null;
  return {
    id,
    name,
    make: text(row.make, ""),
    model: text(row.model, ""),
    year: numberOr(row.year, 0),
    engineLabel: typeof row.engine_label === "string" ? row.engine_label : null,
    visibility: row.visibility === "published" ? "published" : "private",
    primaryEcu: numberOr(row.primary_ecu, 0),
    complete: row.complete === true,
    durationSeconds: numberOr(row.duration_seconds, 0),
    rpmMax: numberOr(row.rpm_max, DEFAULT_LIMITS.rpmMax),
    speedMax: numberOr(row.speed_max, DEFAULT_LIMITS.speedMax),
    profile: Array.isArray(profile.customReadings)
      ? { ecus: profile.ecus, customReadings: profile.customReadings }
      : { ecus: profile.ecus },
  };
}

function failed(outcome: ProcedureOutcome): void {
  if (outcome.error) throw new Error(outcome.error.message);
}

// What the catalog keeps of a profile: its ECU list and, when it has any, its own readings.
function sharedProfile(profile: CatalogProfileFields): Record<string, unknown> {
  const readings = profile.customReadings ?? [];
  return readings.length > 0 ? { ecus: profile.ecus, customReadings: readings } : { ecus: profile.ecus };
}

// The catalog's id and name for the saved vehicle.
export async function saveCatalogVehicle(
  call: CallProcedure,
  input: CatalogSaveInput,
): Promise<{ id: string; name: string }> {
  const name = input.name.trim();
  const outcome = await call("save_obd_vehicle", {
    p_id: null,
    p_make: input.make.trim(),
    p_model: input.model.trim(),
    p_year: input.year,
    p_engine_label: input.engineLabel?.trim() ?? "",
    p_name: name,
    p_visibility: input.visibility,
    p_primary_ecu: input.profile.primaryEcu,
    p_complete: input.profile.complete,
    p_duration_seconds: input.profile.durationSeconds,
    p_rpm_max: input.profile.rpmMax,
    p_speed_max: input.profile.speedMax,
    p_profile: sharedProfile(input.profile),
    p_learning: null,
  });
  failed(outcome);
  const row = catalogRows(outcome.data)[0];
  if (!row || typeof row.id !== "string") throw new Error("The vehicle profile could not be saved.");
  return { id: row.id, name: typeof row.name === "string" ? row.name : name };
}

export async function listCatalogVehicles(call: CallProcedure, search = ""): Promise<CatalogVehicle[]> {
  const outcome = await call("list_obd_vehicles", { p_search: search });
  failed(outcome);
  return catalogRows(outcome.data)
    .map(toCatalogVehicle)
    .filter((entry): entry is CatalogVehicle => entry !== null);
}

// Records the choice; this program never sends a device identifier.
export async function selectCatalogVehicle(call: CallProcedure, id: string): Promise<void> {
  failed(await call("select_obd_vehicle", { p_vehicle_id: id, p_device_uuid: null }));
}

// The local profile for an entry, taken at `now`, or null when it fails the profile rules.
export function catalogToProfile<P>(entry: CatalogVehicle, now: number, isValidProfile: ProfileCheck<P>): P | null {
  const candidate = {
    schema: 1,
    id: entry.id,
    name: entry.name,
    createdAt: now,
    protocol: "can-500k-11bit",
    primaryEcu: entry.primaryEcu,
    complete: entry.complete,
    durationSeconds: entry.durationSeconds,
    rpmMax: entry.rpmMax,
    speedMax: entry.speedMax,
    ecus: entry.profile.ecus,
    ...(entry.profile.customReadings ? { customReadings: entry.profile.customReadings } : {}),
  };
  return isValidProfile(candidate) ? candidate : null;
}
