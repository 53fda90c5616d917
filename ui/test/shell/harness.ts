// A shell on the real skeleton with a scripted backend and a controllable clock.
import type { RecordingHooks, VehicleSetupHooks } from "../../shell/extensions";
import { type HostApi, Shell } from "../../shell/shell";
import { writeSkeleton } from "../../shell/skeleton";

export const T0 = 1_700_000_000_000;

type Reply = unknown | ((args: Record<string, unknown>) => unknown);

export class FakeHost implements HostApi {
  calls: [string, Record<string, unknown>][] = [];
  listeners = new Map<string, (payload: unknown) => void>();
  replies = new Map<string, Reply>();
  failures = new Map<string, string>();
  // Calls that stay pending until released, to look inside a connect in progress.
  held = new Map<string, () => void>();
  hold = new Set<string>();

  async invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    this.calls.push([command, args]);
    if (this.hold.has(command)) await new Promise<void>((release) => this.held.set(command, release));
    const failure = this.failures.get(command);
    if (failure !== undefined) throw failure;
    const reply = this.replies.get(command);
    return (typeof reply === "function" ? reply(args) : (reply ?? null)) as T;
  }

  listen(event: string, callback: (payload: unknown) => void): void {
    this.listeners.set(event, callback);
  }

  emit(event: string, payload: unknown): void {
    this.listeners.get(event)?.(payload);
  }

  commands(name: string): Record<string, unknown>[] {
    return this.calls.filter(([c]) => c === name).map(([, args]) => args);
  }
}

export interface Harness {
  shell: Shell;
  host: FakeHost;
  clock: { now: number };
  drawn: string[];
}

export function makeShell(desktop = true): Harness {
  document.body.innerHTML = '<div id="app"></div>';
  writeSkeleton(document.getElementById("app")!);
  const host = new FakeHost();
  const clock = { now: T0 };
  const shell = new Shell(host, desktop, () => clock.now);
  const drawn: string[] = [];
  shell.views.dashboard = () => drawn.push("dashboard");
  shell.views.signals = () => drawn.push("signals");
  shell.views.console = () => drawn.push("console");
  return { shell, host, clock, drawn };
}

export const text = (id: string): string => document.getElementById(id)?.textContent ?? "";

export function button(id: string): HTMLButtonElement {
  return document.getElementById(id) as HTMLButtonElement;
}

export function deviceLine(fields: Record<string, unknown>): string {
  return JSON.stringify({ v: 1, ...fields });
}

export function statusLine(fields: Record<string, unknown> = {}): string {
  return deviceLine({
    type: "status", ts_ms: 0, ecu: 2024, frames: 1234567, requests: 10, replies: 4321,
    tx_errors: 0, rx_errors: 0, bus_state: 1, rx_missed: 3, paused: false, ...fields,
  });
}

export function fakeRecording(overrides: Partial<RecordingHooks> = {}): RecordingHooks {
  return {
    recording: () => false,
    busy: () => false,
    hasDeviceIdentity: () => false,
    stopRecording: async () => undefined,
    linkLost: () => undefined,
    statusText: () => "",
    ...overrides,
  };
}

export function fakeSetup(overrides: Partial<VehicleSetupHooks> = {}): VehicleSetupHooks {
  return {
    render: () => undefined,
    interrupted: () => undefined,
    running: () => false,
    profile: () => null,
    initialView: () => "overview",
    ...overrides,
  };
}
