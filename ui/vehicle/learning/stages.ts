// The four stages of guided learning, in order, with the guide text each shows.
export interface Stage {
  readonly name: string;
  readonly guide: string;
}

export const STAGES: readonly Stage[] = [
  {
    name: "Ignition on",
    guide: "Keep the vehicle parked, ignition on. Collect supported PID lists and initial replies.",
  },
  {
    name: "Engine idle",
    guide:
      "With the vehicle parked and appropriately ventilated, idle the engine. Check RPM, pedal, pressures and voltage against expected readings.",
  },
  {
    name: "Warming up",
    guide:
      "Observe temperature changes during normal warm-up. Run another scan as needed. Variation is evidence, not automatic verification.",
  },
  {
    name: "Review signals",
    guide:
      "Compare readings with the vehicle instruments or a trusted reference before ticking Verify. Gear needs a documented decoder; road-speed and gear checks can remain unverified until suitable evidence is available.",
  },
];

// "1. Ignition on"
export function stageLabel(stage: number): string {
  return `${stage + 1}. ${STAGES[stage]?.name ?? ""}`;
}
