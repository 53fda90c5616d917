// Signals table and serial console: their views, state and handlers.
import { byId, setDisabled, setFlag, setText } from "../kit/dom";
import type { AppContext, Feature, FeatureView } from "../kit/feature";
import { failureText } from "../kit/failure";
import { CATALOGUE_UNITS, type DisplayUnits, shownReading } from "../kit/units";
import type { ConsoleRing } from "../protocol/console-ring";
import type { DeviceMessage, ValueMessage } from "../protocol/messages";
import { CommandBox, commandText } from "./command-box";
import { type ConsoleFilter, consoleShown, invalidText } from "./console-filter";
import { ConsoleView } from "./console-view";
import { FileLog } from "./file-log";
import { SIGNALS_MARKUP, TERMINAL_MARKUP } from "./markup";
import { signalRows } from "./signal-rows";
import { SignalsTable } from "./signals-table";

function* shown(readings: Iterable<ValueMessage>, units: DisplayUnits): Iterable<ValueMessage> {
  for (const reading of readings) yield shownReading(reading, units);
}

const INTERFACE_PLACEHOLDER = "Interface command: PING, START, PAUSE…";
const ADAPTER_PLACEHOLDER = "Adapter request, live data paused: ATRV, 010C, 0902…";
const SIGNALS_ICON = "M3 6h18M3 12h18M3 18h18M7 3v6M16 9v6M10 15v6";
const TERMINAL_ICON = "m4 6 6 6-6 6M13 18h7";

export class InspectFeature implements Feature {
  readonly views: readonly FeatureView[];
  // The adapter's answers to the box's requests.
  readonly consumer = {
    packet: (message: DeviceMessage) => {
      if (message.type === "adapter_reply") this.commands?.answered(message.request, message.reply);
    },
  };
  private filter = "";
  private table: SignalsTable | null = null;
  private consoleView: ConsoleView | null = null;
  private fileLog: FileLog | null = null;
  private consoleFilter: ConsoleFilter = { query: "", regex: false, timestamps: false };
  // What the console was last drawn from while filtered, and how often the drawing started over.
  private consoleFilterChanges = 0;
  private consoleRedraws = 0;
  private consoleSeen = "";
  private consoleProblem: string | null = null;
  private commands: CommandBox | null = null;

  constructor(
    private readonly ctx: AppContext,
    // The units the driver chose for the dashboard: the decoded column shows them.
    private readonly units: () => DisplayUnits = () => CATALOGUE_UNITS,
  ) {
    this.views = [
      {
        id: "signals",
        title: "All OBD signals",
        icon: SIGNALS_ICON,
        section: "workspace",
        position: 30,
        markup: SIGNALS_MARKUP,
        badge: { id: "signal-count", text: () => String(ctx.store.rawPayloads.size) },
        render: () => this.renderSignals(),
      },
      {
        id: "terminal",
        title: "Serial console",
        icon: TERMINAL_ICON,
        section: "workspace",
        position: 40,
        markup: TERMINAL_MARKUP,
        render: () => this.renderConsole(),
      },
    ];
  }

  attach(): void {
    this.ctx.store.subscribe(() => this.ctx.requestRender(this));
    const field = byId<HTMLInputElement>("filter");
    field.addEventListener("input", () => {
      this.filter = field.value;
      this.ctx.renderNow(this);
    });
    this.consoleView = new ConsoleView(byId("console"), byId("freeze"));
    const fileLog = new FileLog(byId<HTMLButtonElement>("file-log"), byId("file-log-status"), {
      backend: this.ctx.backend,
      showNotice: (text, error) => this.ctx.showNotice(text, error),
      desktop: this.ctx.desktop,
    });
    this.fileLog = fileLog;
    byId("freeze").addEventListener("click", () => this.consoleView?.toggleFreeze());
    byId("clear").addEventListener("click", () => {
      this.ctx.store.consoleLines.clear();
      this.consoleView?.clear();
      this.ctx.requestRender(this);
    });
    fileLog.button.addEventListener("click", () => void fileLog.toggle());
    this.attachConsoleTools();
  }

  private attachConsoleTools(): void {
    const filter = byId<HTMLInputElement>("console-filter");
    const setFilter = (change: Partial<ConsoleFilter>) => {
      this.consoleFilter = { ...this.consoleFilter, ...change };
      this.consoleFilterChanges += 1;
      this.ctx.renderNow(this);
    };
    filter.addEventListener("input", () => setFilter({ query: filter.value }));
    const toggle = (id: string, key: "regex" | "timestamps") => {
      const button = byId<HTMLButtonElement>(id);
      button.addEventListener("click", () => {
        const on = !this.consoleFilter[key];
        button.setAttribute("aria-pressed", String(on));
        setFilter({ [key]: on });
      });
    };
    toggle("console-regex", "regex");
    toggle("console-times", "timestamps");
    byId("console-save").addEventListener("click", () => void this.saveConsole());
    const commands = new CommandBox(
      (command) => this.ctx.send(command),
      () => this.ctx.renderNow(this),
      {
        adapter: () => this.ctx.store.adapterLabel !== null,
        paused: () => this.ctx.store.lastStatus?.paused ?? true,
        awaitingHello: () => this.ctx.linkUp() && !this.ctx.linkGreeted(),
      },
    );
    this.commands = commands;
    const input = byId<HTMLInputElement>("command-input");
    byId("command-form").addEventListener("submit", (event) => {
      event.preventDefault();
      void commands.submit(input.value).then((sent) => {
        if (sent) input.value = "";
      });
    });
  }

  // The lines as shown (filtered, with their times when shown) to a file chosen in the dialog.
  private async saveConsole(): Promise<void> {
    const { lines } = consoleShown(this.ctx.store.consoleLines.entries(), this.consoleFilter);
    try {
      const stamp = new Date(this.ctx.clock.now()).toISOString().replace(/[:.]/g, "-");
      const chosen = await this.ctx.backend.chooseExportFile(`zelk-obd-console-${stamp}.txt`, "console");
      if (chosen === null) return;
      const { path, token } = chosen;
      await this.ctx.backend.saveFile(token, lines.length === 0 ? "" : `${lines.join("\n")}\n`, "utf8");
      this.ctx.showNotice(`Saved ${lines.length} console lines to ${path}`);
    } catch (failure) {
      this.ctx.showNotice(failureText(failure), true);
    }
  }

  async connectHost(): Promise<void> {
    await this.ctx.listen("serial-log-error", (payload) => {
      this.fileLog?.failed(typeof payload === "string" ? payload : String(payload));
    });
  }

  // Outside the desktop host there is no backend to write the log.
  enterPreview(): void {
    byId<HTMLButtonElement>("file-log").disabled = true;
  }

  private renderSignals(): void {
    this.table ??= new SignalsTable(byId("signal-rows"));
    const store = this.ctx.store;
    const rows = signalRows(store.rawPayloads.values(), shown(store.readings.values(), this.units()), this.filter);
    this.table.render(rows, this.filter, (t) => store.ageSeconds(t), this.ctx.showingData());
  }

  private renderConsole(): void {
    const ring = this.ctx.store.consoleLines;
    const shown = this.renderConsoleLines(ring);
    const problem = byId("console-filter-status");
    setText(problem, shown.problem ?? "");
    setFlag(problem, "error", shown.problem !== null);
    setText(byId("console-invalid"), invalidText(ring.invalid));
    setText(byId("console-link"), consoleLinkText(this.ctx.store.adapterLabel, this.ctx.store.adapterProtocol));
    const state = this.commands?.state() ?? { kind: "idle" };
    const status = byId("command-status");
    setText(status, commandText(state));
    setFlag(status, "error", state.kind === "refused");
    setDisabled(byId<HTMLButtonElement>("command-send"), state.kind === "sending");
    const input = byId<HTMLInputElement>("command-input");
    const placeholder = this.ctx.store.adapterLabel === null ? INTERFACE_PLACEHOLDER : ADAPTER_PLACEHOLDER;
    if (input.placeholder !== placeholder) input.placeholder = placeholder;
  }

  // Unfiltered, the view takes only the lines that came since it last looked; filtered, it is
  // drawn anew whenever the ring or the filter moved. `generation` grows with every clear of the
  // ring, change of the filter and filtered redraw, so the view knows when to start over.
  private renderConsoleLines(ring: ConsoleRing): { problem: string | null } {
    const filter = this.consoleFilter;
    if (filter.query.trim() === "") {
      const generation = ring.clears + this.consoleFilterChanges + this.consoleRedraws;
      this.consoleView?.render({
        size: ring.size,
        pushed: ring.pushed,
        clears: generation,
        newest: (count) => consoleShown(ring.newestEntries(count), filter).lines,
      });
      return { problem: null };
    }
    const seen = `${ring.pushed}:${ring.clears}:${this.consoleFilterChanges}`;
    if (seen === this.consoleSeen) return { problem: this.consoleProblem };
    const shown = consoleShown(ring.entries(), filter);
    if (this.consoleView?.isFrozen === false) {
      this.consoleSeen = seen;
      this.consoleRedraws += 1;
    }
    this.consoleProblem = shown.problem;
    const lines = shown.lines;
    this.consoleView?.render({
      size: lines.length,
      pushed: lines.length,
      clears: ring.clears + this.consoleFilterChanges + this.consoleRedraws,
      newest: (count) => lines.slice(Math.max(0, lines.length - count)),
    });
    return { problem: shown.problem };
  }
}

// What the console's lines come over: the interface's own protocol at its fixed rate, or an
// adapter (which finds its own rate and the vehicle's bus).
export function consoleLinkText(adapter: string | null, protocol: string | null): string {
  if (adapter === null) return "NDJSON protocol v1 · 115200 baud · 8N1";
  const device = adapter.split(" · ")[0]!;
  return protocol ? `${device} adapter · ${protocol}` : `${device} adapter`;
}
