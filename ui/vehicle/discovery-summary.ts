// The results card's progress block and summary, drawn from the discovery session.
import { setText } from "../kit/dom";
import { readingLabel } from "../kit/reading-catalogue";
import { formatHex, formatRange } from "../protocol/format";
import { type DiscoverySession, EXPIRED_REASON } from "./discovery-session";
import { DrawnContent, el } from "./dom";
import { nothingFoundText } from "./link-texts";
import type { ProfileEcu, ProfileMetric } from "./profile";

export const SCAN_SECONDS = 60;
export const READ_ONLY_NOTE =
  "Discovery is read-only. No fault clearing, programming or actuator commands are used. You can finish early and keep a partial profile.";

export function elapsedSeconds(session: DiscoverySession | null, now: number): number {
  if (!session?.armed) return 0;
  // The firmware's own end of the window: the whole window ran, whatever our clock measured.
  if (session.ended && session.reason === EXPIRED_REASON) return SCAN_SECONDS;
  const end = session.ended ? session.endedAt : now;
  return Math.min(Math.max((end - session.startedAt) / 1000, 0), SCAN_SECONDS);
}

export function discoveryCounts(session: DiscoverySession | null): number[] {
  const ecus = session?.devices ?? [];
  const sum = (count: (ecu: ProfileEcu) => number) => ecus.reduce((total, ecu) => total + count(ecu), 0);
  return [
    ecus.length,
    sum((ecu) => ecu.supported.length),
    sum((ecu) => ecu.observed.length),
    sum((ecu) => ecu.metrics.length),
  ];
}

const COUNT_CAPTIONS = ["ECUs", "advertised ECU/PIDs", "observed ECU/PIDs", "decoded readings"];

// The progress block keeps its nodes and only rewrites what changed.
export class DiscoveryProgress {
  private readonly clock = el("span", "learn-clock");
  private readonly bar = el("progress");
  private readonly counts: HTMLElement[];

  constructor(container: HTMLElement) {
    this.bar.max = SCAN_SECONDS;
    this.bar.value = 0;
    this.bar.setAttribute("aria-label", "Discovery progress");
    this.counts = COUNT_CAPTIONS.map(() => el("strong"));
    const list = el(
      "div",
      "learn-counts",
      ...this.counts.map((count, i) => el("div", "learn-count", count, el("span", "", COUNT_CAPTIONS[i]!))),
    );
    container.replaceChildren(el("p", "learn-time", this.clock, el("small", "", "/ 60 seconds")), this.bar, list);
  }

  draw(session: DiscoverySession | null, now: number): void {
    const elapsed = elapsedSeconds(session, now);
    setText(this.clock, String(Math.floor(elapsed)));
    if (this.bar.value !== elapsed) this.bar.value = elapsed;
    discoveryCounts(session).forEach((count, i) => {
      setText(this.counts[i]!, String(count));
    });
  }
}

function leadText(session: DiscoverySession): string {
  // A discovery the firmware never acknowledged has one cause, its reason; the hint about
  // supported PID lists is for a scan that ran and found none.
  if (session.ended) return session.canSave || !session.armed ? session.reason : nothingFoundText(session.adapter);
  return session.armed ? "Reading supported PIDs and collecting actual replies…" : "Waiting for START acknowledgement…";
}

function metricNodes(metric: ProfileMetric): Node[] {
  const range = formatRange(metric.observedMin, metric.observedMax, metric.unit);
  return [document.createTextNode(`${readingLabel(metric.key, metric.name)} `), el("small", "", range)];
}

function ecuBlock(ecu: ProfileEcu): HTMLElement {
  const counts = `${ecu.supported.length} advertised · ${ecu.observed.length} observed · ${ecu.metrics.length} decoded`;
  const readings = el("p", "learn-ecu-metrics");
  if (ecu.metrics.length === 0) readings.textContent = "Raw payloads only so far";
  ecu.metrics.forEach((metric, i) => {
    if (i > 0) readings.append(" · ");
    readings.append(...metricNodes(metric));
  });
  return el(
    "li",
    "learn-ecu",
    el("strong", "", `ECU ${formatHex(ecu.id, 3)}`),
    el("p", "learn-ecu-counts", counts),
    readings,
  );
}

export class DiscoverySummary {
  private readonly content: DrawnContent;

  constructor(container: HTMLElement) {
    this.content = new DrawnContent(container);
  }

  draw(session: DiscoverySession | null): void {
    if (!session) {
      this.content.draw("none", () => [el("p", "muted", READ_ONLY_NOTE)]);
      return;
    }
    const failed = session.ended && !session.canSave;
    const lead = leadText(session);
    const ecus = session.devices;
    const key = JSON.stringify([failed, lead, session.warnings, ecus]);
    this.content.draw(key, () => [
      el("p", failed ? "setup-error" : "muted", lead),
      ...session.warnings.map((warning) => el("p", "setup-error", warning)),
      el("ul", "learn-ecu-list", ...ecus.map(ecuBlock)),
    ]);
  }
}
