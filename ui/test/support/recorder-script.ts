import type { TelemetrySample } from "../../recording/telemetry-sample";

// A backend and link whose calls are logged in one list, each able to fail or to stay pending.
export class RecorderScript {
  log: string[] = [];
  failures = new Map<string, string>();
  held = new Map<string, () => void>();
  hold = new Set<string>();
  samples: TelemetrySample[] = [];

  async call(name: string): Promise<void> {
    this.log.push(name);
    if (this.hold.has(name)) {
      this.hold.delete(name);
      await new Promise<void>((release) => this.held.set(name, release));
    }
    const failure = this.failures.get(name);
    if (failure !== undefined) throw failure;
  }

  release(name: string): void {
    this.held.get(name)?.();
    this.held.delete(name);
  }
}
