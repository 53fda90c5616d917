// The learning panel as a registered feature. It sits inside the vehicle setup view, so it is
// created once that view's markup is in the page, drawn when its evidence changes and whenever
// the setup view is, and handed device messages after the setup view.
import type { TimerId } from "../../kit/clock";
import type { Feature } from "../../kit/feature";
import type { DeviceMessage } from "../../protocol/messages";
import type { LearningDeps } from "./learning-model";
import { createLearningPanel, type LearningPanel } from "./learning-panel";

const SAVE_CHECK_MS = 500;

export interface LearningFeatureDeps extends LearningDeps {
  // The element the panel is appended to, looked up once the page holds it.
  container(): HTMLElement;
  // Asks for this feature's render.
  requestRender(): void;
}

export class LearningFeature implements Feature {
  private panel: LearningPanel | null = null;
  private saveTimer: TimerId | null = null;
  readonly consumer = {
    // Outside a learning scan the messages change nothing here: no render, no timer.
    packet: (message: DeviceMessage) => {
      if (!this.panel?.packet(message)) return;
      this.deps.requestRender();
      this.saveLater();
    },
  };

  constructor(private readonly deps: LearningFeatureDeps) {}

  attach(): void {
    this.panel = createLearningPanel({ ...this.deps, container: this.deps.container() });
  }

  // Evidence is written at most every 2 s: while some has to wait, it is looked at every
  // half second until it is written.
  private saveLater(): void {
    this.saveTimer ??= this.deps.clock.setTimeout(() => {
      this.saveTimer = null;
      if (this.panel?.tick()) this.saveLater();
    }, SAVE_CHECK_MS);
  }

  renderAlways(): void {
    this.panel?.render();
  }

  // Evidence is written at most every 2 s; what came since goes now.
  closing(): void {
    this.panel?.flush();
  }
}
