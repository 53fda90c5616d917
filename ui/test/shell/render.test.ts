// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { LocaleCount } from "../../dashboard/status-panel";
import { button, deviceLine, fakeRecording, fakeSetup, type Harness, makeShell, statusLine, text } from "./harness";
import type { Link } from "../../shell/link";
import { setLinkUp } from "../support/link";

let h: Harness;
const has = (id: string, cls: string) => document.getElementById(id)!.classList.contains(cls);
const health = () => ({
  symbol: document.querySelector(".health-symbol")!.textContent,
  bad: document.querySelector(".health-symbol")!.classList.contains("bad"),
  title: document.querySelector(".health-hero-title")!.textContent,
  text: document.querySelector(".health-hero-text")!.textContent,
  note: document.querySelector<HTMLElement>(".health-note")!.hidden
    ? null
    : document.querySelector(".health-note")!.textContent,
  figures: [...document.querySelectorAll(".figure-value")].map((e) => e.textContent),
  rows: [...document.querySelectorAll<HTMLElement>(".data-row")].filter((r) => !r.hidden).map((r) => r.textContent),
});

beforeEach(() => {
  h = makeShell();
  h.shell.navigate("overview");
});

// Each case: link flags (a connected link has said hello unless `hello` is false), status fields
// (null: none since the clear), status age in ms.
const cases: {
  name: string;
  connected: boolean;
  hello?: boolean;
  status: Record<string, unknown> | null;
  age?: number;
  pill: string;
  session: string;
  sessionLive: boolean;
  caption: string;
  hero: [string, boolean, string];
  footer: string;
}[] = [
  {
    name: "not connected",
    connected: false,
    status: null,
    pill: "Not connected",
    session: "Waiting for interface",
    sessionLive: false,
    caption: "OFFLINE",
    hero: ["○", false, "Waiting for telemetry"],
    footer: "Ready when you are",
  },
  {
    name: "open, before the hello",
    connected: true,
    hello: false,
    status: null,
    pill: "Port open · waiting for the interface",
    session: "Waiting for firmware",
    sessionLive: false,
    caption: "OFFLINE",
    hero: ["○", false, "Waiting for telemetry"],
    footer: "Interface open · awaiting firmware",
  },
  {
    name: "connected, no status yet",
    connected: true,
    status: null,
    pill: "Interface connected",
    session: "Waiting for firmware",
    sessionLive: false,
    caption: "OFFLINE",
    hero: ["○", false, "Waiting for telemetry"],
    footer: "Interface open · awaiting firmware",
  },
  {
    name: "live",
    connected: true,
    status: {},
    age: 2500,
    pill: "Interface connected",
    session: "Live acquisition",
    sessionLive: true,
    caption: "CONNECTED",
    hero: ["✓", false, "Interface responding"],
    footer: "Last status 2s ago · receiving",
  },
  {
    name: "bus_state 2 without error counts",
    connected: true,
    status: { bus_state: 2 },
    pill: "Interface connected",
    session: "CAN errors detected",
    sessionLive: false,
    caption: "CHECK CAN0",
    hero: ["!", true, "Check the CAN connection"],
    footer: "Last status 0s ago · receiving",
  },
  {
    name: "paused with CAN errors",
    connected: true,
    status: { paused: true, tx_errors: 2, rx_errors: 1 },
    pill: "Interface connected",
    session: "Scan paused",
    sessionLive: false,
    caption: "CHECK CAN0",
    hero: ["!", true, "Check the CAN connection"],
    footer: "Last status 0s ago · scan paused",
  },
  {
    name: "status older than 4 s",
    connected: true,
    status: {},
    age: 4000,
    pill: "Interface connected",
    session: "Waiting for firmware",
    sessionLive: false,
    caption: "OFFLINE",
    hero: ["○", false, "Waiting for telemetry"],
    footer: "Interface open · awaiting firmware",
  },
  {
    name: "disconnected with a CAN fault kept",
    connected: false,
    status: { rx_errors: 1 },
    pill: "Not connected",
    session: "Waiting for interface",
    sessionLive: false,
    caption: "OFFLINE",
    hero: ["○", true, "Waiting for telemetry"],
    footer: "Ready when you are",
  },
];

describe("renderApp texts", () => {
  it.each(cases)("$name", (c) => {
    setLinkUp(h.shell.link, c.connected);
    const greeted = c.connected && c.hello !== false;
    if (greeted) h.shell.takeLinkLine(deviceLine({ type: "hello", device: "Lomex", firmware: "2.3.1" }));
    if (c.status) h.shell.takeLinkLine(statusLine(c.status));
    h.clock.now += c.age ?? 0;
    h.shell.renderApp();
    expect(text("connection-pill")).toBe(c.pill);
    expect(has("connection-pill", "online")).toBe(greeted);
    expect(text("session-text")).toBe(c.session);
    expect(has("session-dot", "live")).toBe(c.sessionLive);
    expect(text("health-caption")).toBe(c.caption);
    const { symbol, bad, title } = health();
    expect([symbol, bad, title]).toEqual(c.hero);
    expect(text("footer-state")).toBe(c.footer);
    expect(has("footer-dot", "live")).toBe(c.caption !== "OFFLINE");
  });

  it("shows figures and rows from the last status, and dashes without one", () => {
    h.shell.renderApp();
    expect(health().figures).toEqual(["—", "—", "—"]);
    expect(health().rows).toEqual(["CAN frames / RX missed—"]);

    setLinkUp(h.shell.link, true);
    h.shell.takeLinkLine(statusLine({ tx_errors: 2, rx_errors: 3, ble_ready: true, ble_connected: true }));
    h.shell.takeLinkLine(deviceLine({ type: "supported", ecu: 2024, page: 0, mask: 0x00180000 }));
    h.shell.renderApp();
    const grouped = (1234567).toLocaleString();
    expect(health().figures).toEqual([(4321).toLocaleString(), "5", "2"]);
    expect(health().rows).toEqual([
      `CAN frames / RX missed${grouped} / 3`,
      "Bluetooth LE / dropped recordsConnected / 0",
    ]);
  });

  it("says what an adapter cannot report instead of showing zeros", () => {
    setLinkUp(h.shell.link, true);
    h.shell.takeLinkLine(deviceLine({ type: "status", ts_ms: 1, ecu: 2024, requests: 9, replies: 8, paused: false }));
    h.shell.renderApp();
    expect(health().figures).toEqual(["8", "Not reported by this adapter", "—"]);
    expect(health().rows).toEqual(["CAN frames / RX missedNot reported by this adapter"]);
    expect(health().title).toBe("Interface responding");
    h.shell.takeLinkLine(
      deviceLine({ type: "hello", device: "ELM327 v1.5", firmware: "1.5", link: "elm327", protocol: "ISO 9141-2" }),
    );
    h.shell.store.clearLive();
    h.shell.takeLinkLine(deviceLine({ type: "status", ts_ms: 2, ecu: 2024, requests: 9, replies: 8, paused: false }));
    h.shell.renderApp();
    expect(health().text).toBe("ELM327 v1.5 · ISO 9141-2");
    expect(health().note).toBeNull();
    h.shell.takeLinkLine(
      deviceLine({ type: "status", ts_ms: 3, ecu: 2024, requests: 9, replies: 8, paused: false, one_pid: true }),
    );
    h.shell.renderApp();
    expect(health().note).toBe("This vehicle answers one reading a request");
  });

  it.each([
    ["the interface", { device: "Lomex", firmware: "2.3.1" }, "CHECK CAN0", "Check ignition and CAN0 RW switch."],
    [
      "an ELM327",
      { device: "ELM327 v1.5", firmware: "1.5", link: "elm327", protocol: "ISO 15765-4 (CAN 11/500)" },
      "CHECK ADAPTER",
      "Check ignition and that the adapter is plugged in.",
    ],
  ])("with CAN errors over %s, says what to check on it", (_, hello, caption, hint) => {
    setLinkUp(h.shell.link, true);
    h.shell.takeLinkLine(deviceLine({ type: "hello", ...hello }));
    h.shell.takeLinkLine(statusLine({ bus_state: 2 }));
    h.shell.renderApp();
    expect([text("health-caption"), health().title, health().text]).toEqual([
      caption,
      "Check the CAN connection",
      hint,
    ]);
  });

  it("while an adapter reaches the vehicle, says it is connected, and asks for the interface once the link is gone", () => {
    const waiting = () => [health().title, health().text];
    setLinkUp(h.shell.link, true);
    h.shell.takeLinkLine(
      deviceLine({ type: "hello", device: "ELM327 v1.5", firmware: "1.5", link: "elm327", protocol: "ISO 9141-2" }),
    );
    h.shell.renderApp();
    expect(waiting()).toEqual([
      "Waiting for telemetry",
      "The adapter is connected. Keep the ignition on while it reaches the vehicle.",
    ]);
    setLinkUp(h.shell.link, false);
    h.shell.renderAll();
    expect(waiting()).toEqual(["Waiting for telemetry", "Connect the USB interface to begin."]);
  });

  it("counts an adapter's failed and unreadable answers as link errors", () => {
    setLinkUp(h.shell.link, true);
    for (const [link_errors, shown] of [
      [0, "0"],
      [1234, (1234).toLocaleString()],
    ] as const) {
      h.shell.takeLinkLine(
        deviceLine({ type: "status", ts_ms: 1, ecu: 2024, requests: 9, replies: 8, paused: false, link_errors }),
      );
      h.shell.renderApp();
      expect(health().rows).toEqual([
        "CAN frames / RX missedNot reported by this adapter",
        `Adapter link errors${shown}`,
      ]);
    }
  });

  it.each([
    [{ ble_ready: false }, null],
    // A USB interface that only advertises, with nothing connected, sent or dropped.
    [{ ble_ready: true, ble_connected: false, ble_subscribed: false, ble_sent: 0, ble_dropped: 0 }, null],
    [{ ble_ready: true, ble_subscribed: true, ble_connected: true, ble_dropped: 12 }, "Streaming / 12"],
    [{ ble_ready: true, ble_connected: true }, "Connected / 0"],
    [{ ble_ready: true, ble_sent: 40, ble_dropped: 3 }, "Advertising / 3"],
  ])("Bluetooth row for %j", (fields, value) => {
    h.shell.takeLinkLine(statusLine(fields));
    h.shell.renderApp();
    expect(health().rows.slice(1)).toEqual(value === null ? [] : [`Bluetooth LE / dropped records${value}`]);
  });

  it("shows the device label as text in the hero", () => {
    setLinkUp(h.shell.link, true);
    h.shell.takeLinkLine(deviceLine({ type: "hello", device: "<img src=x onerror=alert(1)>", firmware: "2" }));
    h.shell.takeLinkLine(statusLine());
    h.shell.renderApp();
    expect(health().text).toBe("<img src=x onerror=alert(1)> · firmware 2");
    expect(document.querySelector("#health img")).toBeNull();
  });

  it.each([
    [false, null, false, "NOT CONNECTED"],
    [true, null, false, "DISCOVERING ECUS"],
    [true, -1, false, "DISCOVERING ECUS"],
    [true, -1, true, "SCAN PAUSED"],
    [true, 2025, false, "ECU 7E9 · MODE 01"],
    [true, 2025, true, "ECU 7E9 · MODE 01"],
  ])("ECU label with the link up %s, status ecu %s and paused %s", (up, ecu, paused, label) => {
    setLinkUp(h.shell.link, up);
    h.shell.invalidateAll();
    if (ecu !== null) h.shell.takeLinkLine(statusLine({ ecu, paused }));
    h.shell.renderApp();
    expect(text("ecu-label")).toBe(label);
  });

  it("counts distinct raw payloads in the signals badge", () => {
    for (const [ecu, pid] of [
      [2024, 12],
      [2024, 12],
      [2025, 12],
      [2024, 13],
    ]) {
      h.shell.takeLinkLine(deviceLine({ type: "obd", ecu, pid, ts_ms: 0, data: "41" }));
    }
    h.shell.renderApp();
    expect(text("signal-count")).toBe("3");
  });
});

describe("renderApp controls", () => {
  const states = () =>
    Object.fromEntries(
      ["connect", "port", "refresh", "start", "pause", "record"].map((id) => [id, button(id).disabled]),
    );

  it.each([
    ["idle", () => {}, { connect: false, port: false, refresh: false, start: true, pause: true, record: true }],
    [
      "connected",
      (link: Link) => setLinkUp(link, true),
      { connect: false, port: true, refresh: false, start: false, pause: false, record: true },
    ],
    [
      "connecting",
      (link: Link) => link.begin(),
      { connect: true, port: true, refresh: true, start: true, pause: true, record: true },
    ],
  ])("%s", (_, bring, disabled) => {
    bring(h.shell.link);
    h.shell.renderApp();
    expect(states()).toEqual(disabled);
  });

  it("holds Pause while paused and everything while a discovery runs", () => {
    setLinkUp(h.shell.link, true);
    h.shell.takeLinkLine(statusLine({ paused: true }));
    h.shell.renderApp();
    expect(button("pause").disabled).toBe(true);
    h.shell.register(fakeRecording({ hasDeviceIdentity: () => true }));
    h.shell.renderApp();
    expect(button("record").disabled).toBe(false);
    h.shell.register(fakeSetup({ running: () => true }));
    h.shell.renderApp();
    expect([button("start").disabled, button("pause").disabled, button("record").disabled]).toEqual([true, true, true]);
  });

  it("reads Stop recording and blocks Start while recording", () => {
    setLinkUp(h.shell.link, true);
    h.shell.register(
      fakeRecording({ recording: () => true, hasDeviceIdentity: () => true, statusText: () => "Recording 3 payloads" }),
    );
    h.shell.renderApp();
    expect([text("record"), button("start").disabled, text("recording-status")]).toEqual([
      "Stop recording",
      true,
      "Recording 3 payloads",
    ]);
  });

  it("keeps Connect and refresh disabled in the preview", () => {
    h = makeShell(false);
    h.shell.renderApp();
    expect([button("connect").disabled, button("refresh").disabled]).toEqual([true, true]);
  });
});

describe("navigate", () => {
  it.each([
    ["overview", "Live dashboard", ["dashboard"]],
    ["signals", "All OBD signals", ["signals"]],
    ["terminal", "Serial console", ["console"]],
    ["nowhere", "ZelkOBD", []],
  ])("%s shows its section, title and only its view", (view, title, drawn) => {
    h.drawn.length = 0;
    h.shell.navigate(view);
    expect(text("page-title")).toBe(title);
    const visible = [...document.querySelectorAll<HTMLElement>(".view")].filter((s) => !s.hidden).map((s) => s.id);
    expect(visible).toEqual(view === "nowhere" ? [] : [view]);
    const active = [...document.querySelectorAll<HTMLElement>(".nav.active")].map((b) => b.dataset.view);
    expect(active).toEqual(view === "nowhere" ? [] : [view]);
    expect(h.drawn).toEqual(drawn);
  });
});

describe("locale-grouped figures", () => {
  it.each([
    [["C"], "9,279"],
    [["en-US-u-va-posix"], "9,279"],
    [["de-DE"], "9.279"],
    [[], "9,279"],
  ])("languages %j group 9279 as %s", (languages, grouped) => {
    const spy = vi.spyOn(navigator, "languages", "get").mockReturnValue(languages);
    expect(new LocaleCount().text(9279)).toBe(grouped);
    spy.mockRestore();
  });
});
