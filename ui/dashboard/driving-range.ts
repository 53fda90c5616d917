// Scale ceilings of the two driving instruments.
import { DEFAULT_LIMITS, type ProfileLimits } from "../kit/feature";

export interface DrivingMaxima {
  readonly rpmMax: number;
  readonly speedMaxKmh: number;
}

const FALLBACK: DrivingMaxima = { rpmMax: DEFAULT_LIMITS.rpmMax, speedMaxKmh: DEFAULT_LIMITS.speedMax };

function usable(limit: number | undefined): limit is number {
  return limit !== undefined && Number.isFinite(limit) && limit > 0;
}

// The one place that turns the active vehicle profile into the rpm and speed ceilings.
export function drivingMaxima(profile: ProfileLimits | null): DrivingMaxima {
  return {
    rpmMax: usable(profile?.rpmMax) ? profile.rpmMax : FALLBACK.rpmMax,
    speedMaxKmh: usable(profile?.speedMax) ? profile.speedMax : FALLBACK.speedMaxKmh,
  };
}
