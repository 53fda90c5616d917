// @vitest-environment happy-dom
// What the clock alone draws: the age labels when their text changes, at most once a second, and
// nothing at all when time changes nothing on screen.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { DEFAULT_KEYS } from "../../dashboard/widget-specs";
import { MemoryStore } from "../../kit/local-store";
import { startApp } from "../../shell/app";
import { handleSerialEvent } from "../../shell/connection-bar";
import { CLOCK_SLACK_MS } from "../../shell/render-scheduler";
import type { Shell } from "../../shell/shell";
import { FakeClock } from "../support/fake-clock";
import { deviceLine, FakeHost, statusLine } from "./harness";
import { setLinkUp } from "../support/link";

let shell: Shell | null = null;
let clock: WakeCountingClock;
let observer: MutationObserver | null = null;

// Counts the one-shot timers that fired: each is a wake of the page.
class WakeCountingClock extends FakeClock {
  wakes = 0;
  override setTimeout(callback: () => void, ms: number) {
    return super.setTimeout(() => {
      this.wakes += 1;
      callback();
    }, ms);
  }
}

function start(): Shell {
  document.body.innerHTML = '<div id="app"></div>';
  clock = new WakeCountingClock();
  shell = startApp(document.getElementById("app"), {
    host: new FakeHost(),
    desktop: true,
    clock,
    store: new MemoryStore(),
  });
  return shell!;
}

// Lines of the current generation, as the connection bar hands them over.
function receive(...lines: string[]): void {
  for (const line of lines) handleSerialEvent(shell!, { connection: shell!.link.generation, kind: "line", line });
}

const value = (key: string, pid: number, v: number) =>
  deviceLine({ type: "value", ts_ms: 0, ecu: 2024, pid, key, name: key, unit: "u", value: v, min: 0, max: 9000 });
const payload = (pid: number) => deviceLine({ type: "obd", ts_ms: 0, ecu: 2024, pid, data: "410C1AF8" });

// The elements whose content or attributes changed, each with its text, since the last call.
function changes(): { id: string; text: string }[] {
  const records = observer!.takeRecords();
  const seen = new Map<Node, { id: string; text: string }>();
  for (const record of records) {
    const target =
      record.target.nodeType === Node.TEXT_NODE ? record.target.parentElement! : (record.target as Element);
    seen.set(target, { id: target.id || target.className.toString(), text: target.textContent ?? "" });
  }
  return [...seen.values()];
}

function watch(): void {
  observer = new MutationObserver(() => {});
  observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  observer?.disconnect();
  observer = null;
  shell?.stopRenderTimer();
});

const VIEWS = ["overview", "signals", "terminal", "vehicle"];

describe("the clock", () => {
  it.each(VIEWS)("draws nothing while nothing shown follows it: %s", (view) => {
    start().navigate(view);
    clock.advance(100);
    watch();
    clock.advance(60_000);
    expect(changes()).toEqual([]);
  });

  it.each(VIEWS)("rewrites only ages, once a second, when their text changes: %s", (view) => {
    const s = start();
    setLinkUp(s.link, true);
    receive(statusLine({ paused: true }), value("rpm", 12, 800), payload(12), value("coolant", 5, 90), payload(5));
    // The link goes down: the readings turn stale at once, only their ages go on.
    setLinkUp(s.link, false);
    s.renderAll();
    s.navigate(view);
    // By then the reception rates of the recording line have fallen to zero.
    clock.advance(1350);
    watch();
    for (let second = 1; second <= 5; second += 1) {
      clock.advance(1000);
      const changed = changes();
      for (const { text } of changed) expect(text).toMatch(/\d+s ago/);
      if (view === "overview" || view === "signals") expect(changed).toHaveLength(2);
      else expect(changed).toEqual([]);
    }
  });

  it("follows the live/not-live rule and the footer's age while live, then stops when the status stream ends", () => {
    const s = start();
    setLinkUp(s.link, true);
    receive(statusLine());
    s.navigate("terminal");
    clock.advance(100);
    watch();
    const footer: string[] = [];
    for (let t = 0; t < 8; t += 1) {
      clock.advance(1000);
      for (const { id, text } of changes()) if (id === "footer-state") footer.push(text);
    }
    expect(footer).toEqual([
      "Last status 1s ago · receiving",
      "Last status 2s ago · receiving",
      "Last status 3s ago · receiving",
      "Interface open · awaiting firmware",
    ]);
    clock.advance(60_000);
    expect(changes()).toEqual([]);
  });

  it("turns every card's age over in one frame a second, however their readings fell in the second, and draws nothing between", () => {
    const s = start();
    setLinkUp(s.link, true);
    s.navigate("overview");
    // Fourteen readings, each at its own fraction of a second, then a paused scan whose status
    // comes once a second at yet another fraction.
    const received = new Map<string, number>();
    DEFAULT_KEYS.forEach((key, i) => {
      clock.advance(71);
      receive(statusLine({ paused: true }), value(key, i + 1, 10 + i), payload(12));
      received.set(key, clock.now());
    });
    expect(received.size).toBe(14);
    clock.advance(1000 - (clock.now() % 1000) + 370);
    receive(statusLine({ paused: true }));
    clock.advance(200);
    watch();
    const ticks: number[] = [];
    for (let step = 0; step < 600; step += 1) {
      clock.advance(10);
      if (clock.now() % 1000 === 370) receive(statusLine({ paused: true }));
      const changed = changes();
      if (changed.length === 0) continue;
      // Nothing else on screen moves between the ticks either (the recording line's rates).
      ticks.push(clock.now());
      const metas = changed.filter(({ id }) => id === "widget-meta");
      expect(metas).toHaveLength(14);
      // The whole second the frame shows, drawn a little after it.
      const tick = clock.now() - CLOCK_SLACK_MS;
      for (const card of document.querySelectorAll<HTMLElement>("#overview .widget-card")) {
        const age = Math.floor((tick - received.get(card.dataset.key!)!) / 1000);
        expect(card.querySelector(".widget-meta")?.textContent).toBe(`ECU 7E8 · ${age}s ago`);
      }
    }
    expect(ticks).toHaveLength(6);
    for (const tick of ticks) expect(tick % 1000).toBe(CLOCK_SLACK_MS);
  });

  it("draws nothing while the page is hidden, then draws what came once shown", () => {
    const host = new FakeHost();
    document.body.innerHTML = '<div id="app"></div>';
    clock = new WakeCountingClock();
    shell = startApp(document.getElementById("app"), { host, desktop: true, clock, store: new MemoryStore() });
    const s = shell!;
    setLinkUp(s.link, true);
    s.navigate("overview");
    receive(statusLine(), value("rpm", 12, 800), payload(12));
    clock.advance(1000);
    const setVisibility = (state: "visible" | "hidden") => {
      Object.defineProperty(document, "visibilityState", { value: state, configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));
    };
    try {
      setVisibility("hidden");
      expect(host.commands("set_page_visibility")).toEqual([{ state: "hidden" }]);
      watch();
      for (let second = 0; second < 5; second += 1) {
        receive(statusLine(), value("rpm", 12, 900 + second), payload(12));
        clock.advance(1000);
      }
      expect(changes()).toEqual([]);

      setVisibility("visible");
      expect(host.commands("set_page_visibility")).toEqual([{ state: "hidden" }, { state: "visible" }]);
      const rpm = document.querySelector<HTMLElement>('#overview .widget-card[data-key="rpm"]');
      expect(rpm?.textContent).toContain("904");
      expect(changes().length).toBeGreaterThan(0);
    } finally {
      Reflect.deleteProperty(document, "visibilityState");
    }
  });

  it("leaves ages to the frames that lines bring while they come every 100 ms, waking for no frame of its own", () => {
    const s = start();
    setLinkUp(s.link, true);
    s.navigate("overview");
    // Coolant comes once, engine speed with every delivery, a status once a second.
    receive(statusLine(), value("coolant", 5, 90));
    const deliveries = 60;
    clock.advance(1000 - (clock.now() % 1000) + 40);
    const wakesBefore = clock.wakes;
    for (let i = 0; i < deliveries; i += 1) {
      receive(...(i % 10 === 0 ? [statusLine()] : []), value("rpm", 12, 800 + i));
      clock.advance(100);
    }
    // One wake a delivery, for the frame it asked for.
    expect(clock.wakes - wakesBefore).toBe(deliveries);
    const coolant = document.querySelector<HTMLElement>('#overview .widget-card[data-key="coolant"] .widget-meta');
    expect(coolant?.textContent).toBe("ECU 7E8 · 6s ago");
  });

  it("draws nothing once stopped, not even for lines that arrive later", () => {
    const s = start();
    setLinkUp(s.link, true);
    s.navigate("overview");
    clock.advance(100);
    s.stopRenderTimer();
    watch();
    receive(statusLine(), value("rpm", 12, 900), payload(12));
    clock.advance(5000);
    expect(changes()).toEqual([]);
  });
});
