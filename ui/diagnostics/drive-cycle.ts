// What usually completes each readiness monitor: the part of a drive cycle it waits for. Our
// own general advice; a maker's own drive cycle may ask for more.

export const DRIVE_CYCLE_ADVICE =
  "A drive cycle usually completes them: a cold start after the car stood overnight, a few minutes of idling, steady driving at town and then at motorway speeds, and coasting down without braking. It may take several days of ordinary driving.";

const HINTS: Readonly<Record<string, string>> = {
  Misfire: "Checked all the time while the engine runs.",
  "Fuel system": "Checked all the time while the engine runs.",
  Components: "Checked all the time while the engine runs.",
  Catalyst: "Steady cruising at 60-90 km/h for several minutes once the engine is warm.",
  "Heated catalyst": "A cold start, then steady cruising once the engine is warm.",
  "Evaporative system":
    "The car parked overnight with the tank between a quarter and three quarters full, then a cold start and a drive.",
  "Secondary air system": "A cold start with the engine left to idle for a few minutes.",
  "Oxygen sensor": "Steady cruising, then a few decelerations with the throttle closed.",
  "Oxygen sensor heater": "A cold start and a few minutes of idling.",
  "EGR / VVT system": "Steady cruising, then several gentle decelerations from about 80 km/h.",
  "NMHC catalyst": "A long drive at motorway speed with the engine fully warm.",
  "NOx / SCR aftertreatment": "A long drive at motorway speed with the engine fully warm.",
  "Boost pressure": "Several firm accelerations once the engine is warm.",
  "Exhaust gas sensor": "Steady cruising, then decelerations with the pedal released.",
  "Particulate filter": "A long drive at motorway speed, so that the filter can clean itself.",
};

export function monitorHint(name: string): string {
  return HINTS[name] ?? "Ordinary driving over several days.";
}
