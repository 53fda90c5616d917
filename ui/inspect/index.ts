// Signals table and serial console.
import type { AppContext } from "../shell/context";
import { byId } from "../shell/dom";
import { ConsoleView } from "./console-view";
import { FileLog } from "./file-log";
import { signalRows } from "./signal-rows";
import { SignalsTable } from "./signals-table";

let filter = "";
let table: SignalsTable | null = null;
let consoleView: ConsoleView | null = null;
let fileLog: FileLog | null = null;

// Views are bound to the skeleton's elements once; a rewritten skeleton gets fresh ones.
function consoleFor(): ConsoleView {
  const output = byId("console");
  if (consoleView?.output !== output) consoleView = new ConsoleView(output, byId("freeze"));
  return consoleView;
}

function fileLogFor(ctx: AppContext): FileLog {
  const button = byId<HTMLButtonElement>("file-log");
  if (fileLog?.button !== button) fileLog = new FileLog(button, byId("file-log-status"), ctx);
  return fileLog;
}

export function attachInspectHandlers(ctx: AppContext): void {
  const field = byId<HTMLInputElement>("filter");
  field.addEventListener("input", () => {
    filter = field.value;
    ctx.renderApp();
  });
  byId("freeze").addEventListener("click", () => consoleFor().toggleFreeze());
  byId("clear").addEventListener("click", () => {
    ctx.store.consoleLines.clear();
    consoleFor().clear();
  });
  const logButton = byId<HTMLButtonElement>("file-log");
  logButton.addEventListener("click", () => void fileLogFor(ctx).toggle());
}

export async function subscribeInspectEvents(ctx: AppContext): Promise<void> {
  await ctx.listen("serial-log-error", (payload) => {
    fileLogFor(ctx).failed(typeof payload === "string" ? payload : String(payload));
  });
}

export function renderSignals(ctx: AppContext): void {
  const body = byId("signal-rows");
  if (table?.body !== body) table = new SignalsTable(body);
  const store = ctx.store;
  const rows = signalRows(store.rawPayloads.values(), store.readings.values(), filter);
  table.render(rows, filter, (t) => store.ageSeconds(t), ctx.connected());
}

export function renderConsole(ctx: AppContext): void {
  consoleFor().render(ctx.store.consoleLines.lines());
}

// Outside the desktop host there is no backend to write the log.
export function enterInspectPreview(): void {
  byId<HTMLButtonElement>("file-log").disabled = true;
}
