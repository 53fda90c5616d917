// Diagnostics: the check-engine lamp, the fault codes of every ECU, the readiness monitors, the
// freeze frame and the vehicle's identity, read over an adapter that reaches the diagnostic
// services; clearing the codes behind a confirmation; the report saved as a file.
import { byId, setDisabled, setText } from "../kit/dom";
import { failureText } from "../kit/failure";
import type { AppContext, Feature, FeatureView, LinkHooks } from "../kit/feature";
import type { TimerId } from "../kit/clock";
import { DIAG_CLEAR, DIAG_READ } from "../protocol/commands";
import type { DiagnosticRequest } from "../protocol/diagnostic-messages";
import type { DeviceMessage, HelloMessage } from "../protocol/messages";
import { clearOutcomeText, storedCount } from "./clear-outcome";
import { clearRefusal } from "./clear-rules";
import type { Diagnosis } from "./diagnosis";
import { drawReport } from "./diagnostics-view";
import { overCan, readsDiagnostics } from "./link-abilities";
import { CLEAR_DIALOG_MARKUP, DIAGNOSTICS_MARKUP } from "./markup";
import { type DiagnosticReport, diagnosticReport } from "./report";
import { reportPage } from "./report-page";

const VIEW_ID = "diagnostics";
const DIAGNOSTICS_ICON = "M12 3 2 20h20L12 3Zm0 6v5m0 3v.5";
// A full read asks every ECU six services over a slow adapter: well under this, or it is lost.
const ANSWER_LIMIT_MS = 30_000;

export const LIVE_DATA_ONLY = "This interface reads live data only; connect an ELM327 adapter to read fault codes.";
export const NOT_CONNECTED = "Connect an ELM327 adapter to read fault codes.";
export const ADAPTER_AS_INTERFACE =
  "This ELM327 adapter is connected as the OBD-II interface; use it as an ELM327 adapter to read fault codes.";
const READ_PROMPT = "Read the vehicle to see its lamp, codes and monitors.";
export const CLEAR_WAITS = "Clearing waits for a read, so that what it erases is seen, and can be saved, first.";
const PENDING_TEXTS: Record<DiagnosticRequest, string> = {
  read: "Reading the vehicle…",
  clear: "Clearing the codes…",
};
const NOT_CLEARED = "The vehicle did not clear the codes. Switch the engine off, leave the ignition on and try again.";
const NO_ANSWER = "The vehicle did not finish answering. Read it again.";

export interface DiagnosticsDeps {
  // What the reads found, which the vehicle setup reads too.
  readonly diagnosis: Diagnosis;
  readonly recording: () => boolean;
  readonly discovering: () => boolean;
  // The saved vehicle's name, for the report.
  readonly vehicleName: () => string | null;
}

function clockText(t: number): string {
  const d = new Date(t);
  return [d.getHours(), d.getMinutes(), d.getSeconds()].map((n) => String(n).padStart(2, "0")).join(":");
}

export class DiagnosticsFeature implements Feature {
  readonly views: readonly FeatureView[];
  readonly markup = { dialogs: CLEAR_DIALOG_MARKUP };
  readonly consumer = {
    packet: (message: DeviceMessage, now: number) => this.packet(message, now),
    clear: () => this.reset(),
  };
  readonly link: LinkHooks = {
    interrupted: () => this.abandon(null),
    linkLost: () => this.abandon(null),
    adapterSeen: () => {
      this.adapterSeen = true;
      this.ctx.requestRender(this);
    },
  };
  private readonly diagnosis: Diagnosis;
  private hello: HelloMessage | null = null;
  // The port opened as the interface shows an ELM327 adapter.
  private adapterSeen = false;
  private timer: TimerId | null = null;
  // What the last clear came to, shown until the next read.
  private outcome: string | null = null;
  // The vehicle took a clear; the read that follows tells what it came to.
  private readingBack = false;
  private report: DiagnosticReport | null = null;
  private drawn: DiagnosticReport | null | undefined;
  private saving = false;

  constructor(
    private readonly ctx: AppContext,
    private readonly deps: DiagnosticsDeps,
  ) {
    this.diagnosis = deps.diagnosis;
    this.views = [
      {
        id: VIEW_ID,
        title: "Diagnostics",
        icon: DIAGNOSTICS_ICON,
        section: "workspace",
        position: 35,
        markup: DIAGNOSTICS_MARKUP,
        render: () => this.render(),
      },
    ];
  }

  attach(): void {
    byId("diag-read").addEventListener("click", () => void this.request("read"));
    byId("diag-clear").addEventListener("click", () => this.askToClear());
    byId("diag-save").addEventListener("click", () => void this.save());
    const dialog = byId<HTMLDialogElement>("diag-confirm");
    byId("diag-confirm-cancel").addEventListener("click", () => dialog.close());
    byId("diag-confirm-clear").addEventListener("click", () => {
      dialog.close();
      void this.clear();
    });
    // The freeze frame is gone after a clear: the report keeps it.
    byId("diag-confirm-save").addEventListener("click", () => {
      dialog.close();
      void this.saveThenClear();
    });
  }

  // The link reaches the diagnostic services now.
  private available(): boolean {
    return this.ctx.linkUp() && readsDiagnostics(this.hello);
  }

  private packet(message: DeviceMessage, now: number): void {
    if (message.type === "hello") {
      this.hello = message;
      this.ctx.requestRender(this);
      return;
    }
    const ended = message.type === "diag_end" && message.request === this.diagnosis.pending;
    if (!this.diagnosis.take(message, now)) return;
    if (ended) this.ended(message.request);
    this.report = diagnosticReport(this.diagnosis, this.diagnosis.readAt ?? now, this.deps.vehicleName());
    this.ctx.requestRender(this);
  }

  private ended(request: DiagnosticRequest): void {
    this.stopTimer();
    if (request === "read" && this.readingBack) {
      this.readingBack = false;
      this.outcome = clearOutcomeText(storedCount(this.diagnosis), clockText(this.ctx.clock.now()));
    }
    if (request === "clear") {
      this.readingBack = this.diagnosis.cleared();
      this.outcome = this.readingBack ? null : (this.refusal() ?? NOT_CLEARED);
      // What the vehicle holds now, at once: the codes, the lamp and the monitors as the clear
      // left them (permanent codes stay), with the clear's outcome kept in view.
      void this.request("read", true);
    }
  }

  private async request(request: DiagnosticRequest, readBack = false): Promise<void> {
    if (!this.available() || this.diagnosis.pending) return;
    if (request === "read" && !readBack) {
      this.outcome = null;
      this.report = null;
    }
    const command = request === "read" ? DIAG_READ : DIAG_CLEAR;
    this.diagnosis.begin(request);
    if (request === "read") this.diagnosis.monitorTestsRead = overCan(this.hello);
    this.timer = this.ctx.clock.setTimeout(() => this.abandon(NO_ANSWER), ANSWER_LIMIT_MS);
    this.ctx.renderNow(this);
    try {
      await this.ctx.send(command);
    } catch (failure) {
      this.abandon(null);
      this.ctx.showNotice(failureText(failure), true);
    }
  }

  private refusal(): string | null {
    const rpm = this.ctx.store.findReading("rpm");
    return clearRefusal({
      recording: this.deps.recording(),
      discovering: this.deps.discovering(),
      busy: this.diagnosis.pending !== null,
      engineSpeed: rpm && !this.ctx.store.isStale(rpm) ? rpm.value : null,
    });
  }

  private askToClear(): void {
    if (!this.available()) return;
    const refused = this.refusal();
    if (refused) {
      this.ctx.showNotice(refused, true);
      return;
    }
    byId("diag-confirm-save").hidden = !this.ctx.desktop;
    byId<HTMLDialogElement>("diag-confirm").showModal();
  }

  // Confirmed: the conditions are checked again, since the engine may have started meanwhile.
  private async clear(): Promise<void> {
    const refused = this.refusal();
    if (refused) {
      this.ctx.showNotice(refused, true);
      return;
    }
    await this.request("clear");
  }

  private async saveThenClear(): Promise<void> {
    if (await this.save()) await this.clear();
  }

  // True when the report was saved.
  private async save(): Promise<boolean> {
    const report = this.report;
    if (!report || this.saving) return false;
    this.saving = true;
    this.ctx.renderNow(this);
    try {
      const saved = await this.ctx.backend.saveDiagnosticReport(report, reportPage(report));
      this.ctx.showNotice(`Report saved: ${saved.html}`);
      return true;
    } catch (failure) {
      this.ctx.showNotice(failureText(failure), true);
      return false;
    } finally {
      this.saving = false;
      this.ctx.requestRender(this);
    }
  }

  private abandon(reason: string | null): void {
    this.stopTimer();
    if (!this.diagnosis.pending) return;
    this.diagnosis.abandon();
    this.readingBack = false;
    if (reason) this.outcome = reason;
    this.ctx.requestRender(this);
  }

  private stopTimer(): void {
    if (this.timer !== null) this.ctx.clock.clearTimeout(this.timer);
    this.timer = null;
  }

  private reset(): void {
    this.stopTimer();
    this.diagnosis.reset();
    this.hello = null;
    this.adapterSeen = false;
    this.outcome = null;
    this.readingBack = false;
    this.report = null;
    this.ctx.requestRender(this);
  }

  private statusText(): string {
    if (!this.ctx.linkUp()) return NOT_CONNECTED;
    if (!readsDiagnostics(this.hello)) return this.adapterSeen ? ADAPTER_AS_INTERFACE : LIVE_DATA_ONLY;
    const { pending, readAt, dropped } = this.diagnosis;
    if (pending) return PENDING_TEXTS[pending];
    const parts: string[] = [];
    if (this.outcome) parts.push(this.outcome);
    else if (readAt !== null) parts.push(`Read at ${clockText(readAt)}.`);
    else parts.push(READ_PROMPT, CLEAR_WAITS);
    if (dropped > 0) {
      parts.push(
        `${dropped} ${dropped === 1 ? "reply" : "replies"} could not be read and ${dropped === 1 ? "was" : "were"} left out.`,
      );
    }
    return parts.join(" ");
  }

  private render(): void {
    const available = this.available();
    const busy = this.diagnosis.pending !== null;
    setText(byId("diag-status"), this.statusText());
    setDisabled(byId<HTMLButtonElement>("diag-read"), !available || busy);
    const clear = byId<HTMLButtonElement>("diag-clear");
    setDisabled(clear, !available || busy || this.report === null);
    clear.title = available && this.report === null ? CLEAR_WAITS : "";
    setDisabled(byId<HTMLButtonElement>("diag-save"), !this.ctx.desktop || this.report === null || this.saving);
    if (this.drawn !== this.report) {
      drawReport(this.report, byId("diag-body"));
      this.drawn = this.report;
    }
  }
}
