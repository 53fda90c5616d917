// The active vehicle's custom readings: the list, the form that adds one (checked field by
// field, nothing saved while a field is wrong), its Test (the request asked once, the reply's
// bytes and the figure shown), and the readings' export and import as a small JSON file.
import {
  type CustomField,
  type CustomReadingDraft,
  checkCustomReading,
  isCustomReadingList,
  MAX_CUSTOM_READINGS,
  requestText,
  testText,
} from "../kit/custom-reading-check";
import { find, setDisabled, setText } from "../kit/dom";
import { failureText } from "../kit/failure";
import { customCommands, customTestCommand } from "../protocol/commands";
import type { CustomReading } from "../protocol/custom-readings";
import { formatHex } from "../protocol/format";
import type { CustomReplyMessage, DeviceMessage } from "../protocol/messages";
import { DrawnContent, el } from "./dom";
import type { VehicleProfile } from "./profile";

const FIELDS: readonly CustomField[] = [
  "name",
  "unit",
  "header",
  "request",
  "formula",
  "min",
  "max",
  "decimals",
  "period",
];
export const CUSTOM_FILE_FORMAT = "zelkobd-custom-readings";

export const INTERFACE_NOTE =
  "The interface's own firmware cannot send these requests: custom readings are read through an ELM327 adapter.";
export const NO_LINK_NOTE = "Connect an ELM327 adapter to test a reading.";
export const TEST_WAITING = "Asking the vehicle…";
export const IMPORT_INVALID = "The file holds no custom readings this program can read.";

export interface CustomPanelHooks {
  active(): VehicleProfile | null;
  // Stores the changed profile and keeps it the active one; throws when the store refuses it.
  save(profile: VehicleProfile): void;
  send(command: string): Promise<void>;
  // The open link is an ELM327 adapter.
  adapter(): boolean;
  linkUp(): boolean;
  // The save dialog and the file's writing; resolves with the path, or null when cancelled.
  saveText?(suggestedName: string, text: string): Promise<string | null>;
  setMessage(text: string, error: boolean): void;
  changed(): void;
}

const idOf = (name: string, taken: ReadonlySet<string>): string => {
  const base =
    name
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, "-")
      .replace(/^-+|-+$/g, "")
      .slice(0, 32) || "reading";
  let id = base;
  for (let n = 2; taken.has(id); n += 1) id = `${base}-${n}`;
  return id;
};

const replyBytes = (reply: CustomReplyMessage): string =>
  (reply.data ?? []).map((b) => formatHex(b)).join(" ") || "no data bytes";

export class CustomReadingsPanel {
  private root: ParentNode | null = null;
  // The Test under way: the request it asked, and the reading it computes.
  private testing: CustomReading | null = null;
  private list: DrawnContent | null = null;

  constructor(private readonly hooks: CustomPanelHooks) {}

  attach(root: ParentNode): void {
    this.root = root;
    this.list = new DrawnContent(this.input("custom-list"));
    this.input("custom-test").addEventListener("click", () => void this.test());
    this.input("custom-add").addEventListener("click", () => void this.add());
    this.input("custom-export").addEventListener("click", () => void this.exportFile());
    const picker = this.input("custom-import");
    picker.addEventListener("change", () => void this.importFile(picker));
  }

  private say(text: string, error: boolean): void {
    this.hooks.setMessage(text, error);
    this.hooks.changed();
  }

  private input(id: string): HTMLInputElement {
    return find<HTMLInputElement>(this.root ?? document, id);
  }

  private draft(): CustomReadingDraft {
    const value = (f: CustomField) => this.input(`custom-${f}`).value;
    return {
      name: value("name"),
      unit: value("unit"),
      header: value("header"),
      request: value("request"),
      formula: value("formula"),
      min: value("min"),
      max: value("max"),
      decimals: value("decimals"),
      period: value("period"),
    };
  }

  private readings(): CustomReading[] {
    return this.hooks.active()?.customReadings ?? [];
  }

  // The form as a reading, or null with the fault shown in its field.
  private checked(): CustomReading | null {
    const taken = new Set(this.readings().map((r) => r.id));
    const draft = this.draft();
    const check = checkCustomReading(draft, idOf(draft.name, taken));
    for (const f of FIELDS) this.fieldError(f, !check.ok && check.field === f ? check.message : "");
    return check.ok ? check.reading : null;
  }

  private fieldError(f: CustomField, message: string): void {
    const line = this.input(`custom-${f}-error`);
    setText(line, message);
    line.hidden = message === "";
    this.input(`custom-${f}`).setAttribute("aria-invalid", String(message !== ""));
  }

  private async test(): Promise<void> {
    const reading = this.checked();
    if (!reading || !this.hooks.adapter()) return;
    this.testing = reading;
    setText(this.input("custom-test-result"), TEST_WAITING);
    try {
      await this.hooks.send(customTestCommand(reading.header, reading.request));
    } catch (failure) {
      this.testing = null;
      setText(this.input("custom-test-result"), failureText(failure));
    }
  }

  // The answer to a Test: the reply as it came and the figure, or why there is none.
  packet(message: DeviceMessage): void {
    const reading = this.testing;
    if (message.type !== "custom_reply" || message.test !== true || !reading) return;
    if (message.header !== reading.header || message.request !== reading.request) return;
    this.testing = null;
    const asked = `${formatHex(reading.header, 3)} ${requestText(reading.request)}`;
    let text: string;
    if (message.refused !== undefined) {
      text = `${asked}: the ECU refused the request (code ${formatHex(message.refused)}).`;
    } else if (message.data === undefined) {
      text = `${asked}: no ECU answered.`;
    } else {
      const figure = testText(reading, message.data);
      const shown = "value" in figure ? `${figure.value.toFixed(reading.decimals)} ${reading.unit}`.trim() : null;
      if (!shown && "message" in figure) this.fieldError("formula", figure.message);
      text = `Reply: ${replyBytes(message)} · ${shown ?? "no value"}`;
    }
    setText(this.input("custom-test-result"), text);
  }

  private async add(): Promise<void> {
    const active = this.hooks.active();
    const reading = this.checked();
    if (!active || !reading) return;
    if (this.readings().length >= MAX_CUSTOM_READINGS) {
      this.fieldError("name", `A vehicle holds at most ${MAX_CUSTOM_READINGS} custom readings.`);
      return;
    }
    await this.store(active, [...this.readings(), reading], `Added ${reading.name}.`);
  }

  private async remove(id: string): Promise<void> {
    const active = this.hooks.active();
    if (!active) return;
    const gone = this.readings().find((r) => r.id === id);
    await this.store(
      active,
      this.readings().filter((r) => r.id !== id),
      `Removed ${gone?.name ?? "the reading"}.`,
    );
  }

  // Saves the vehicle with these readings and hands them to the adapter polling it.
  private async store(active: VehicleProfile, readings: CustomReading[], done: string): Promise<void> {
    try {
      this.hooks.save({ ...active, customReadings: readings });
    } catch (failure) {
      this.say(failureText(failure), true);
      return;
    }
    this.say(done, false);
    if (!this.hooks.linkUp() || !this.hooks.adapter()) return;
    try {
      for (const command of customCommands(readings)) await this.hooks.send(command);
    } catch (failure) {
      this.say(failureText(failure), true);
    }
  }

  private async exportFile(): Promise<void> {
    const active = this.hooks.active();
    if (!active || !this.hooks.saveText) return;
    const text = `${JSON.stringify({ format: CUSTOM_FILE_FORMAT, version: 1, readings: this.readings() }, null, 2)}\n`;
    try {
      const stem = active.name.replace(/[^A-Za-z0-9]+/g, "-").replace(/^-|-$/g, "") || "vehicle";
      const path = await this.hooks.saveText(`${stem}-custom-readings.json`, text);
      if (path !== null) this.say(`Exported the custom readings to ${path}`, false);
    } catch (failure) {
      this.say(failureText(failure), true);
    }
  }

  // The file's readings join the vehicle's, each under an id of its own.
  private async importFile(picker: HTMLInputElement): Promise<void> {
    const file = picker.files?.[0];
    const active = this.hooks.active();
    picker.value = "";
    if (!file || !active) return;
    let readings: unknown;
    try {
      const parsed: unknown = JSON.parse(await file.text());
      const record = typeof parsed === "object" && parsed !== null ? (parsed as Record<string, unknown>) : {};
      readings = record.format === CUSTOM_FILE_FORMAT ? record.readings : undefined;
    } catch {
      readings = undefined;
    }
    const merged = [...this.readings()];
    const taken = new Set(merged.map((r) => r.id));
    if (!isCustomReadingList(readings)) {
      this.say(IMPORT_INVALID, true);
      return;
    }
    for (const reading of readings) {
      const id = taken.has(reading.id) ? idOf(reading.name, taken) : reading.id;
      taken.add(id);
      merged.push({ ...reading, id });
    }
    if (!isCustomReadingList(merged)) {
      this.say(`A vehicle holds at most ${MAX_CUSTOM_READINGS} custom readings.`, true);
      return;
    }
    await this.store(
      active,
      merged,
      `Imported ${readings.length} custom ${readings.length === 1 ? "reading" : "readings"}.`,
    );
  }

  draw(): void {
    if (!this.root) return;
    const active = this.hooks.active();
    const section = this.input("custom-readings");
    section.hidden = active === null;
    if (!active) return;
    const adapter = this.hooks.linkUp() && this.hooks.adapter();
    const note = !this.hooks.linkUp() ? NO_LINK_NOTE : adapter ? "" : INTERFACE_NOTE;
    setText(this.input("custom-link-note"), note);
    setDisabled(this.input("custom-test"), !adapter);
    setDisabled(this.input("custom-export"), this.readings().length === 0);
    this.list?.draw(JSON.stringify(this.readings()), () =>
      this.readings().map((r) => {
        const remove = el("button", "secondary", "Remove");
        remove.type = "button";
        remove.setAttribute("aria-label", `Remove ${r.name}`);
        remove.addEventListener("click", () => void this.remove(r.id));
        const line = `${r.name} · ${formatHex(r.header, 3)} ${requestText(r.request)} · ${r.formula}${r.unit ? ` · ${r.unit}` : ""}`;
        return el("li", "custom-row", el("span", "", line), remove);
      }),
    );
  }
}
