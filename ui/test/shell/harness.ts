// A shell with the real features on the real frame, a scripted backend and a controllable clock.
import { afterEach } from "vitest";
import { systemClock } from "../../kit/clock";
import type { Feature, ProfileLimits } from "../../kit/feature";
import { assembleApp, createFeatures, type Features } from "../../shell/app";
import type { HostApi, Shell } from "../../shell/shell";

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
  features: Features;
  // The views drawn by renders, by name, in order.
  drawn: string[];
}

const DRAWN_NAMES: Record<string, string> = { overview: "dashboard", signals: "signals", terminal: "console" };

// The shells a test made: its frames run on real timers, and one still pending when the file's
// page is gone would draw into nothing.
const made: Shell[] = [];
afterEach(() => {
  for (const shell of made.splice(0)) shell.stopRenderTimer();
});

export function makeShell(desktop = true, extra: readonly Feature[] = []): Harness {
  document.body.innerHTML = '<div id="app"></div>';
  const host = new FakeHost();
  const clock = { now: T0 };
  let features: Features | undefined;
  const shell = assembleApp(document.getElementById("app")!, {
    host,
    desktop,
    clock: { ...systemClock, now: () => clock.now },
    features: (ctx, store) => {
      const made = createFeatures(ctx, store);
      features = made;
      // Shell tests stand in their own owner of the Record button (fakeRecording).
      return [...made.list.filter((feature) => feature !== made.recording), ...extra];
    },
  });
  const drawn: string[] = [];
  for (const view of shell.registry.views()) {
    const render = view.render.bind(view);
    view.render = () => {
      drawn.push(DRAWN_NAMES[view.id] ?? view.id);
      render();
    };
  }
  made.push(shell);
  return { shell, host, clock, drawn, features: features! };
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
    type: "status",
    ts_ms: 0,
    ecu: 2024,
    frames: 1234567,
    requests: 10,
    replies: 4321,
    tx_errors: 0,
    rx_errors: 0,
    bus_state: 1,
    rx_missed: 3,
    paused: false,
    ...fields,
  });
}

// A recording feature as the shell sees it.
export interface RecordingFake {
  recording(): boolean;
  busy(): boolean;
  // A hello with a device_uuid has arrived, so recording is possible.
  hasDeviceIdentity(): boolean;
  stopRecording(): Promise<void>;
  linkLost(): void;
  statusText(): string;
}

export function fakeRecording(overrides: Partial<RecordingFake> = {}): Feature {
  const r: RecordingFake = {
    recording: () => false,
    busy: () => false,
    hasDeviceIdentity: () => false,
    stopRecording: async () => undefined,
    linkLost: () => undefined,
    statusText: () => "",
    ...overrides,
  };
  return {
    link: { stopping: () => r.stopRecording(), linkLost: () => r.linkLost() },
    scan: { blocksStart: () => r.recording() },
    record: {
      available: () => !r.busy() && r.hasDeviceIdentity(),
      label: () => (r.recording() ? "Stop recording" : "Record to file"),
      toggle: async () => undefined,
      statusText: () => r.statusText(),
    },
  };
}

// A vehicle setup feature as the shell sees it.
export interface SetupFake {
  render(): void;
  interrupted(reason: string): void;
  running(): boolean;
  profile(): ProfileLimits | null;
  initialView(): string;
}

export function fakeSetup(overrides: Partial<SetupFake> = {}): Feature {
  const s: SetupFake = {
    render: () => undefined,
    interrupted: () => undefined,
    running: () => false,
    profile: () => null,
    initialView: () => "overview",
    ...overrides,
  };
  return {
    link: { interrupted: (reason) => s.interrupted(reason) },
    scan: { ownsScan: () => s.running() },
    initialView: () => s.initialView(),
    renderAlways: () => s.render(),
  };
}
