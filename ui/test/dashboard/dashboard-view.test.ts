// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";
import { STORE_KEYS } from "../../dashboard/preferences";
import { READING_CATALOGUE } from "../../kit/reading-catalogue";
import { isBackdropClick } from "../../dashboard/widget-settings";
import { deviceLine, type Harness, makeShell, statusLine, T0 } from "../shell/harness";
import { setLinkUp } from "../support/link";

let h: Harness;

function feed(...lines: string[]): void {
  for (const line of lines) h.shell.store.handleDeviceLine(line);
}

const value = (key: string, v: number, unit: string, ecu = 2024) =>
  deviceLine({ type: "value", ts_ms: 0, ecu, pid: 12, key, name: key, unit, value: v, min: -1000, max: 20000 });

function start(stored: Record<string, string> = {}): void {
  localStorage.clear();
  for (const [k, v] of Object.entries(stored)) localStorage.setItem(k, v);
  h = makeShell();
  setLinkUp(h.shell.link, true);
  h.shell.navigate("overview");
}

const card = (key: string) => document.querySelector<HTMLElement>(`.widget-card[data-key="${key}"]`);
const cardKeys = () => [...document.querySelectorAll<HTMLElement>(".widget-card")].map((c) => c.dataset.key);
const badge = (key: string) => card(key)?.querySelector(".widget-badge")?.textContent;
const meter = (key: string) => card(key)?.querySelector('[role="meter"]')?.getAttribute("aria-valuetext");

describe("dashboard grid", () => {
  beforeEach(() => start());

  it("shows the default widgets in list order and updates them in place", () => {
    expect(cardKeys()).toEqual([
      "rpm",
      "speed",
      "fuel",
      "voltage",
      "coolant",
      "oil",
      "throttle",
      "load",
      "intake",
      "ambient",
      "map",
      "maf",
      "timing",
      "baro",
    ]);
    expect([badge("rpm"), meter("rpm")]).toEqual(["NO DATA", "No reading yet"]);
    const before = card("rpm");
    feed(statusLine(), value("rpm", 1726, "rpm"));
    h.shell.renderApp();
    expect(card("rpm")).toBe(before);
    expect([badge("rpm"), meter("rpm")]).toEqual(["LIVE", "1,726 rpm"]);
    expect(card("rpm")!.querySelector(".widget-meta")!.textContent).toBe("ECU 7E8 · 0s ago");
    expect(card("rpm")!.querySelectorAll(".rg-segments rect.lit")).toHaveLength(4);
  });

  it("tells a reading off its scale as it is, the meter's position held at the end", () => {
    feed(statusLine(), value("rpm", 9500, "rpm"), value("coolant", -60, "°C"));
    h.shell.renderApp();
    const position = (key: string) => {
      const m = card(key)!.querySelector('[role="meter"]')!;
      return ["aria-valuemin", "aria-valuenow", "aria-valuemax", "aria-valuetext"].map((a) => m.getAttribute(a));
    };
    expect(position("rpm")).toEqual(["0", "8000", "8000", "9,500 rpm"]);
    expect(position("coolant")).toEqual(["-40", "-40", "150", "-60 °C"]);
  });

  it.each([
    ["rpm", "rpm", [2000, 2463.6], "Lowest 2,000 · highest 2,464 · average 2,232 rpm"],
    ["coolant", "°C", [88.4, 90.1], "Lowest 88 · highest 90 · average 89 °C"],
    ["voltage", "V", [13.914, 14.2], "Lowest 13.91 · highest 14.2 · average 14.06 V"],
  ])("gives the %s figures at the precision its card shows", (key, unit, values, summary) => {
    feed(statusLine(), ...values.map((v) => value(key, v, unit)));
    document.getElementById("dashboard-settings")!.click();
    const choice = document.querySelector<HTMLElement>(`.widget-choice[data-key="${key}"]`)!;
    expect(choice.querySelector(".figures-summary")!.textContent).toBe(summary);
  });

  it("marks readings stale once the link is down and held while paused", () => {
    feed(statusLine({ paused: true }), value("rpm", 800, "rpm"));
    h.shell.renderApp();
    expect(badge("rpm")).toBe("HELD");
    expect(card("rpm")!.querySelector(".rg-status")!.textContent).toBe("LAST READING●");
    setLinkUp(h.shell.link, false);
    h.shell.renderAll();
    expect(badge("rpm")).toBe("STALE");
    expect(card("rpm")!.querySelector(".widget-body")!.classList.contains("is-stale")).toBe(true);
    expect(card("rpm")!.querySelector<SVGElement>(".rg-fill")!.style.stroke).toBe("var(--text-muted)");
  });

  it("puts device text on screen as text", () => {
    start({ [STORE_KEYS.widgets]: '["gear"]' });
    feed(statusLine(), value("gear", 3, "<b>x</b>"));
    h.shell.renderApp();
    expect(card("gear")!.querySelector("b")).toBeNull();
    expect(card("gear")!.querySelector(".digital-value")!.textContent).toBe("3");
  });

  it.each([
    ["fuel_system", 2, "Closed loop"],
    ["fuel_type", 1, "Petrol"],
    ["o2_sensors", 3, "Bank 1 sensors 1, 2"],
  ])("shows the %s card's reading in words", (key, reading, words) => {
    start({ [STORE_KEYS.widgets]: JSON.stringify([key]) });
    feed(statusLine(), value(key, reading, ""));
    h.shell.renderApp();
    expect(card(key)!.querySelector(".digital-value")!.textContent).toBe(words);
  });

  it("shows the clear card for an empty selection", () => {
    start({ [STORE_KEYS.widgets]: "[]" });
    const grid = document.getElementById("dashboard-widgets")!;
    expect(grid.textContent).toBe("Your dashboard is clearOpen ⚙ settings to choose your instruments.");
  });

  it("keeps the page the same size over many renders", () => {
    feed(statusLine(), value("rpm", 900, "rpm"), value("coolant", 80, "°C"));
    h.shell.renderApp();
    const nodes = document.getElementsByTagName("*").length;
    for (let i = 0; i < 50; i += 1) {
      h.clock.now = T0 + i * 100;
      feed(statusLine(), value("rpm", 900 + i * 37, "rpm"), value("coolant", 80 + i, "°C"));
      h.shell.renderApp();
    }
    expect(document.getElementsByTagName("*").length).toBe(nodes);
  });
});

describe("widget settings dialog", () => {
  beforeEach(() => start());
  const dialog = () => document.getElementById("widget-settings") as HTMLDialogElement;
  const choice = (key: string) => document.querySelector<HTMLElement>(`.widget-choice[data-key="${key}"]`)!;
  const option = (key: string, kind: string, value: string) =>
    choice(key).querySelector<HTMLButtonElement>(`button[data-kind="${kind}"][data-value="${value}"]`)!;

  function open(): void {
    document.getElementById("dashboard-settings")!.click();
  }

  it("lists every widget with its state", () => {
    open();
    expect(dialog().open).toBe(true);
    expect(document.querySelectorAll(".widget-choice")).toHaveLength(READING_CATALOGUE.length);
    expect(choice("rpm").classList.contains("selected")).toBe(true);
    expect(option("rpm", "style", "dial").getAttribute("aria-pressed")).toBe("true");
    expect(option("rpm", "size", "2x2").textContent).toBe("2×2");
    expect(choice("gear").querySelectorAll('button[data-kind="style"]')).toHaveLength(1);
    expect(option("dpf", "style", "bar").disabled).toBe(true);
    expect(choice("dpf").querySelector(".choice-note")!.textContent).toBe("Diesel engines only");
    expect(choice("fuel").querySelector(".choice-note")!.textContent).toBe("Live readings when supported");
  });

  it("removes a widget, saves the selection and renders", () => {
    open();
    const box = choice("rpm").querySelector<HTMLInputElement>('input[type="checkbox"]')!;
    box.focus();
    box.checked = false;
    box.dispatchEvent(new Event("change", { bubbles: true }));
    expect(card("rpm")).toBeNull();
    expect(JSON.parse(localStorage.getItem(STORE_KEYS.widgets)!)).not.toContain("rpm");
    expect(choice("rpm").classList.contains("selected")).toBe(false);
    expect(document.activeElement).toBe(choice("rpm").querySelector('input[type="checkbox"]'));
  });

  it("applies a style and keeps the keyboard focus on the pressed button", () => {
    open();
    option("oil", "style", "bar").click();
    expect(document.activeElement).toBe(option("oil", "style", "bar"));
    expect(option("oil", "style", "bar").getAttribute("aria-pressed")).toBe("true");
    expect(card("oil")!.dataset.style).toBe("bar");
    option("oil", "size", "3x3").click();
    expect(document.activeElement).toBe(option("oil", "size", "3x3"));
    expect(localStorage.getItem(STORE_KEYS.sizes)).toBe('{"oil":"3x3"}');
  });

  it("switches units at once and restores defaults without touching them", () => {
    feed(statusLine(), value("speed", 100, "km/h"));
    const mph = document.querySelector<HTMLInputElement>('input[name="speed-unit"][value="mph"]')!;
    mph.checked = true;
    mph.dispatchEvent(new Event("change", { bubbles: true }));
    expect(card("speed")!.querySelector(".rg-unit")!.textContent).toBe("mph");
    expect(meter("speed")).toBe("62 mph");
    open();
    option("rpm", "style", "digital").click();
    document.getElementById("reset-widgets")!.click();
    expect(mph.checked).toBe(true);
    expect(localStorage.getItem(STORE_KEYS.speedUnit)).toBe("mph");
    expect(localStorage.getItem(STORE_KEYS.styles)).toBeNull();
    expect(card("rpm")!.dataset.style).toBe("dial");
  });

  it("closes from the close and done buttons", () => {
    for (const id of ["close-widget-settings", "done-widgets"]) {
      open();
      document.getElementById(id)!.click();
      expect(dialog().open).toBe(false);
    }
  });

  it("tells backdrop clicks from clicks inside the box", () => {
    const el = dialog();
    el.getBoundingClientRect = () => ({ left: 100, right: 300, top: 50, bottom: 250 }) as DOMRect;
    const click = (target: Element, x: number, y: number) =>
      isBackdropClick(el, { target, clientX: x, clientY: y } as unknown as MouseEvent);
    expect(click(el, 20, 20)).toBe(true);
    expect(click(el, 150, 100)).toBe(false);
    expect(click(document.body, 20, 20)).toBe(false);
  });
});

describe("computed readings on the dashboard", () => {
  const pidValue = (key: string, pid: number, v: number, unit: string) =>
    deviceLine({ type: "value", ts_ms: 0, ecu: 2024, pid, key, name: key, unit, value: v, min: 0, max: 1000 });
  const readout = (key: string) =>
    [".digital-value", ".digital-unit"].map((s) => card(key)?.querySelector(s)?.textContent ?? "").join(" ");
  const choice = (key: string) => document.querySelector<HTMLElement>(`.widget-choice[data-key="${key}"]`)!;

  beforeEach(() =>
    start({
      [STORE_KEYS.widgets]: '["fuel_flow","economy","trip_distance"]',
      [STORE_KEYS.economyUnit]: "mpg US",
    }),
  );

  it("shows fuel flow, economy in the chosen unit, the flow at a standstill, and resets the trip", () => {
    feed(statusLine(), pidValue("maf", 0x10, 10, "g/s"), pidValue("speed", 0x0d, 0, "km/h"));
    h.shell.renderApp();
    // 10 g/s of air at 14.7:1 and 0.745 kg/L is 3.29 L/h.
    expect(readout("fuel_flow")).toBe("3.3 L/h");
    expect(readout("economy")).toBe("3.3 L/h");
    expect(card("economy")!.querySelector(".widget-meta")!.textContent).toBe("ECU 7E8 · 0s ago · Calculated");
    h.clock.now = T0 + 1000;
    feed(statusLine(), pidValue("speed", 0x0d, 50, "km/h"));
    h.shell.renderApp();
    // 3.29 L/h at 50 km/h is 6.57 L/100 km, 35.8 mpg (US).
    expect(readout("economy")).toBe("35.8 mpg US");
    expect(badge("trip_distance")).toBe("LIVE");

    document.getElementById("dashboard-settings")!.click();
    expect(choice("fuel_flow").querySelector(".figures-summary")!.textContent).toBe(
      "Lowest 3.3 · highest 3.3 · average 3.3 L/h",
    );
    expect(choice("fuel_flow").textContent).toContain("closed-loop stoichiometric");
    choice("fuel_flow").querySelector<HTMLButtonElement>('button[data-action="reset-figures"]')!.click();
    expect(choice("fuel_flow").querySelector(".figures-summary")!.textContent).toBe("No figures since connecting");
    choice("trip_distance").querySelector<HTMLButtonElement>('button[data-action="reset-trip"]')!.click();
    h.shell.renderApp();
    expect(badge("trip_distance")).toBe("NO DATA");
    expect(card("trip_distance")!.querySelector(".widget-meta")!.textContent).toBe("Needs PID 0D (vehicle speed)");
  });

  it("says which PIDs a computed card needs while it has none", () => {
    feed(statusLine(), pidValue("speed", 0x0d, 50, "km/h"));
    h.shell.renderApp();
    expect(card("fuel_flow")!.querySelector(".widget-meta")!.textContent).toBe(
      "Needs PID 5E (fuel rate) or PID 10 (mass air flow)",
    );
    expect(badge("economy")).toBe("NO DATA");
  });
});
