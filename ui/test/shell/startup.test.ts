// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { startApp } from "../../shell/app";
import type { Shell } from "../../shell/shell";
import { SIDEBAR_KEY } from "../../shell/sidebar";
import { profile } from "../vehicle/fixtures";
import { FakeHost, statusLine } from "./harness";

// The texts as the user reads them, written out rather than taken from the code under test.
const PREVIEW_NOTICE =
  "Open ZelkOBD as a desktop app to access serial ports. This browser preview shows the interface only.";

const savedProfile = profile();

// Deadline for conditions that settle after promises: generous, since a loaded machine can
// take far longer than the one-second default.
const SETTLE = { timeout: 10000 };

let shell: Shell | null = null;
const root = () => document.documentElement;
const toggle = () => document.getElementById("sidebar-toggle")!;
const navNames = () =>
  [...document.querySelectorAll<HTMLElement>(".sidebar-nav .nav")].map((b) => [b.getAttribute("aria-label"), b.title]);
const noticeState = () => [
  document.getElementById("notice")!.textContent,
  document.getElementById("notice")!.classList.contains("error"),
];

function start(host = new FakeHost(), desktop = true): FakeHost {
  document.body.innerHTML = '<div id="app"></div>';
  shell = startApp(document.getElementById("app"), { host, desktop });
  return host;
}

beforeEach(() => {
  localStorage.clear();
  root().className = "";
});
afterEach(() => {
  shell?.stopRenderTimer();
  vi.restoreAllMocks();
});

describe("sidebar", () => {
  it.each([
    ["1", true],
    ["0", false],
    ["true", false],
    ["", false],
    [null, false],
  ])("stored %j starts collapsed: %s", (stored, collapsed) => {
    if (stored !== null) localStorage.setItem(SIDEBAR_KEY, stored);
    start();
    expect(root().classList.contains("obd-sidebar-collapsed")).toBe(collapsed);
    expect(root().classList.contains("zelk-desktop")).toBe(true);
    expect([toggle().getAttribute("aria-expanded"), toggle().getAttribute("aria-label"), toggle().textContent]).toEqual(
      collapsed ? ["false", "Expand sidebar", "›"] : ["true", "Collapse sidebar", "‹"],
    );
  });

  it("toggles and stores the preference", () => {
    start();
    toggle().click();
    expect([localStorage.getItem(SIDEBAR_KEY), root().classList.contains("obd-sidebar-collapsed")]).toEqual([
      "1",
      true,
    ]);
    toggle().click();
    expect([localStorage.getItem(SIDEBAR_KEY), root().classList.contains("obd-sidebar-collapsed")]).toEqual([
      "0",
      false,
    ]);
  });

  it("still toggles for this run when the store fails", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("denied");
    });
    start();
    expect(root().classList.contains("obd-sidebar-collapsed")).toBe(false);
    toggle().click();
    expect(root().classList.contains("obd-sidebar-collapsed")).toBe(true);
  });

  it("gives every navigation button an icon and its plain name, whatever the count", () => {
    start();
    document.getElementById("signal-count")!.textContent = "1234";
    toggle().click();
    expect(navNames()).toEqual([
      ["Live dashboard", "Live dashboard"],
      ["Trends", "Trends"],
      ["All OBD signals", "All OBD signals"],
      ["Diagnostics", "Diagnostics"],
      ["Serial console", "Serial console"],
      ["Recordings", "Recordings"],
      ["Vehicle setup", "Vehicle setup"],
    ]);
    const icons = [...document.querySelectorAll(".nav svg path")].map((p) => p.getAttribute("d"));
    expect(icons[4]).toBe("m4 6 6 6-6 6M13 18h7");
    expect(icons[6]).toBe("m5 9 2-5h10l2 5M3 10h18v9H3zM6 14h2m8 0h2");
    expect(document.querySelectorAll(".nav-glyph")).toHaveLength(0);
  });

  it("keeps the count beside the signals button, describing it, so the button's text is its name", () => {
    start();
    const button = document.querySelector<HTMLElement>('.nav[data-view="signals"]')!;
    const count = document.getElementById("signal-count")!;
    expect(button.contains(count)).toBe(false);
    expect(count.parentElement).toBe(button.parentElement);
    expect(button.getAttribute("aria-describedby")).toBe("signal-count");
    expect(button.textContent).toBe(button.getAttribute("aria-label"));
  });
});

describe("start-up", () => {
  it("opens vehicle setup while no vehicle is saved", () => {
    start();
    expect(document.getElementById("page-title")!.textContent).toBe("Vehicle setup");
    expect(document.getElementById("vehicle")!.hidden).toBe(false);
    // Banners follow the notice line, the last registered first: the replay bar, then the vehicle's.
    const banners = [document.getElementById("notice-line")!.nextElementSibling!];
    banners.push(banners[0]!.nextElementSibling!);
    expect(banners.map((banner) => banner.id)).toEqual(["replay-bar", "vehicle-banner"]);
  });

  it("opens the dashboard, subscribes and lists the ports inside the desktop host", async () => {
    localStorage.setItem("zelkobd.vehicle-profiles.v1", JSON.stringify([savedProfile]));
    const host = new FakeHost();
    host.replies.set("list_ports", [{ path: "/dev/ttyUSB0", label: "Lomex" }]);
    start(host);
    expect(document.getElementById("page-title")!.textContent).toBe("Live dashboard");
    await vi.waitFor(() => expect(document.getElementById("port-value")!.textContent).toBe("Lomex"), SETTLE);
    expect(host.listeners.has("serial-event")).toBe(true);
    host.emit("serial-event", { connection: 0, kind: "line", line: statusLine() });
    expect(shell!.store.lastStatus).not.toBeNull();
  });

  it("shows a failed port listing as an error", async () => {
    const host = new FakeHost();
    host.failures.set("list_ports", "Failed to list ports");
    start(host);
    await vi.waitFor(() => expect(noticeState()).toEqual(["Failed to list ports", true]), SETTLE);
  });

  it("enters preview mode outside the desktop host", async () => {
    const host = start(new FakeHost(), false);
    await vi.waitFor(() => expect(noticeState()).toEqual([PREVIEW_NOTICE, false]), SETTLE);
    expect(host.calls).toEqual([]);
    expect(host.listeners.size).toBe(0);
    expect(document.getElementById("file-log")!.hasAttribute("disabled")).toBe(true);
  });

  it("replaces an error notice's style with the next plain one", () => {
    start();
    shell!.showNotice("broken", true);
    shell!.showNotice("fine");
    expect(noticeState()).toEqual(["fine", false]);
  });
});
