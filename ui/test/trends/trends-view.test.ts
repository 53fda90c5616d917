// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from "vitest";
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
  readonly shown = new Map<number, boolean>();
  destroyed = 0;
  factory: ChartFactory = (_, spec) => {
    this.built.push(spec);
    return {
      draw: (columns) => this.draws.push(columns),
      resize: () => {},
      placeCursor: (t) => this.cursors.push(t),
      showSeries: (index, show) => this.shown.set(index, show),
      png: () => "data:image/png;base64,iVBORw0KGgo=",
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
let invoked: [string, Record<string, unknown>][] = [];
let replies = new Map<string, (args: Record<string, unknown>) => unknown>();

function value(key: string, v: number, unit = "u", ecu = 2024, pid = 12): void {
  shell.store.handleDeviceLine(
    JSON.stringify({
      v: 1,
      type: "value",
      ts_ms: 0,
      ecu,
      pid,
      key,
      // Unlike the catalogue's names, so a test shows which one a view gives.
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
  invoked = [];
  replies = new Map();
  document.body.innerHTML = '<div id="app"></div>';
  clock = new FakeClock(T0);
  charts = new FakeCharts();
  shell = assembleApp(document.getElementById("app")!, {
    host: {
      invoke: async <T>(command: string, args: Record<string, unknown> = {}) => {
        invoked.push([command, args]);
        const reply = replies.get(command);
        if (reply) return reply(args) as T;
        return (
          command === "choose_export_file" ? { token: "0f1e2d3c4b5a69788796a5b4c3d2e1f0", path: "/home/u/trend" } : null
        ) as T;
      },
      listen: () => {},
    },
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
      "Engine speed",
      "Vehicle speed",
      "Trip distance",
      "Coolant temperature",
    ]);
    choose("rpm", "speed");
    expect(charts.built.at(-1)!.readings.map((r) => [r.name, r.colour])).toEqual([
      ["Engine speed", 1],
      ["Vehicle speed", 2],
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
      "Engine speed · 7E8",
      "Vehicle speed",
      "Trip distance",
      "Engine speed · 7E9",
    ]);
    rpm.click();
    expect(charts.built.at(-1)!.readings.map((r) => r.name)).toEqual(["Engine speed · 7E8"]);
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

  // 600 columns: a pixel is 100 ms of the 1-minute window and 1500 ms of the 15-minute one.
  it.each([
    [60_000, 40],
    [15 * 60_000, 40],
    [15 * 60_000, 300],
  ])("redraws a %i ms window only when new samples move it a pixel (a sample every %i ms)", (windowMs, every) => {
    shell.navigate("trends");
    value("rpm", 1);
    clock.advance(FRAME_MS);
    choose("rpm");
    document.querySelector<HTMLButtonElement>(`#trends [data-window="${windowMs}"]`)!.click();
    const pixel = windowMs / 600;
    const from = charts.draws.length - 1;
    const span = 12_000;
    for (let t = 0; t < span; t += every) {
      clock.advance(every);
      value("rpm", t);
    }
    clock.advance(FRAME_MS);
    const ends = charts.draws.slice(from).map((d) => d.max);
    for (let i = 1; i < ends.length; i++) expect(ends[i]! - ends[i - 1]!).toBeGreaterThanOrEqual(pixel);
    // It keeps up all the same: a draw per pixel (or frame), never more than one behind.
    expect(ends.length - 1).toBeGreaterThanOrEqual(Math.floor(span / Math.max(pixel, FRAME_MS + every)) - 1);
    expect(clock.now() - ends.at(-1)!).toBeLessThanOrEqual(pixel + FRAME_MS + every);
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

describe("zoom, legend, search and export", () => {
  const spec = () => charts.built.at(-1)!;
  const legend = (i: number) => document.querySelectorAll<HTMLElement>("#trend-readout .trend-value-toggle")[i]!;

  it("zooms to a dragged span, returns on a double click, and hides a series from the legend", () => {
    shell.navigate("trends");
    for (let i = 0; i < 30; i++) {
      value("rpm", 800 + i, "rpm");
      value("speed", i, "km/h");
      clock.advance(1000);
    }
    choose("rpm", "speed");
    spec().onZoom(T0 + 20_000, T0 + 10_000);
    expect([charts.last.min, charts.last.max, document.getElementById("trend-caption")!.textContent]).toEqual([
      T0 + 10_000,
      T0 + 20_000,
      "ZOOMED",
    ]);
    // A drag that slipped is no zoom.
    spec().onZoom(T0 + 1000, T0 + 1100);
    expect(charts.last.min).toBe(T0 + 10_000);
    spec().onReset();
    expect([charts.last.max - charts.last.min, document.getElementById("trend-caption")!.textContent]).toEqual([
      60_000,
      "LIVE",
    ]);
    legend(1).click();
    expect([charts.shown.get(0), charts.shown.get(1), legend(1).getAttribute("aria-pressed")]).toEqual([
      true,
      false,
      "false",
    ]);
    legend(1).click();
    expect([charts.shown.get(1), legend(1).getAttribute("aria-pressed")]).toEqual([true, "true"]);
  });

  it("searches the reading chooser, keeping the chosen ones listed", () => {
    shell.navigate("trends");
    value("rpm", 800, "rpm");
    value("speed", 10, "km/h");
    value("coolant", 90, "°C");
    clock.advance(FRAME_MS);
    choose("coolant");
    const search = document.getElementById("trend-search") as HTMLInputElement;
    search.value = "KM/H";
    search.dispatchEvent(new Event("input"));
    expect([...document.querySelectorAll(".trend-choice-name")].map((e) => e.textContent)).toEqual([
      "Vehicle speed",
      "Coolant temperature",
    ]);
  });

  it("exports the visible span of the shown series as CSV and the chart as PNG", async () => {
    shell.navigate("trends");
    for (let i = 0; i < 5; i++) {
      value("rpm", 800 + i, "rpm");
      value("speed", i, "km/h");
      clock.advance(1000);
    }
    choose("rpm", "speed");
    spec().onZoom(T0 + 1000, T0 + 2500);
    legend(1).click();
    document.getElementById("trend-export-csv")!.click();
    await vi.waitFor(() => expect(invoked.filter(([c]) => c === "save_file")).toHaveLength(1));
    const [, csv] = invoked.find(([c]) => c === "save_file")!;
    // Named as a recording's CSV names a reading: ECU, PID, its own key.
    expect(csv).toEqual({
      token: "0f1e2d3c4b5a69788796a5b4c3d2e1f0",
      encoding: "utf8",
      text: [
        "time,time_ms,ecu,pid,key,name,unit,value",
        `${new Date(T0 + 1000).toISOString()},${T0 + 1000},7E8,0C,rpm,Engine speed,rpm,801`,
        `${new Date(T0 + 2000).toISOString()},${T0 + 2000},7E8,0C,rpm,Engine speed,rpm,802`,
        "",
      ].join("\r\n"),
    });
    document.getElementById("trend-export-png")!.click();
    await vi.waitFor(() => expect(invoked.filter(([c]) => c === "save_file")).toHaveLength(2));
    expect(invoked.filter(([c]) => c === "save_file")[1]![1]).toEqual({
      token: "0f1e2d3c4b5a69788796a5b4c3d2e1f0",
      encoding: "base64",
      text: "iVBORw0KGgo=",
    });
    // Each save dialog is titled by what it saves.
    expect(invoked.filter(([c]) => c === "choose_export_file").map(([, args]) => args.kind)).toEqual([
      "trends",
      "chart",
    ]);
  });
});

describe("the exported CSV", () => {
  it("comes in time order across the readings, with a device's formula-like texts kept as text", async () => {
    shell.navigate("trends");
    for (let i = 0; i < 3; i++) {
      value("rpm", 800 + i, "rpm");
      clock.advance(500);
      value("=cmd", i, "u", 2024, 13);
      clock.advance(500);
    }
    choose("rpm", "=cmd");
    charts.built.at(-1)!.onZoom(T0, T0 + 1600);
    document.getElementById("trend-export-csv")!.click();
    await vi.waitFor(() => expect(invoked.filter(([c]) => c === "save_file")).toHaveLength(1));
    const { text } = invoked.find(([c]) => c === "save_file")![1] as { text: string };
    const at = (ms: number) => `${new Date(T0 + ms).toISOString()},${T0 + ms}`;
    expect(text.split("\r\n")).toEqual([
      "time,time_ms,ecu,pid,key,name,unit,value",
      `${at(0)},7E8,0C,rpm,Engine speed,rpm,800`,
      `${at(500)},7E8,0D,"'=cmd","'=cmd name",u,0`,
      `${at(1000)},7E8,0C,rpm,Engine speed,rpm,801`,
      `${at(1500)},7E8,0D,"'=cmd","'=cmd name",u,1`,
      "",
    ]);
  });
});

describe("comparing with a recorded drive", () => {
  const R0 = T0 - 86_400_000;
  const update = (t: number, value: number) => ({
    timestamp_ms: t,
    ecu: 2024,
    pid: 12,
    key: "rpm",
    value,
    unit: "rpm",
  });
  const recorded = (t: number, updates: unknown[]) => ({ timestamp_ms: t, extras: { obd: { updates } } });

  it("lays the drive's lines dashed over the live ones, at their start or an offset", async () => {
    replies.set("list_recordings", () => [{ name: "zelk-obd-9.ndjson", label: "Last Sunday" }]);
    replies.set("read_recording", (args) =>
      args.offset === 0
        ? {
            samples: [recorded(R0 + 1000, [update(R0, 700), update(R0 + 1000, 710)])],
            next_offset: 10,
            size_bytes: 20,
            skipped: 0,
            done: false,
          }
        : {
            samples: [recorded(R0 + 2000, [update(R0 + 2000, 720)])],
            next_offset: 20,
            size_bytes: 20,
            skipped: 0,
            done: true,
          },
    );
    shell.navigate("trends");
    await vi.waitFor(() => expect(document.querySelectorAll("#trend-compare-drive option")).toHaveLength(2));
    expect(document.querySelector("#trend-compare-drive option:last-child")!.textContent).toBe("Last Sunday");
    for (let i = 0; i < 5; i++) {
      value("rpm", 800 + i, "rpm");
      clock.advance(1000);
    }
    choose("rpm");
    const select = document.getElementById("trend-compare-drive") as HTMLSelectElement;
    select.value = "zelk-obd-9.ndjson";
    select.dispatchEvent(new Event("change"));
    await vi.waitFor(() => expect(charts.built.at(-1)!.compare).toBe(true));
    expect(document.getElementById("trend-compare-status")!.textContent).toBe(
      "Dashed: zelk-obd-9.ndjson, aligned at its start",
    );
    const drawn = () => {
      const { x, ys } = charts.last;
      return ys[1]!.flatMap((v, i) => (v === null ? [] : [[x[i]! - T0, v]]));
    };
    // One column per pixel: each sample lands in the column that ends at or after it.
    const near = (points: number[][]) => points.map(([t, v]) => [Math.round(t! / 100) * 100, v]);
    expect(near(drawn())).toEqual([
      [0, 700],
      [1000, 710],
      [2000, 720],
    ]);
    const offset = document.getElementById("trend-offset") as HTMLInputElement;
    offset.value = "2";
    offset.dispatchEvent(new Event("input"));
    expect(near(drawn())).toEqual([
      [2000, 700],
      [3000, 710],
      [4000, 720],
    ]);
    select.value = "";
    select.dispatchEvent(new Event("change"));
    await vi.waitFor(() => expect(charts.built.at(-1)!.compare).toBe(false));
  });

  it.each([
    ["1 min", 60_000],
    ["5 min", 300_000],
  ])("lays the drive in sight in the %s window when the history is longer", async (label, windowMs) => {
    replies.set("list_recordings", () => [{ name: "zelk-obd-9.ndjson", label: "Last Sunday" }]);
    replies.set("read_recording", () => ({
      samples: [recorded(R0 + 1000, [update(R0, 700), update(R0 + 1000, 710)])],
      next_offset: 10,
      size_bytes: 10,
      skipped: 0,
      done: true,
    }));
    shell.navigate("trends");
    await vi.waitFor(() => expect(document.querySelectorAll("#trend-compare-drive option")).toHaveLength(2));
    // Ten minutes of live data: longer than either window.
    for (let i = 0; i <= 600; i++) {
      value("rpm", 800, "rpm");
      clock.advance(1000);
    }
    choose("rpm");
    [...document.querySelectorAll<HTMLButtonElement>("[data-window]")].find((b) => b.textContent === label)!.click();
    const select = document.getElementById("trend-compare-drive") as HTMLSelectElement;
    select.value = "zelk-obd-9.ndjson";
    select.dispatchEvent(new Event("change"));
    await vi.waitFor(() => expect(charts.built.at(-1)!.compare).toBe(true));
    const { x, ys } = charts.last;
    // Laid at the window's start: the first dashed column within a column or two of it.
    const dashed = x.filter((_, i) => ys[1]![i] !== null).map((t) => (t! - T0) / 1000);
    const start = 600 - windowMs / 1000;
    expect(dashed.length).toBeGreaterThan(0);
    expect(dashed[0]).toBeGreaterThanOrEqual(start);
    expect(dashed[0]).toBeLessThanOrEqual(start + 2);
  });
});
