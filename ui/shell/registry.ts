// The registered features and their views, in navigation order. Every call into a feature made
// through here is guarded.
import type { ActiveVehicle, Feature, FeatureView, RecordControl, ReplaySource } from "../kit/feature";
import { failureText } from "../kit/failure";
import { guarded, type ReportFailure } from "./guard";

export class FeatureRegistry {
  readonly features: Feature[] = [];
  private readonly byId = new Map<string, FeatureView>();
  private readonly owners = new Map<string, Feature>();
  private ordered: FeatureView[] = [];

  constructor(private readonly report: ReportFailure) {}

  add(feature: Feature): void {
    for (const view of feature.views ?? []) {
      if (this.byId.has(view.id)) throw new Error(`View ${view.id} is registered twice`);
      this.byId.set(view.id, view);
      this.owners.set(view.id, feature);
    }
    this.features.push(feature);
    this.ordered = [...this.byId.values()].sort((a, b) => a.position - b.position);
  }

  view(id: string): FeatureView | undefined {
    return this.byId.get(id);
  }

  owner(id: string): Feature | undefined {
    return this.owners.get(id);
  }

  views(): readonly FeatureView[] {
    return this.ordered;
  }

  // One guarded call, for callers that hold a single feature or view.
  call<T>(call: () => T, fallback: T): T {
    return guarded(this.report, call, fallback);
  }

  // Calls every feature in registration order; one that throws keeps none of the others from it.
  each(call: (feature: Feature) => void): void {
    for (const feature of this.features) guarded(this.report, () => call(feature), undefined);
  }

  // The same for awaited calls, one after the other.
  async eachAsync(call: (feature: Feature) => Promise<void> | undefined): Promise<void> {
    for (const feature of this.features) {
      try {
        await call(feature);
      } catch (failure) {
        this.report(failureText(failure));
      }
    }
  }

  some(test: (feature: Feature) => boolean | undefined): boolean {
    return this.features.some((feature) => guarded(this.report, () => test(feature) === true, false));
  }

  // The one feature that owns the Record button, if any.
  record(): RecordControl | undefined {
    return this.features.find((feature) => feature.record)?.record;
  }

  // The one feature that can play a recording back, if any.
  replay(): ReplaySource | undefined {
    return this.features.find((feature) => feature.replay)?.replay;
  }

  // The one feature that says which vehicle is read, if any.
  activeVehicle(): ActiveVehicle | undefined {
    return this.features.find((feature) => feature.activeVehicle)?.activeVehicle;
  }

  // The first feature's choice of start-up view, else the first view.
  initialView(): string {
    for (const feature of this.features) {
      const view = guarded(this.report, () => feature.initialView?.(), null);
      if (view) return view;
    }
    return this.ordered[0]?.id ?? "";
  }
}
