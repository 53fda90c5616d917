// Recordings as drives: a drive split by an unplug is several files, each later one naming the
// one it goes on from; the list shows each drive once, newest first, with its parts in order.
import type { RecordingEntry } from "../kit/backend";
import { formatStarted } from "./recording-facts";

export interface Drive {
  // The file the drive is known by: its first part's.
  readonly name: string;
  readonly parts: readonly RecordingEntry[];
  readonly started_ms: number | null;
  // From the first part's start to the last part's end; null when a part's times are unknown.
  readonly duration_ms: number | null;
  readonly size_bytes: number;
  readonly label: string | null;
  readonly label_unreadable: boolean;
  readonly vehicle_name: string | null;
  // The adapter's name, the interface's firmware and its id.
  readonly interface: string | null;
}

// A chain longer than this is not one drive (nor a loop of names pointing at each other).
const MAX_PARTS = 64;

function driveOf(parts: readonly RecordingEntry[]): Drive {
  const first = parts[0]!;
  const last = parts[parts.length - 1]!;
  const known = parts.every((p) => p.started_ms !== null && p.duration_ms !== null);
  return {
    name: first.name,
    parts,
    started_ms: first.started_ms,
    duration_ms:
      known && first.started_ms !== null && last.started_ms !== null && last.duration_ms !== null
        ? last.started_ms + last.duration_ms - first.started_ms
        : null,
    size_bytes: parts.reduce((sum, p) => sum + p.size_bytes, 0),
    label: first.label,
    label_unreadable: first.label_unreadable,
    vehicle_name: first.vehicle_name,
    interface: [first.adapter, first.firmware, first.device_uuid].filter((part) => part).join(" · ") || null,
  };
}

// `entries` newest first, as listed: the drives in the same order, by their first parts.
export function drivesOf(entries: readonly RecordingEntry[]): Drive[] {
  const byName = new Map(entries.map((e) => [e.name, e]));
  // Each part the next one along: the entry that names it as the one it continues.
  const next = new Map<string, RecordingEntry>();
  for (const e of entries) {
    if (e.continues !== null && e.continues !== e.name && byName.has(e.continues) && !next.has(e.continues)) {
      next.set(e.continues, e);
    }
  }
  const taken = new Set<string>();
  const drives: Drive[] = [];
  // Oldest first, so a drive starts at its first part.
  for (const e of [...entries].reverse()) {
    if (taken.has(e.name)) continue;
    const parts = [e];
    taken.add(e.name);
    for (let at = next.get(e.name); at && !taken.has(at.name) && parts.length < MAX_PARTS; at = next.get(at.name)) {
      parts.push(at);
      taken.add(at.name);
    }
    drives.push(driveOf(parts));
  }
  return drives.reverse();
}

// What a person sees a drive as: the name they gave it, else the vehicle's, else the file's.
export function driveTitle(drive: Drive): string {
  return drive.label ?? drive.vehicle_name ?? drive.name;
}

// The drives whose title, vehicle, interface, start or file names hold every word of `query`,
// ignoring case.
export function searchDrives(drives: readonly Drive[], query: string): Drive[] {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return [...drives];
  return drives.filter((drive) => {
    const text = [
      driveTitle(drive),
      drive.vehicle_name ?? "",
      drive.interface ?? "",
      formatStarted(drive.started_ms),
      ...drive.parts.map((p) => p.name),
    ]
      .join(" ")
      .toLowerCase();
    return words.every((word) => text.includes(word));
  });
}
