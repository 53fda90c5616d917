// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";
import { deviceLine, type Harness, makeShell, statusLine } from "../shell/harness";
import { profile } from "../vehicle/fixtures";
import { setLinkUp } from "../support/link";
import { customReading } from "../support/custom-reading";

const PROFILES_KEY = "zelkobd.vehicle-profiles.v1";
const KEY = "custom_gearbox-oil";
const GEARBOX = customReading();

let h: Harness;

const reply = (a: number) =>
  deviceLine({ type: "custom_reply", ts_ms: 0, header: 0x7e1, request: "221154", ecu: 0x7e9, data: [a] });

function feed(...lines: string[]): void {
  for (const line of lines) h.shell.store.handleDeviceLine(line);
  h.shell.renderApp();
}

const card = () => document.querySelector<HTMLElement>(`.widget-card[data-key="${KEY}"]`);
const choice = () => document.querySelector<HTMLElement>(`.widget-choice[data-key="${KEY}"]`);
const settle = async () => {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
};

describe("a vehicle's custom reading on the dashboard", { timeout: 60_000 }, () => {
  beforeEach(async () => {
    localStorage.clear();
    localStorage.setItem(PROFILES_KEY, JSON.stringify([profile({ id: "a", customReadings: [GEARBOX] })]));
    h = makeShell();
    setLinkUp(h.shell.link, true);
    h.shell.navigate("vehicle");
    h.shell.renderApp();
    document.querySelector<HTMLButtonElement>('[data-use-profile="a"]')!.click();
    await settle();
    h.shell.navigate("overview");
  });

  it("is a widget to choose, a card with the figure its formula gives, and an alarm", () => {
    document.getElementById("dashboard-settings")!.click();
    expect(choice()?.textContent).toContain("Gearbox oil temperature");
    const box = choice()!.querySelector<HTMLInputElement>('input[type="checkbox"]')!;
    box.checked = true;
    box.dispatchEvent(new Event("change", { bubbles: true }));
    feed(statusLine(), reply(0x5a));
    expect(card()?.querySelector(".digital-readout")?.textContent).toBe("50°C");
    expect(card()?.querySelector(".widget-meta")?.textContent).toBe("ECU 7E9 · 0s ago");

    const high = choice()!.querySelector<HTMLInputElement>('.alarm-input[data-field="high"]')!;
    high.value = "100";
    high.dispatchEvent(new Event("change", { bubbles: true }));
    feed(reply(150));
    expect(card()?.classList.contains("in-alarm")).toBe(true);
    expect([...document.querySelectorAll("#alarm-announcements p")].map((p) => p.textContent)).toEqual([
      "Gearbox oil temperature above 100 °C. Now 110 °C.",
    ]);
  });
});
