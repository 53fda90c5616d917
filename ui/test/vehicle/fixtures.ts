import type { ProfileEcu, ProfileMetric, VehicleProfile } from "../../vehicle/profile";

export function metric(overrides: Partial<ProfileMetric> = {}): ProfileMetric {
  return {
    key: "rpm",
    name: "Engine speed",
    unit: "rpm",
    pid: 0x0c,
    min: 0,
    max: 8000,
    samples: 3,
    observedMin: 780,
    observedMax: 820,
    ...overrides,
  };
}

export function ecu(overrides: Partial<ProfileEcu> = {}): ProfileEcu {
  return {
    id: 0x7e8,
    pages: [0],
    supported: [1, 12, 13],
    observed: [12],
    metrics: [metric()],
    ...overrides,
  };
}

export function profile(overrides: Partial<VehicleProfile> = {}): VehicleProfile {
  return {
    schema: 1,
    id: "p-1",
    name: "Jaguar XF",
    createdAt: 1_700_000_000_000,
    protocol: "can-500k-11bit",
    primaryEcu: 0x7e8,
    complete: true,
    durationSeconds: 60,
    rpmMax: 8000,
    speedMax: 240,
    ecus: [ecu()],
    ...overrides,
  };
}
