// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";
import { InspectFeature } from "../../inspect/index";
import { MemoryStore } from "../../kit/local-store";
import { assembleApp } from "../../shell/app";
import type { Shell } from "../../shell/shell";
import { TrendsFeature } from "../../trends/index";
import type { ChartFactory, ChartSpec } from "../../trends/trend-chart";
import type { PlotColumns } from "../../trends/trend-model";
import { FakeClock } from "../support/fake-clock";
import { setLinkUp } from "../support/link";

const T0 = 1_700_000_000_000;
const FRAME_MS = 100;

// Stands in for uPlot: remembers what it was asked to draw.
class FakeCharts {
  built: ChartSpec[] = [];
  draws: PlotColumns[] = [];
  cursors: (number | null)[] = [];
  destroyed = 0;
  factory: ChartFactory = (_, spec) => {
    this.built.push(spec);
    return {
      draw: (columns) => this.draws.push(columns),
      resize: () => {},
      placeCursor: (t) => this.cursors.push(t),
      destroy: () => {
        this.destroyed += 1;
      },
    };
  };
  get last(): PlotColumns {
    return this.draws[this.draws.length - 1]!;
  }
}

let clock: FakeClock;
let shell: Shell;
let charts: FakeCharts;
let trends: TrendsFeature;

function value(key: string, v: number, unit = "u", ecu = 2024, pid = 12): void {
  shell.store.handleDeviceLine(
    JSON.stringify({
      v: 1,
      type: "value",
      ts_ms: 0,
      ecu,
      pid,
      key,
      name: `${key} name`,
      unit,
      value: v,
      min: 0,
      max: 1e6,
    }),
  );
}

const box = (key: string) => document.querySelector<HTMLInputElement>(`#trend-choices input[data-key$=":${key}"]`)!;
const values = () => [...document.querySelectorAll("#trend-readout .trend-value-number")].map((e) => e.textContent);

function choose(...keys: string[]): void {
  for (const key of keys) box(key).click();
}

beforeEach(() => {
  document.body.innerHTML = '<div id="app"></div>';
  clock = new FakeClock(T0);
  charts = new FakeCharts();
  shell = assembleApp(document.getElementById("app")!, {
    host: { invoke: async <T>() => null as T, listen: () => {} },
    desktop: true,
    clock,
    store: new MemoryStore(),
    features: (ctx) => {
      trends = new TrendsFeature(ctx, { chart: charts.factory });
      return [new InspectFeature(ctx), trends];
    },
  });
  const plot = document.getElementById("trend-plot")!;
  Object.defineProperty(plot, "clientWidth", { value: 600 });
  Object.defineProperty(plot, "clientHeight", { value: 300 });
  setLinkUp(shell.link, true);
});

describe("the Trends view", () => {
  it("lists the store's readings and plots the chosen ones on one time axis", () => {
    shell.navigate("trends");
    value("rpm", 800, "rpm");
    value("speed", 10, "km/h");
    value("coolant", 90, "°C");
    clock.advance(FRAME_MS);
    expect([...document.querySelectorAll(".trend-choice-name")].map((e) => e.textContent)).toEqual([
      "rpm name",
      "speed name",
      "coolant name",
    ]);
    choose("rpm", "speed");
    expect(charts.built.at(-1)!.readings.map((r) => [r.name, r.colour])).toEqual([
      ["rpm name", 1],
      ["speed name", 2],
    ]);
    expect(charts.built.at(-1)!.units).toEqual(["rpm", "km/h"]);
    expect(charts.last.ys.map((y) => y.filter((v) => v !== null))).toEqual([[800], [10]]);
    expect(values()).toEqual(["800 rpm", "10 km/h"]);
  });

  it("keeps each box the same element as readings come and names a reading by ECU once two report it", () => {
    shell.navigate("trends");
    value("rpm", 800, "rpm");
    clock.advance(FRAME_MS);
    const rpm = box("rpm");
    value("speed", 10, "km/h");
    value("rpm", 810, "rpm", 2025);
    clock.advance(FRAME_MS);
    expect(document.querySelectorAll('#trend-choices input[data-key$=":rpm"]')[0]).toBe(rpm);
    expect([...document.querySelectorAll(".trend-choice-name")].map((e) => e.textContent)).toEqual([
      "rpm name · 7E8",
      "speed name",
      "rpm name · 7E9",
    ]);
    rpm.click();
    expect(charts.built.at(-1)!.readings.map((r) => r.name)).toEqual(["rpm name · 7E8"]);
  });

  it("draws nothing while hidden, yet keeps the history it shows when opened", () => {
    shell.navigate("trends");
    value("rpm", 800);
    clock.advance(FRAME_MS);
    choose("rpm");
    const drawn = charts.draws.length;
    shell.navigate("signals");
    for (let i = 1; i <= 20; i++) {
      clock.advance(50);
      value("rpm", 800 + i);
    }
    clock.advance(1000);
    expect(charts.draws).toHaveLength(drawn);
    shell.navigate("trends");
    expect(charts.draws).toHaveLength(drawn + 1);
    expect(charts.last.ys[0]!.filter((v) => v !== null).at(-1)).toBe(820);
  });

  it("draws a burst of lines once per frame", () => {
    shell.navigate("trends");
    value("rpm", 1);
    clock.advance(FRAME_MS);
    choose("rpm");
    const drawn = charts.draws.length;
    for (let i = 0; i < 30; i++) value("rpm", i);
    clock.advance(FRAME_MS);
    expect(charts.draws).toHaveLength(drawn + 1);
  });

  it("holds still while paused, scrolls back within the history and follows again", () => {
    shell.navigate("trends");
    value("rpm", 1);
    clock.advance(FRAME_MS);
    choose("rpm");
    for (let i = 0; i < 200; i++) {
      clock.advance(1000);
      value("rpm", i);
    }
    const pausedAt = clock.now();
    clock.advance(FRAME_MS);
    document.getElementById("trend-pause")!.click();
    expect(document.getElementById("trend-pause")!.textContent).toBe("Follow live");
    const drawn = charts.draws.length;
    clock.advance(1000);
    const newest = clock.now();
    value("rpm", 999);
    clock.advance(FRAME_MS);
    expect(charts.draws).toHaveLength(drawn);
    expect(charts.last.max).toBe(pausedAt);
    document.getElementById("trend-earlier")!.click();
    expect(charts.last.max).toBe(pausedAt - 30_000);
    // Never past the newest sample.
    document.getElementById("trend-later")!.click();
    document.getElementById("trend-later")!.click();
    expect(charts.last.max).toBe(newest);
    document.getElementById("trend-pause")!.click();
    value("rpm", 5);
    clock.advance(FRAME_MS);
    expect(charts.draws.length).toBeGreaterThan(drawn + 3);
  });

  it("keeps the chosen readings when the window changes", () => {
    shell.navigate("trends");
    value("rpm", 1, "rpm");
    value("speed", 2, "km/h");
    clock.advance(FRAME_MS);
    choose("rpm", "speed");
    const built = charts.built.length;
    for (const [label, ms] of [
      ["5 min", 300_000],
      ["15 min", 900_000],
      ["1 min", 60_000],
    ] as const) {
      const button = [...document.querySelectorAll<HTMLButtonElement>("[data-window]")].find(
        (b) => b.textContent === label,
      )!;
      button.click();
      expect(button.getAttribute("aria-pressed")).toBe("true");
      expect(charts.last.max - charts.last.min).toBe(ms);
      expect(charts.last.ys).toHaveLength(2);
    }
    expect(charts.built).toHaveLength(built);
  });

  it("takes up to eight readings; the others wait until one is let go", () => {
    shell.navigate("trends");
    for (let pid = 1; pid <= 9; pid++) value(`k${pid}`, pid, "u", 2024, pid);
    clock.advance(FRAME_MS);
    choose("k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8");
    expect(box("k9").disabled).toBe(true);
    expect(charts.built.at(-1)!.readings.map((r) => r.colour)).toEqual([1, 2, 3, 4, 5, 6, 7, 8]);
    choose("k3");
    expect(box("k9").disabled).toBe(false);
    choose("k9");
    // The freed colour goes to the newcomer.
    expect(
      charts.built
        .at(-1)!
        .readings.map((r) => [r.name, r.colour])
        .at(-1),
    ).toEqual(["k9 name", 3]);
  });

  it("moves its cursor with the keyboard and reads every series at that time", () => {
    shell.navigate("trends");
    value("rpm", 100, "rpm");
    value("speed", 5, "km/h");
    clock.advance(FRAME_MS);
    choose("rpm", "speed");
    clock.advance(30_000);
    value("rpm", 200, "rpm");
    clock.advance(FRAME_MS);
    expect(values()).toEqual(["200 rpm", "5 km/h"]);
    const plot = document.getElementById("trend-plot")!;
    const press = (key: string) => plot.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
    // Ten steps of a sixtieth of the minute: ten seconds before the newest sample.
    press("End");
    for (let i = 0; i < 10; i++) press("ArrowLeft");
    expect(charts.cursors.at(-1)).toBe(T0 + FRAME_MS + 20_000);
    expect(values()).toEqual(["100 rpm", "5 km/h"]);
    expect(document.getElementById("trend-time")!.textContent).toMatch(/^Cursor · \d\d:\d\d:\d\d$/);
    press("Escape");
    expect(charts.cursors.at(-1)).toBeNull();
    expect(values()).toEqual(["200 rpm", "5 km/h"]);
  });

  it("empties with the live data and follows live again", () => {
    shell.navigate("trends");
    value("rpm", 1);
    clock.advance(FRAME_MS);
    choose("rpm");
    document.getElementById("trend-pause")!.click();
    shell.store.clearLive();
    clock.advance(FRAME_MS);
    expect(charts.last.ys[0]!.every((v) => v === null)).toBe(true);
    expect(document.getElementById("trend-pause")!.textContent).toBe("Pause");
    expect(document.querySelector("#trend-choices")!.textContent).toBe(
      "No readings yet. Start a scan to see them here.",
    );
  });
});
