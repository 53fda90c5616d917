// The registered features and their views, in navigation order.
import type { Feature, FeatureView, RecordControl } from "../kit/feature";

export class FeatureRegistry {
  readonly features: Feature[] = [];
  private readonly byId = new Map<string, FeatureView>();
  private ordered: FeatureView[] = [];

  add(feature: Feature): void {
    for (const view of feature.views ?? []) {
      if (this.byId.has(view.id)) throw new Error(`View ${view.id} is registered twice`);
      this.byId.set(view.id, view);
    }
    this.features.push(feature);
    this.ordered = [...this.byId.values()].sort((a, b) => a.position - b.position);
  }

  view(id: string): FeatureView | undefined {
    return this.byId.get(id);
  }

  views(): readonly FeatureView[] {
    return this.ordered;
  }

  some(test: (feature: Feature) => boolean | undefined): boolean {
    return this.features.some((feature) => test(feature) === true);
  }

  // The one feature that owns the Record button, if any.
  record(): RecordControl | undefined {
    return this.features.find((feature) => feature.record)?.record;
  }

  // The first feature's choice of start-up view, else the first view.
  initialView(): string {
    for (const feature of this.features) {
      const view = feature.initialView?.();
      if (view) return view;
    }
    return this.ordered[0]?.id ?? "";
  }
}
