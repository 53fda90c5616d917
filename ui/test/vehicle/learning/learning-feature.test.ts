// @vitest-environment happy-dom
// The panel in the window as the composition root builds it: inside the vehicle setup view, fed
// by the real dispatch after the setup view, following the vehicle the user chose, and switching
// on dashboard cards.
import { afterEach, describe, expect, it } from "vitest";
import { MemoryStore } from "../../../kit/local-store";
import { startApp } from "../../../shell/app";
import { handleSerialEvent } from "../../../shell/connection-bar";
import type { Shell } from "../../../shell/shell";
import { deviceLine, FakeHost } from "../../shell/harness";
import { FakeClock } from "../../support/fake-clock";
import { ecu, metric, profile } from "../fixtures";
import { setLinkUp } from "../../support/link";
import { LearningFeature } from "../../../vehicle/learning/learning-feature";
import { ModelHarness } from "./model-harness";
import { value } from "./messages";
// The store key as it stands in the local store, written out.
const PROFILES_KEY = "zelkobd.vehicle-profiles.v1";

// Deadline for conditions that settle after promises, generous for a loaded machine.
const SETTLE = { timeout: 10000 };

const CAR = profile({
  id: "p-f",
  ecus: [ecu({ supported: [5, 12], observed: [12], metrics: [metric({ key: "fuel_rate", pid: 12 })] })],
});

let shell: Shell | null = null;
let host: FakeHost;
let store: MemoryStore;
let clock: FakeClock;
afterEach(() => shell?.stopRenderTimer());

const $ = <T extends HTMLElement = HTMLElement>(selector: string): T => document.querySelector<T>(selector)!;
const line = (fields: Record<string, unknown>) =>
  handleSerialEvent(shell!, { connection: shell!.link.generation, kind: "line", line: deviceLine(fields) });

async function startWithSavedCar(): Promise<void> {
  document.body.innerHTML = '<div id="app"></div>';
  store = new MemoryStore();
  store.setItem(PROFILES_KEY, JSON.stringify([CAR]));
  host = new FakeHost();
  clock = new FakeClock();
  shell = startApp(document.getElementById("app"), { host, desktop: true, clock, store });
  shell!.navigate("vehicle");
  $("[data-use-profile='p-f']").click();
  await expect.poll(() => shell!.currentView(), SETTLE).toBe("overview");
  shell!.navigate("vehicle");
}

describe("the learning panel in the window", () => {
  it("sits at the end of the vehicle setup view and follows the chosen vehicle", async () => {
    await startWithSavedCar();
    expect($("#vehicle").lastElementChild?.className).toBe("card learning-panel");
    expect([...document.querySelectorAll<HTMLElement>("#learning-rows tr")].map((tr) => tr.dataset.row)).toEqual([
      "2024:5",
      "2024:12",
    ]);
  });

  it("writes the evidence still pending when the window is about to close", async () => {
    await startWithSavedCar();
    setLinkUp(shell!.link, true);
    shell!.renderAll();
    $("#learning-scan").click();
    await expect.poll(() => host.commands("send_command").at(-1), SETTLE).toEqual({ command: "START" });
    const coolant = (value: number) =>
      line({
        type: "value",
        ts_ms: 0,
        ecu: 2024,
        pid: 5,
        key: "coolant",
        name: "Coolant",
        unit: "°C",
        value,
        min: -40,
        max: 215,
      });
    const storedMax = () =>
      (
        JSON.parse(store.getItem("zelk-obd-learning:p-f") ?? "{}") as { rows?: { pid: number; max?: number }[] }
      ).rows?.find((row) => row.pid === 5)?.max;
    coolant(80);
    shell!.renderApp();
    expect(storedMax()).toBe(80);
    coolant(91);
    shell!.renderApp();
    expect(storedMax()).toBe(80); // within 2 s of the last write
    host.emit("window-closing", null);
    expect(storedMax()).toBe(91);
  });

  it("writes evidence that had to wait once its 2 s are up, with nothing else happening", async () => {
    await startWithSavedCar();
    setLinkUp(shell!.link, true);
    shell!.renderAll();
    $("#learning-scan").click();
    await expect.poll(() => host.commands("send_command").at(-1), SETTLE).toEqual({ command: "START" });
    const coolant = (value: number) =>
      line({
        type: "value",
        ts_ms: 0,
        ecu: 2024,
        pid: 5,
        key: "coolant",
        name: "C",
        unit: "°C",
        value,
        min: 0,
        max: 1,
      });
    const storedMax = () =>
      (
        JSON.parse(store.getItem("zelk-obd-learning:p-f") ?? "{}") as { rows?: { pid: number; max?: number }[] }
      ).rows?.find((row) => row.pid === 5)?.max;
    coolant(80);
    clock.advance(100);
    expect(storedMax()).toBe(80);
    coolant(91);
    clock.advance(1000);
    expect(storedMax()).toBe(80);
    // More than 2 s after the first write, at the next look.
    clock.advance(1500);
    expect(storedMax()).toBe(91);
  });

  it("holds Collect more readings while a recording runs, as Start is held", async () => {
    await startWithSavedCar();
    setLinkUp(shell!.link, true);
    line({ type: "hello", device: "Lomex", firmware: "1.0", device_uuid: "lmq-175d254cf6cb" });
    shell!.renderApp();
    const held = () => {
      shell!.renderApp();
      return [$<HTMLButtonElement>("#learning-scan").disabled, $<HTMLButtonElement>("#start").disabled];
    };
    // The hello arms the vehicle chosen before the link came up; Start waits for that.
    await expect.poll(held, SETTLE).toEqual([false, false]);
    $("#record").click();
    await expect.poll(() => $("#record").textContent, SETTLE).toBe("Stop recording");
    shell!.renderApp();
    expect(held()).toEqual([true, true]);
  });

  it("learns from a scan it started, after the setup view saw each message, and enables the cards", async () => {
    await startWithSavedCar();
    setLinkUp(shell!.link, true);
    shell!.renderAll();
    $("#learning-scan").click();
    await expect.poll(() => host.commands("send_command").at(-1), SETTLE).toEqual({ command: "START" });
    line({
      type: "value",
      ts_ms: 0,
      ecu: 2024,
      pid: 5,
      key: "coolant",
      name: "Coolant",
      unit: "°C",
      value: 80,
      min: -40,
      max: 215,
    });
    line({
      type: "value",
      ts_ms: 0,
      ecu: 2024,
      pid: 0x5a,
      key: "relative_pedal",
      name: "Pedal",
      unit: "%",
      value: 3,
      min: 0,
      max: 100,
    });
    line({ type: "session", state: "expired" });
    line({
      type: "value",
      ts_ms: 0,
      ecu: 2024,
      pid: 5,
      key: "coolant",
      name: "Coolant",
      unit: "°C",
      value: 99,
      min: -40,
      max: 215,
    });
    shell!.renderApp();
    expect($('tr[data-row="2024:5"] .learning-range').textContent).toBe("80 °C · 1 sample");
    const cards = () => {
      shell!.navigate("overview");
      return [...document.querySelectorAll<HTMLElement>("#dashboard-widgets [data-key]")].map((c) => c.dataset.key);
    };
    expect(cards()).not.toContain("fuel_rate");
    expect(cards()).not.toContain("relative_pedal");
    shell!.navigate("vehicle");
    $("#learning-widgets").click();
    expect(cards()).toEqual(expect.arrayContaining(["fuel_rate", "relative_pedal"]));
  });
});

describe("the learning panel and the live data", () => {
  it("asks for no render and keeps no timer while no learning scan runs", async () => {
    document.body.innerHTML = '<div id="setup"></div>';
    const h = new ModelHarness();
    h.active = CAR;
    let renders = 0;
    const feature = new LearningFeature({
      ...h.hooks(),
      container: () => $("#setup"),
      requestRender: () => renders++,
    });
    feature.attach();
    const stream = () => {
      for (let i = 0; i < 30; i++) feature.consumer.packet(value(0x7e8, 5, 80 + i));
    };
    stream();
    expect([renders, h.clock.pending]).toEqual([0, 0]);

    $("#learning-scan").click();
    await expect.poll(() => h.sent, SETTLE).toEqual(["START"]);
    stream();
    expect(renders).toBe(30);
    expect(h.clock.pending).toBe(1);
  });
});
