// A learning model on fake time with a memory store and scripted hooks.
import { MemoryStore } from "../../../kit/local-store";
import { LearningModel, type LearningDeps } from "../../../vehicle/learning/learning-model";
import type { VehicleProfile } from "../../../vehicle/profile";
import { FakeClock } from "../../support/fake-clock";

// A store whose writes can be made to fail the way a full local store does.
export class FlakyStore extends MemoryStore {
  failWrites = false;
  writes: string[] = [];

  override setItem(key: string, value: string): void {
    if (this.failWrites) throw new Error("QuotaExceededError: the quota has been exceeded.");
    this.writes.push(key);
    super.setItem(key, value);
  }
}

export class ModelHarness implements LearningDeps {
  readonly clock = new FakeClock();
  readonly store = new FlakyStore();
  active: VehicleProfile | null = null;
  link = true;
  discovering = false;
  recordingNow = false;
  sent: string[] = [];
  sendFailure: string | null = null;
  enabled: string[][] = [];
  readonly model: LearningModel;

  constructor() {
    this.model = new LearningModel(this);
  }

  profile(): VehicleProfile | null {
    return this.active;
  }
  linkUp(): boolean {
    return this.link;
  }
  running(): boolean {
    return this.discovering;
  }
  recording(): boolean {
    return this.recordingNow;
  }
  async send(command: string): Promise<void> {
    this.sent.push(command);
    if (this.sendFailure !== null) throw this.sendFailure;
  }
  enable(keys: readonly string[]): void {
    this.enabled.push([...keys]);
  }

  // Its hooks as a plain object, for the panel and the feature that take them with more of their own.
  hooks(): LearningDeps {
    return {
      clock: this.clock,
      store: this.store,
      profile: () => this.profile(),
      linkUp: () => this.linkUp(),
      running: () => this.running(),
      recording: () => this.recording(),
      send: (command) => this.send(command),
      enable: (keys) => this.enable(keys),
    };
  }

  stored(id: string): unknown {
    const text = this.store.getItem(`zelk-obd-learning:${id}`);
    return text === null ? null : JSON.parse(text);
  }
}
