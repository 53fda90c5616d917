// The learning panel as a registered feature. It sits inside the vehicle setup view, so it is
// created once that view's markup is in the page, brought up to date on every full render, and
// handed device messages in the "learning" slot, after the setup view's.
import type { Feature } from "../../kit/feature";
import type { DeviceMessage } from "../../protocol/messages";
import type { LearningDeps } from "./learning-model";
import { createLearningPanel, type LearningPanel } from "./learning-panel";

export interface LearningFeatureDeps extends LearningDeps {
  // The element the panel is appended to, looked up once the page holds it.
  container(): HTMLElement;
}

export class LearningFeature implements Feature {
  private panel: LearningPanel | null = null;
  readonly consumer = {
    slot: "learning" as const,
    consumer: { packet: (message: DeviceMessage) => this.panel?.packet(message) },
  };

  constructor(private readonly deps: LearningFeatureDeps) {}

  attach(): void {
    this.panel = createLearningPanel({ ...this.deps, container: this.deps.container() });
  }

  renderAlways(): void {
    this.panel?.render();
  }

  // Evidence is written at most every 2 s; what came since goes now.
  closing(): void {
    this.panel?.flush();
  }
}
