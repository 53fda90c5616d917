// The recording status line under the notice line.
import { counted } from "../kit/count";

export interface RecordingStatus {
  recording: boolean;
  // Path of the current or last recording file of this run; empty before the first one.
  path: string;
  samples: number;
  // The interface's target rate for engine and vehicle speed, when its hello named one.
  priorityHz: number | undefined;
  rpmRate: number;
  speedRate: number;
}

const SEPARATOR = " · ";

export function recordingStatusText(s: RecordingStatus): string {
  const payloads = counted(s.samples, "payload");
  if (s.recording) return `Recording ${payloads} to ${s.path}${SEPARATOR}No GPS on this interface`;
  const saved = s.path ? `Saved ${payloads}: ${s.path}${SEPARATOR}` : "";
  const target = s.priorityHz === undefined ? "—" : String(s.priorityHz);
  return (
    `${saved}Target ${target} Hz${SEPARATOR}Received: RPM ${s.rpmRate} Hz / Speed ${s.speedRate} Hz` +
    `${SEPARATOR}Local recording, no desktop cloud upload`
  );
}
