// The places where the vehicle setup view, the guided-learning panel and the telemetry recording
// plug into the shell. Each is absent until it is built; the shell then behaves as if no
// discovery runs and no recording exists.
import type { ProfileLimits } from "./context";

export interface VehicleSetupHooks {
  render(): void;
  interrupted(reason: string): void;
  running(): boolean;
  profile(): ProfileLimits | null;
  initialView(): string;
}

export interface LearningPanelHooks {
  render(): void;
}

export interface RecordingHooks {
  recording(): boolean;
  busy(): boolean;
  // A hello with a device_uuid has arrived, so recording is possible.
  hasDeviceIdentity(): boolean;
  stopRecording(): Promise<void>;
  // The link is down: reset the collector and end any recording.
  linkLost(): void;
  statusText(): string;
}

export interface Extensions {
  setup: VehicleSetupHooks | null;
  learning: LearningPanelHooks | null;
  recording: RecordingHooks | null;
}
