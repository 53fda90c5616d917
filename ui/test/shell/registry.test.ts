// @vitest-environment happy-dom
// A feature added in the composition root: where it shows up, when it renders, what it receives.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppContext, Feature, FeatureView } from "../../kit/feature";
import { MemoryStore } from "../../kit/local-store";
import type { DeviceMessage } from "../../protocol/messages";
import { createFeatures, startApp } from "../../shell/app";
import { handleSerialEvent } from "../../shell/connection-bar";
import type { Shell } from "../../shell/shell";
import { FakeClock } from "../support/fake-clock";
import { profile } from "../vehicle/fixtures";
import { button, FakeHost, statusLine, text } from "./harness";
import { setLinkUp } from "../support/link";
// The store key as it stands in the local store, written out.
const PROFILES_KEY = "zelkobd.vehicle-profiles.v1";

const PROBE_ICON = "M4 4h16v16H4z";

class ProbeFeature implements Feature {
  readonly renders: string[] = [];
  follows = false;
  readonly views: FeatureView[];

  constructor(private readonly ctx: AppContext) {
    this.views = [
      {
        id: "probe",
        title: "Probe view",
        icon: PROBE_ICON,
        section: "workspace" as const,
        position: 25,
        markup: '<section id="probe" class="view" hidden><p id="probe-text"></p></section>',
        badge: { id: "probe-count", text: () => String(this.ctx.store.consoleLines.size) },
        render: () => void this.renders.push(this.ctx.currentView()),
        followsClock: () => this.follows,
      },
    ];
  }

  // Its state changed.
  ask(): void {
    this.ctx.requestRender(this);
  }
}

// A consumer that notes its name for every message it is handed.
function consumer(name: string, seen: string[]): Feature {
  return { consumer: { packet: (m: DeviceMessage) => void seen.push(`${name}:${m.type}`) } };
}

let shell: Shell | null = null;
let clock: FakeClock;
let probe: ProbeFeature;
const seen: string[] = [];

function start(
  extra: (ctx: AppContext) => Feature[] = () => [],
  host = new FakeHost(),
  store = new MemoryStore(),
): FakeHost {
  document.body.innerHTML = '<div id="app"></div>';
  clock = new FakeClock();
  seen.length = 0;
  shell = startApp(document.getElementById("app"), {
    host,
    desktop: true,
    clock,
    store,
    features: (ctx, store) => {
      probe = new ProbeFeature(ctx);
      const made = createFeatures(ctx, store);
      // The real recording feature would own the Record button before any test feature.
      return [...made.list.filter((feature) => feature !== made.recording), probe, ...extra(ctx)];
    },
  });
  return host;
}

const line = (text = statusLine()) => ({ connection: 0, kind: "line", line: text });
const closed = () => ({ connection: 0, kind: "closed", line: "" });

const navViews = () => [...document.querySelectorAll<HTMLElement>(".sidebar-nav .nav")].map((b) => b.dataset.view);
const sections = () => [...document.querySelectorAll<HTMLElement>(".main-column > .view")].map((s) => s.id);

beforeEach(() => localStorage.clear());
afterEach(() => shell?.stopRenderTimer());

describe("a registered feature", () => {
  it("appears in navigation and the page in its position, with its icon, name and badge", () => {
    start();
    expect(navViews()).toEqual([
      "overview",
      "trends",
      "probe",
      "signals",
      "diagnostics",
      "terminal",
      "recordings",
      "vehicle",
    ]);
    expect(sections()).toEqual([
      "overview",
      "trends",
      "probe",
      "signals",
      "diagnostics",
      "terminal",
      "recordings",
      "vehicle",
    ]);
    const nav = document.querySelector<HTMLElement>('.nav[data-view="probe"]')!;
    expect([nav.querySelector(".nav-label")!.textContent, nav.querySelector("svg path")!.getAttribute("d")]).toEqual([
      "Probe view",
      PROBE_ICON,
    ]);
    expect(nav.getAttribute("aria-label")).toBe("Probe view");
    handleSerialEvent(shell!, { connection: 0, kind: "line", line: statusLine() });
    clock.advance(100);
    expect(text("probe-count")).toBe("1");
  });

  it("renders only while it is the current view: when opened and when it asks, once per frame", () => {
    start();
    probe.ask();
    clock.advance(1000);
    expect(probe.renders).toEqual([]);
    document.querySelector<HTMLElement>('.nav[data-view="probe"]')!.click();
    expect([text("page-title"), document.getElementById("probe")!.hidden]).toEqual(["Probe view", false]);
    expect(probe.renders).toHaveLength(1);
    // The periodic frame and other features' requests leave it alone.
    clock.advance(1000);
    shell!.scheduleRender();
    clock.advance(100);
    expect(probe.renders).toHaveLength(1);
    probe.ask();
    probe.ask();
    clock.advance(99);
    expect(probe.renders).toHaveLength(1);
    clock.advance(1);
    expect(probe.renders).toEqual(["probe", "probe"]);
    shell!.navigate("signals");
    probe.ask();
    clock.advance(1000);
    expect(probe.renders).toHaveLength(2);
  });

  it("is drawn with the periodic frame while shown and while it follows the clock", () => {
    start();
    probe.follows = true;
    shell!.startRenderTimer();
    shell!.navigate("probe");
    clock.advance(1000);
    expect(probe.renders).toHaveLength(3);
    probe.follows = false;
    clock.advance(1000);
    expect(probe.renders).toHaveLength(3);
    probe.follows = true;
    shell!.navigate("signals");
    clock.advance(1000);
    expect(probe.renders).toHaveLength(3);
  });

  it("receives device messages in registration order", () => {
    start(() => [consumer("third", seen), consumer("fourth", seen)]);
    handleSerialEvent(shell!, { connection: 0, kind: "line", line: statusLine() });
    expect(seen).toEqual(["third:status", "fourth:status"]);
  });

  it("may choose the start-up view", () => {
    // With a vehicle saved, vehicle setup leaves the choice to others.
    const store = new MemoryStore();
    store.setItem(PROFILES_KEY, JSON.stringify([profile()]));
    start((ctx) => [{ initialView: () => (ctx.desktop ? "probe" : null) }], new FakeHost(), store);
    expect([shell!.currentView(), text("page-title")]).toEqual(["probe", "Probe view"]);
  });

  it("may not take a view id that is already registered", () => {
    expect(() => start(() => [{ views: [{ ...probe.views[0]!, position: 90 }] }])).toThrow(
      "View probe is registered twice",
    );
  });
});

describe("a feature that throws", () => {
  const boom = (where: string) => () => {
    throw new Error(`${where} broke`);
  };

  it.each<[string, Feature, (host: FakeHost) => void | Promise<void>]>([
    ["on attach", { attach: boom("attach") }, () => undefined],
    ["on render", { renderAlways: boom("render") }, () => shell!.renderAll()],
    ["on a device message", { consumer: { packet: boom("packet") } }, (host) => host.emit("serial-event", line())],
    ["on a link hook", { link: { interrupted: boom("interrupted") } }, (host) => host.emit("serial-event", closed())],
    ["on its scan hook", { scan: { ownsScan: boom("ownsScan") } }, () => shell!.renderAll()],
  ])("%s shows the error and the others keep working", async (_where, broken, act) => {
    const after: string[] = [];
    const ports = new FakeHost();
    ports.replies.set("list_ports", []);
    const host = start(() => [broken, consumer("after", after)], ports);
    await vi.waitFor(() => expect(host.commands("list_ports")).toHaveLength(1));
    await act(host);
    expect(document.getElementById("notice")!.classList.contains("error")).toBe(true);
    expect(text("notice")).toMatch(/^Error: \w+ broke$/);
    host.emit("serial-event", line(statusLine()));
    expect(after.at(-1)).toBe("after:status");
    shell!.navigate("probe");
    expect(probe.renders.at(-1)).toBe("probe");
  });
});

describe("hooks a feature offers the connection bar", () => {
  it("Record runs the owning feature's toggle and shows its status line", async () => {
    const toggle = vi.fn(async () => undefined);
    start(() => [
      {
        record: { available: () => true, label: () => "Record to file", toggle, statusText: () => "Ready to record" },
      },
    ]);
    setLinkUp(shell!.link, true);
    shell!.renderApp();
    expect([button("record").disabled, text("recording-status")]).toEqual([false, "Ready to record"]);
    button("record").click();
    await vi.waitFor(() => expect(toggle).toHaveBeenCalledTimes(1));
  });
});
