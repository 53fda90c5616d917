// The interface-health block under the dashboard: hero row, three figures and the data rows.
import { formatNumber } from "../protocol/format";
import type { LiveStore } from "../protocol/live-store";
import type { StatusMessage } from "../protocol/messages";
import { setFlag, setText } from "../kit/dom";

const NONE = "—";
// A count the link cannot know (an ELM327 has no view of the CAN controller).
export const NOT_REPORTED = "Not reported by this adapter";
// An adapter on a car that refuses several readings in one request asks for them one by one.
export const ONE_PID = "This vehicle answers one reading a request";
// The user's first valid language; British grouping when the platform names none (a "C" or
// POSIX locale names no language and would print 9279 ungrouped).
function userLanguages(): readonly string[] {
  return typeof navigator === "undefined" ? [] : (navigator.languages ?? [navigator.language]);
}

function userLocale(languages: readonly string[]): string {
  for (const language of languages) {
    try {
      const [supported] = Intl.NumberFormat.supportedLocalesOf([language]);
      if (supported && !/-u-va-posix|^c$/i.test(supported)) return supported;
    } catch {
      // Not a language tag, such as "C".
    }
  }
  return "en-GB";
}

// Building a number format costs far more than using one, and the panel formats on every render:
// one is kept for as long as the user's languages stay the same.
export class LocaleCount {
  private languages: string | null = null;
  private format: Intl.NumberFormat | null = null;

  text(x: number): string {
    const languages = userLanguages();
    const key = languages.join(",");
    if (this.format === null || this.languages !== key) {
      this.languages = key;
      this.format = new Intl.NumberFormat(userLocale(languages), { maximumFractionDigits: 2 });
    }
    return this.format.format(x);
  }
}

export interface HealthInput {
  store: LiveStore;
  live: boolean;
  canErrors: boolean;
  // The link is open (not a replay, not a lost link).
  linkUp: boolean;
}

interface HealthElements {
  symbol: HTMLElement;
  title: HTMLElement;
  text: HTMLElement;
  note: HTMLElement;
  replies: HTMLElement;
  errors: HTMLElement;
  supported: HTMLElement;
  frames: HTMLElement;
  bleRow: HTMLElement;
  ble: HTMLElement;
  linkRow: HTMLElement;
  link: HTMLElement;
}

function element(tag: string, className: string, text = ""): HTMLElement {
  const node = document.createElement(tag);
  node.className = className;
  node.textContent = text;
  return node;
}

function figure(caption: string): [HTMLElement, HTMLElement] {
  const box = element("div", "health-figure");
  const value = element("strong", "figure-value", NONE);
  box.append(value, element("span", "caption", caption));
  return [box, value];
}

function dataRow(label: string): [HTMLElement, HTMLElement] {
  const row = element("div", "data-row");
  const value = element("span", "data-value", NONE);
  row.append(element("span", "data-label", label), value);
  return [row, value];
}

function build(host: HTMLElement): HealthElements {
  const hero = element("div", "health-hero");
  const symbol = element("span", "health-symbol");
  symbol.setAttribute("aria-hidden", "true");
  const words = element("div", "health-words");
  const title = element("strong", "health-hero-title");
  const text = element("span", "health-hero-text");
  const note = element("span", "health-hero-text health-note", ONE_PID);
  note.hidden = true;
  words.append(title, text, note);
  hero.append(symbol, words);
  const figures = element("div", "health-figures");
  const [repliesBox, replies] = figure("OBD REPLIES");
  const [errorsBox, errors] = figure("CAN ERRORS");
  const [supportedBox, supported] = figure("SUPPORTED PIDS");
  figures.append(repliesBox, errorsBox, supportedBox);
  const [framesRow, frames] = dataRow("CAN frames / RX missed");
  const [bleRow, ble] = dataRow("Bluetooth LE / dropped records");
  const [linkRow, link] = dataRow("Adapter link errors");
  host.replaceChildren(hero, figures, framesRow, bleRow, linkRow);
  return { symbol, title, text, note, replies, errors, supported, frames, bleRow, ble, linkRow, link };
}

export function bleState(status: StatusMessage): string {
  if (status.ble_subscribed === true) return "Streaming";
  if (status.ble_connected === true) return "Connected";
  if (status.ble_ready === true) return "Advertising";
  return "Unavailable";
}

function canErrorCount(status: StatusMessage): string {
  if (status.tx_errors === undefined || status.rx_errors === undefined) return NOT_REPORTED;
  return formatNumber(status.tx_errors + status.rx_errors);
}

function frameCounts(status: StatusMessage, count: LocaleCount): string {
  if (status.frames === undefined || status.rx_missed === undefined) return NOT_REPORTED;
  return `${count.text(status.frames)} / ${formatNumber(status.rx_missed)}`;
}

// The card's nodes are built on its first render and updated in place afterwards.
export class HealthPanel {
  private built: HealthElements | null = null;
  private readonly count = new LocaleCount();

  constructor(private readonly host: HTMLElement) {}

  render(input: HealthInput): void {
    this.built ??= build(this.host);
    renderHealth(this.built, input, this.count);
  }
}

// The interface's bus runs through its CAN0 switch; an adapter has none, only its plug.
function canHint(store: LiveStore): string {
  return store.adapterLabel === null
    ? "Check ignition and CAN0 RW switch."
    : "Check ignition and that the adapter is plugged in.";
}

// Nothing live yet: an adapter on an open link is already connected, and is still reaching the car.
function waitingText(store: LiveStore, linkUp: boolean): string {
  return linkUp && store.adapterLabel !== null
    ? "The adapter is connected. Keep the ignition on while it reaches the vehicle."
    : "Connect the USB interface to begin.";
}

function renderHealth(e: HealthElements, { store, live, canErrors, linkUp }: HealthInput, count: LocaleCount): void {
  const [symbol, title, text] = !live
    ? ["○", "Waiting for telemetry", waitingText(store, linkUp)]
    : canErrors
      ? ["!", "Check the CAN connection", canHint(store)]
      : ["✓", "Interface responding", store.adapterLabel ?? store.deviceLabel];
  setText(e.symbol, symbol);
  setFlag(e.symbol, "bad", canErrors);
  setText(e.title, title);
  setText(e.text, text);

  const status = store.lastStatus;
  const onePid = live && status?.one_pid === true;
  if (e.note.hidden === onePid) e.note.hidden = !onePid;
  const supported = store.supportedPids.get(store.activeEcu());
  setText(e.replies, status ? count.text(status.replies) : NONE);
  setText(e.errors, status ? canErrorCount(status) : NONE);
  setFlag(e.errors, "not-reported", status !== null && status.tx_errors === undefined);
  setText(e.supported, supported ? formatNumber(supported.size) : NONE);
  setText(e.frames, status ? frameCounts(status, count) : NONE);
  // Only an interface with Bluetooth LE in use says anything about it: a USB interface that merely
  // advertises, with nothing connected, sent or dropped, shows no such row.
  const hasBle =
    status !== null &&
    (status.ble_connected === true ||
      status.ble_subscribed === true ||
      (status.ble_sent ?? 0) > 0 ||
      (status.ble_dropped ?? 0) > 0);
  if (e.bleRow.hidden === hasBle) e.bleRow.hidden = !hasBle;
  if (status && hasBle) setText(e.ble, `${bleState(status)} / ${formatNumber(status.ble_dropped ?? 0)}`);
  // An ELM327 adapter counts the answers it failed or that could not be read.
  const linkErrors = status?.link_errors;
  if (e.linkRow.hidden === (linkErrors !== undefined)) e.linkRow.hidden = linkErrors === undefined;
  if (linkErrors !== undefined) setText(e.link, count.text(linkErrors));
}
