// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";
import { STORE_KEYS } from "../../dashboard/preferences";
import { deviceLine, type Harness, makeShell, statusLine } from "../shell/harness";
import { setLinkUp } from "../support/link";
// The store key as it stands in the local store, written out.
const ALARMS_STORE_KEY = "zelk-obd-widget-alarms";

let h: Harness;

const value = (key: string, v: number, unit: string) =>
  deviceLine({ type: "value", ts_ms: 0, ecu: 2024, pid: 12, key, name: key, unit, value: v, min: -1000, max: 20000 });

function start(stored: Record<string, string> = {}, view = "overview"): void {
  localStorage.clear();
  for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
  h = makeShell();
  setLinkUp(h.shell.link, true);
  h.shell.navigate(view);
}

function feed(...lines: string[]): void {
  for (const line of lines) h.shell.store.handleDeviceLine(line);
  h.shell.renderApp();
}

const card = (key: string) => document.querySelector<HTMLElement>(`.widget-card[data-key="${key}"]`)!;
const inAlarm = (key: string) => card(key).classList.contains("in-alarm");
const badge = (key: string) => card(key).querySelector(".widget-badge")!.textContent;
const said = () => [...document.querySelectorAll("#alarm-announcements p")].map((p) => p.textContent);
const notified = () => h.host.commands("send_notification");
const storedAlarms = () => JSON.parse(localStorage.getItem(ALARMS_STORE_KEY) ?? "null") as unknown;

function alarmInput(key: string, field: string): HTMLInputElement {
  return document.querySelector<HTMLInputElement>(
    `.widget-choice[data-key="${key}"] .alarm-input[data-field="${field}"]`,
  )!;
}

function enter(key: string, field: string, text: string): void {
  const input = alarmInput(key, field);
  input.value = text;
  input.dispatchEvent(new Event("change", { bubbles: true }));
}

function openSettings(): void {
  document.getElementById("dashboard-settings")!.click();
}

// A loaded machine rebuilds the settings list slowly; these wait for behaviour, never time it.
const SLOW_DOM = { timeout: 60_000 };

describe("a widget alarm on the dashboard", SLOW_DOM, () => {
  beforeEach(() => start({ [ALARMS_STORE_KEY]: JSON.stringify({ rpm: { high: 600, band: 100 } }) }));

  it("puts the card in alarm and says it once per crossing", () => {
    feed(statusLine(), value("rpm", 550, "rpm"));
    expect([inAlarm("rpm"), said()]).toEqual([false, []]);
    feed(value("rpm", 812, "rpm"), value("rpm", 790, "rpm"), value("rpm", 560, "rpm"));
    expect([inAlarm("rpm"), badge("rpm")]).toEqual([true, "HIGH"]);
    expect(said()).toEqual(["Engine speed above 600 rpm. Now 812 rpm."]);
    expect(notified()).toEqual([{ title: "Engine speed above 600 rpm", body: "Now 812 rpm." }]);
    feed(value("rpm", 500, "rpm"));
    expect([inAlarm("rpm"), badge("rpm")]).toEqual([false, "LIVE"]);
    feed(value("rpm", 700, "rpm"));
    expect(said()).toHaveLength(2);
  });

  it("neither raises nor shows an alarm from a stale reading", () => {
    feed(statusLine(), value("rpm", 550, "rpm"));
    h.clock.now += 4001;
    feed(value("rpm", 900, "rpm"));
    expect([inAlarm("rpm"), badge("rpm"), said()]).toEqual([false, "STALE", []]);
    feed(statusLine(), value("rpm", 900, "rpm"));
    expect([inAlarm("rpm"), said()]).toEqual([true, ["Engine speed above 600 rpm. Now 900 rpm."]]);
    // The reading ages past its limit, by the age clock's ticks: the card is stale, not in alarm,
    // and says nothing new.
    h.clock.now += 7000;
    feed(statusLine());
    expect([inAlarm("rpm"), badge("rpm")]).toEqual([false, "STALE"]);
    // Fresh again and still beyond the bound: the same crossing, not said again.
    feed(value("rpm", 950, "rpm"));
    expect([inAlarm("rpm"), said()]).toEqual([true, ["Engine speed above 600 rpm. Now 900 rpm."]]);
  });

  it("watches the readings while another view is open", () => {
    start({ [ALARMS_STORE_KEY]: JSON.stringify({ rpm: { high: 600 } }) }, "signals");
    feed(statusLine(), value("rpm", 812, "rpm"));
    expect(said()).toEqual(["Engine speed above 600 rpm. Now 812 rpm."]);
  });

  it("says every alarm on the notice line and its card, and a desktop without notifications once, beside it", async () => {
    h.host.failures.set("send_notification", "Desktop notifications are not available: no session bus");
    feed(statusLine(), value("rpm", 812, "rpm"), value("rpm", 400, "rpm"), value("rpm", 900, "rpm"));
    await Promise.resolve();
    await Promise.resolve();
    expect(said()).toHaveLength(2);
    expect(document.getElementById("notice")!.textContent).toBe(
      "Engine speed above 600 rpm. Now 900 rpm. (Desktop notifications are not available: no session bus; alarms show in this window only.)",
    );
    h.shell.renderApp();
    expect(document.querySelector('.widget-card[data-key="rpm"] .widget-meta')?.textContent).toMatch(
      /^Above 600 rpm · ECU 7E8 · \d+s ago$/,
    );
    h.shell.showNotice("Scan started.");
    feed(value("rpm", 400, "rpm"), value("rpm", 950, "rpm"));
    await Promise.resolve();
    await Promise.resolve();
    expect(said()).toHaveLength(3);
    expect(document.getElementById("notice")!.textContent).toBe("Engine speed above 600 rpm. Now 950 rpm.");
  });

  it("takes an alarm off the notice line once its reading is back, and leaves a newer notice there", async () => {
    const notice = () => document.getElementById("notice")!.textContent;
    h.host.failures.set("send_notification", "Desktop notifications are not available: no session bus");
    feed(statusLine(), value("rpm", 812, "rpm"));
    await Promise.resolve();
    await Promise.resolve();
    // Inside the bound but within the band: still in alarm, still said.
    feed(value("rpm", 560, "rpm"));
    expect(notice()).toMatch(/^Engine speed above 600 rpm\. Now 812 rpm\. \(/);
    feed(value("rpm", 450, "rpm"));
    expect([inAlarm("rpm"), notice()]).toEqual([false, ""]);
    feed(value("rpm", 900, "rpm"));
    h.shell.showNotice("Scan started.");
    feed(value("rpm", 450, "rpm"));
    expect(notice()).toBe("Scan started.");
    expect(said()).toHaveLength(2);
  });
});

describe("alarm thresholds and units", SLOW_DOM, () => {
  it("keeps a threshold set in °C when the driver switches to °F", () => {
    start();
    openSettings();
    enter("coolant", "high", "105");
    enter("coolant", "band", "5");
    expect(storedAlarms()).toEqual({ coolant: { high: 105, band: 5 } });
    document.querySelector<HTMLInputElement>('input[name="temperature-unit"][value="°F"]')!.click();
    expect([alarmInput("coolant", "high").value, alarmInput("coolant", "band").value]).toEqual(["221", "9"]);
    expect(card("coolant").querySelector(".choice-caption")).toBeNull();
    expect(
      document.querySelector('.widget-choice[data-key="coolant"] .choice-alarm .choice-caption')!.textContent,
    ).toBe("Alarm · °F");
    feed(statusLine(), value("coolant", 104, "°C"));
    expect(inAlarm("coolant")).toBe(false);
    feed(value("coolant", 106, "°C"));
    expect(inAlarm("coolant")).toBe(true);
    expect(said()).toEqual(["Coolant temperature above 221 °F. Now 223 °F."]);
    // An entry in °F is kept in °C.
    enter("coolant", "high", "230");
    expect(storedAlarms()).toEqual({ coolant: { high: 110, band: 5 } });
  });

  it("keeps a speed threshold in km/h whatever unit is shown", () => {
    start({ [STORE_KEYS.speedUnit]: "mph" });
    openSettings();
    enter("speed", "high", "62.137119");
    const stored = storedAlarms() as { speed: { high: number } };
    expect(stored.speed.high).toBeCloseTo(100, 4);
    feed(statusLine(), value("speed", 101, "km/h"));
    expect(inAlarm("speed")).toBe(true);
  });

  const refused: [string, string, string, string][] = [
    ["low not under high", "low", "900", "“Below” must be less than “Above”."],
    ["a negative band", "band", "-5", "The band cannot be negative."],
  ];
  it.each(refused)("refuses %s and keeps the stored alarm", (_name, field, text, problem) => {
    start({ [ALARMS_STORE_KEY]: JSON.stringify({ rpm: { high: 600, band: 0 } }) });
    openSettings();
    enter("rpm", field, text);
    expect(storedAlarms()).toEqual({ rpm: { high: 600, band: 0 } });
    expect(document.querySelector('.widget-choice[data-key="rpm"] .alarm-note')!.textContent).toBe(problem);
  });

  it("removes the alarm when both bounds are emptied", () => {
    start({ [ALARMS_STORE_KEY]: JSON.stringify({ rpm: { high: 600, band: 0 } }) });
    feed(statusLine(), value("rpm", 812, "rpm"));
    expect(inAlarm("rpm")).toBe(true);
    openSettings();
    enter("rpm", "high", "");
    expect(storedAlarms()).toEqual({});
    expect(inAlarm("rpm")).toBe(false);
  });

  it("leaves a widget whose stored alarm cannot be read as it is", () => {
    const stored = JSON.stringify({ rpm: { high: "600" }, coolant: { high: 110 } });
    start({ [ALARMS_STORE_KEY]: stored });
    openSettings();
    expect(alarmInput("rpm", "high").disabled).toBe(true);
    expect(document.querySelector('.widget-choice[data-key="rpm"] .alarm-note')!.textContent).toBe(
      "The stored alarm for this widget could not be read; it is left as it is.",
    );
    enter("coolant", "high", "115");
    expect(JSON.parse(localStorage.getItem(ALARMS_STORE_KEY)!)).toEqual({
      rpm: { high: "600" },
      coolant: { high: 115, band: 0 },
    });
  });

  it("changes nothing when no threshold is set", () => {
    start();
    feed(statusLine(), value("rpm", 9000, "rpm"));
    expect([inAlarm("rpm"), badge("rpm"), said(), notified()]).toEqual([false, "LIVE", [], []]);
    expect(localStorage.getItem(ALARMS_STORE_KEY)).toBeNull();
  });
});
