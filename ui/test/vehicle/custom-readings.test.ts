// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { MemoryStore } from "../../kit/local-store";
import type { DeviceMessage } from "../../protocol/messages";
import { parseDeviceMessage } from "../../protocol/parse";
import type { VehicleSetupView } from "../../vehicle/setup-view";
import { profile } from "./fixtures";
import { openSetupView } from "./setup-harness";
import { customReading } from "../support/custom-reading";

const PROFILES_KEY = "zelkobd.vehicle-profiles.v1";

const STORED = customReading({ periodMs: 2000 });

function makeView(adapter: boolean, customReadings?: (typeof STORED)[]) {
  const store = new MemoryStore();
  const saved = profile({ id: "a", name: "Jaguar XF", ...(customReadings ? { customReadings } : {}) });
  store.setItem(PROFILES_KEY, JSON.stringify([saved]));
  return { ...openSetupView(store, adapter), store };
}

const byId = <T extends HTMLElement = HTMLElement>(id: string) => document.getElementById(id) as T;
const text = (id: string) => byId(id).textContent ?? "";
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function fill(fields: Record<string, string>): void {
  for (const [field, value] of Object.entries(fields)) byId<HTMLInputElement>(`custom-${field}`).value = value;
}

const GEARBOX = {
  name: "Gearbox oil temperature",
  unit: "°C",
  header: "7E1",
  request: "22 1154",
  formula: "A-40",
  min: "-40",
  max: "150",
};

async function chosen(adapter = true) {
  const h = makeView(adapter);
  document.querySelector<HTMLButtonElement>('[data-use-profile="a"]')!.click();
  await settle();
  h.view.render();
  h.sent.length = 0;
  return h;
}

function reply(view: VehicleSetupView, fields: Record<string, unknown>): void {
  const line = JSON.stringify({
    v: 1,
    type: "custom_reply",
    ts_ms: 1,
    header: 0x7e1,
    request: "221154",
    test: true,
    ...fields,
  });
  view.packet(parseDeviceMessage(line) as DeviceMessage, 0);
}

const errors = () =>
  [...document.querySelectorAll<HTMLElement>("#custom-readings .field-error")]
    .filter((e) => !e.hidden)
    .map((e) => [e.id, e.textContent]);

describe("custom readings on the vehicle's profile", () => {
  it.each([
    [true, ["CUSTOM CLEAR", "CUSTOM 7E1 221154 2000"]],
    [false, []],
  ])("a vehicle chosen on an adapter (%s) hands it its readings after its PIDs", async (adapter, custom) => {
    const h = makeView(adapter, [STORED]);
    document.querySelector<HTMLButtonElement>('[data-use-profile="a"]')!.click();
    await settle();
    expect(h.sent.filter((c) => c.startsWith("CUSTOM"))).toEqual(custom);
    expect(h.sent.indexOf("POLL")).toBeLessThan(h.sent.length - custom.length);
  });

  it("tests a reading once, shows the reply's bytes and the figure, then adds it and hands it to the adapter", async () => {
    const h = await chosen();
    fill(GEARBOX);
    byId("custom-test").click();
    await settle();
    expect(h.sent).toEqual(["CUSTOM TEST 7E1 221154"]);
    expect(text("custom-test-result")).toBe("Asking the vehicle…");
    reply(h.view, { ecu: 0x7e9, data: [0x5a] });
    expect(text("custom-test-result")).toBe("Reply: 5A · 50 °C");

    byId("custom-add").click();
    await settle();
    h.view.render();
    expect(h.sent.slice(1)).toEqual(["CUSTOM CLEAR", "CUSTOM 7E1 221154 1000"]);
    expect(text("setup-message")).toBe("Added Gearbox oil temperature.");
    expect(text("custom-list")).toBe("Gearbox oil temperature · 7E1 22 1154 · A-40 · °CRemove");
    const stored = JSON.parse(h.store.getItem(PROFILES_KEY)!)[0].customReadings;
    expect(stored).toEqual([customReading({ id: "gearbox-oil-temperature" })]);
  });

  it.each([
    [
      { formula: "Temp-40" },
      "custom-formula-error",
      "Unknown variable Temp: the reply's bytes are A, B, C … and the functions signed, min, max and abs.",
    ],
    [{ formula: "A/0" }, "custom-formula-error", "The formula divides by zero."],
    [
      { formula: "__proto__" },
      "custom-formula-error",
      "Unknown variable __proto__: the reply's bytes are A, B, C … and the functions signed, min, max and abs.",
    ],
    [
      { header: "7DF" },
      "custom-header-error",
      "The ECU is its request header, 7E0 to 7E7 (7E0 the engine, 7E1 the gearbox).",
    ],
    [
      { request: "22 11" },
      "custom-request-error",
      "The request is service 22 and a two-byte identifier (22 1154), or service 21 or 01 and one byte (21 01).",
    ],
    [{ name: " " }, "custom-name-error", "Give the reading a name of up to 120 characters."],
    [{ max: "-50" }, "custom-max-error", "The maximum is a number above the minimum."],
    [{ decimals: "7" }, "custom-decimals-error", "Decimals are a whole number from 0 to 6."],
    [{ period: "0.1" }, "custom-period-error", "The reading is asked every 0.2 to 3600 seconds."],
  ])("refuses %j with a message in its field and saves nothing", async (bad, id, message) => {
    const h = await chosen();
    fill({ ...GEARBOX, ...bad });
    byId("custom-add").click();
    await settle();
    expect(errors()).toEqual([[id, message]]);
    expect(h.sent).toEqual([]);
    expect(JSON.parse(h.store.getItem(PROFILES_KEY)!)[0].customReadings).toBeUndefined();
  });

  it.each([
    [
      "a formula reading a byte the reply lacks",
      "A+D",
      { ecu: 0x7e9, data: [1, 2, 3] },
      "Reply: 01 02 03 · no value",
      "The reply has 3 bytes: the formula reads D, which is not in it.",
    ],
    ["a refusal", "A-40", { ecu: 0x7e9, refused: 0x31 }, "7E1 22 1154: the ECU refused the request (code 31).", null],
    ["no answer", "A-40", { answered: false }, "7E1 22 1154: no ECU answered.", null],
  ])("a Test that meets %s says so", async (_, formula, fields, shown, fieldError) => {
    const h = await chosen();
    fill({ ...GEARBOX, formula });
    byId("custom-test").click();
    await settle();
    reply(h.view, fields);
    expect(text("custom-test-result")).toBe(shown);
    expect(errors()).toEqual(fieldError ? [["custom-formula-error", fieldError]] : []);
  });

  it("with the interface's own firmware says the readings need an adapter and tests nothing", async () => {
    const h = await chosen(false);
    fill(GEARBOX);
    expect(text("custom-link-note")).toBe(
      "The interface's own firmware cannot send these requests: custom readings are read through an ELM327 adapter.",
    );
    expect(byId<HTMLButtonElement>("custom-test").disabled).toBe(true);
    byId("custom-add").click();
    await settle();
    expect(h.sent).toEqual([]);
  });

  it("exports the readings as a small JSON file", async () => {
    const h = await chosen();
    fill(GEARBOX);
    byId("custom-add").click();
    await settle();
    h.view.render();
    byId("custom-export").click();
    await settle();
    expect(h.saved[0]?.name).toBe("Jaguar-XF-custom-readings.json");
    const file = JSON.parse(h.saved[0]!.text);
    expect(file.format).toBe("zelkobd-custom-readings");
    expect(file.readings[0].formula).toBe("A-40");
    expect(text("setup-message")).toBe("Exported the custom readings to /home/driver/Jaguar-XF-custom-readings.json");
  });
});

describe("custom readings from a file", () => {
  const pick = (text: string) => {
    const picker = byId<HTMLInputElement>("custom-import");
    Object.defineProperty(picker, "files", { configurable: true, value: [new File([text], "readings.json")] });
    picker.dispatchEvent(new Event("change"));
  };
  const exported = JSON.stringify({ format: "zelkobd-custom-readings", version: 1, readings: [STORED] });

  it("join the vehicle's own, under ids of their own, and go to the adapter", async () => {
    const h = await chosen();
    pick(exported);
    await vi.waitFor(() => expect(text("setup-message")).toBe("Imported 1 custom reading."));
    pick(exported);
    await vi.waitFor(() => expect(JSON.parse(h.store.getItem(PROFILES_KEY)!)[0].customReadings).toHaveLength(2));
    const ids = JSON.parse(h.store.getItem(PROFILES_KEY)!)[0].customReadings.map((r: { id: string }) => r.id);
    expect(ids).toEqual(["gearbox-oil", "gearbox-oil-temperature"]);
    expect(h.sent.at(-1)).toBe("CUSTOM 7E1 221154 2000");
    expect(text("custom-list")).toContain("Gearbox oil temperature · 7E1 22 1154 · A-40 · °C");
  });

  it.each([
    ["no JSON", "{"],
    ["another file's format", JSON.stringify({ format: "other", readings: [STORED] })],
    [
      "a formula that is code",
      JSON.stringify({ format: "zelkobd-custom-readings", readings: [{ ...STORED, formula: "eval(A)" }] }),
    ],
    ["a list that is no list", JSON.stringify({ format: "zelkobd-custom-readings", readings: { 0: STORED } })],
  ])("refuse %s and change nothing", async (_, file) => {
    const h = await chosen();
    pick(file);
    await vi.waitFor(() =>
      expect(text("setup-message")).toBe("The file holds no custom readings this program can read."),
    );
    expect(JSON.parse(h.store.getItem(PROFILES_KEY)!)[0].customReadings).toBeUndefined();
    expect(h.sent).toEqual([]);
  });
});
