// The cloud project's address and publishable key. The backend supplies both (build settings,
// overridable at start-up) and uses the same address for the window's content policy.

import { CLOUD_NOT_CONFIGURED } from "../kit/vehicle-catalog";

export interface CloudSettings {
  readonly supabaseUrl: string;
  readonly supabaseAnonKey: string;
}

export const NOT_CONFIGURED = CLOUD_NOT_CONFIGURED;

// Trimmed settings, or null when either is empty.
export function configuredSettings(settings: CloudSettings): CloudSettings | null {
  const supabaseUrl = settings.supabaseUrl.trim();
  const supabaseAnonKey = settings.supabaseAnonKey.trim();
  return supabaseUrl && supabaseAnonKey ? { supabaseUrl, supabaseAnonKey } : null;
}
