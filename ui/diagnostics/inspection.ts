// Whether the vehicle would pass the on-board diagnostics part of an emissions inspection, as
// stations commonly apply it: the lamp off and every supported readiness monitor complete,
// allowing one monitor not yet complete for model year 2001 and later and two for 1996-2000.
// The continuous monitors are checked all the time and are not counted.
import { DRIVE_CYCLE_ADVICE, monitorHint } from "./drive-cycle";
import type { Ignition, Monitor } from "./monitors";

export interface EcuReadiness {
  readonly mil: boolean | null;
  readonly ignition: Ignition | null;
  readonly monitors: readonly Monitor[];
}

export interface NotReadyMonitor {
  readonly name: string;
  readonly hint: string;
}

export interface InspectionVerdict {
  readonly ready: boolean;
  readonly verdict: string;
  readonly reasons: readonly string[];
  readonly rule: string;
  readonly not_ready: readonly NotReadyMonitor[];
  readonly advice: string | null;
}

export const LOCAL_RULES = "Local inspection rules vary; check with your testing station.";

interface Allowance {
  readonly allowed: number;
  readonly rule: string;
}

function allowance(year: number | null): Allowance {
  if (year === null) {
    return {
      allowed: 1,
      rule: "Model year unknown, so the petrol rule for 2001 and later was applied: one incomplete monitor allowed.",
    };
  }
  const from = `Model year ${year}, from the VIN:`;
  if (year < 1996) {
    return {
      allowed: 2,
      rule: `${from} stations may not test its on-board diagnostics; the petrol rule for 1996-2000 was applied, two incomplete monitors allowed.`,
    };
  }
  if (year <= 2000) return { allowed: 2, rule: `${from} petrol rule for 1996-2000, two incomplete monitors allowed.` };
  return { allowed: 1, rule: `${from} petrol rule for 2001 and later, one incomplete monitor allowed.` };
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

// Over every ECU that answered PID 01: a monitor is not ready when any ECU running it says so.
// Null when no ECU answered it.
export function inspectionVerdict(ecus: readonly EcuReadiness[], year: number | null): InspectionVerdict | null {
  const answered = ecus.filter((e) => e.mil !== null);
  if (answered.length === 0) return null;
  const lampOn = answered.some((e) => e.mil);
  const notReady = new Set<string>();
  for (const ecu of answered) {
    for (const m of ecu.monitors) if (!m.continuous && m.state === "Not complete") notReady.add(m.name);
  }
  const { allowed, rule } = allowance(year);
  const diesel = answered.some((e) => e.ignition === "compression");
  const reasons: string[] = [];
  if (lampOn) reasons.push("The check-engine lamp is on.");
  if (notReady.size > allowed) {
    reasons.push(`${plural(notReady.size, "monitor is", "monitors are")} not complete; at most ${allowed} may be.`);
  }
  const ready = reasons.length === 0;
  if (ready && notReady.size > 0) {
    reasons.push(`${plural(notReady.size, "monitor is", "monitors are")} not complete, within the allowance.`);
  }
  const petrol = diesel ? " These rules are written for petrol engines; diesel rules differ." : "";
  const names = [...notReady];
  return {
    ready,
    verdict: ready ? "Ready for inspection" : "Not ready for inspection",
    reasons,
    rule: `${rule}${petrol} ${LOCAL_RULES}`,
    not_ready: names.map((name) => ({ name, hint: monitorHint(name) })),
    advice: names.length ? DRIVE_CYCLE_ADVICE : null,
  };
}
