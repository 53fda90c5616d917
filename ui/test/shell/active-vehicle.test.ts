// @vitest-environment happy-dom
// The live store computes with the vehicle in use: the active profile's fuel reaches the figures
// derived from air flow.
import { describe, expect, it } from "vitest";
import type { Fuel } from "../../protocol/readings";
import { profile } from "../vehicle/fixtures";
import { setLinkUp } from "../support/link";
import { deviceLine, makeShell, statusLine } from "./harness";

const PROFILES_KEY = "zelkobd.vehicle-profiles.v1";
// 10 g/s of air: petrol 10 / 14.7 / 745 × 3600, diesel 10 / 14.5 / 832 × 3600 litres an hour.
const PETROL_FLOW = (10 / 14.7 / 745) * 3600;
const DIESEL_FLOW = (10 / 14.5 / 832) * 3600;

const settle = async () => {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
};

describe("the vehicle in use", () => {
  it.each<[string, Fuel | null, number]>([
    ["no profile in use: petrol", null, PETROL_FLOW],
    ["a petrol profile", "petrol", PETROL_FLOW],
    ["a diesel profile", "diesel", DIESEL_FLOW],
  ])("%s gives the fuel flow from air flow", async (_, fuel, flow) => {
    localStorage.clear();
    if (fuel) localStorage.setItem(PROFILES_KEY, JSON.stringify([profile({ id: "a", fuel })]));
    const h = makeShell();
    setLinkUp(h.shell.link, true);
    if (fuel) {
      h.shell.navigate("vehicle");
      h.shell.renderApp();
      document.querySelector<HTMLButtonElement>('[data-use-profile="a"]')!.click();
      await settle();
      expect(h.features.vehicle.profile()?.fuel).toBe(fuel);
    }
    h.shell.takeLinkLine(statusLine());
    h.shell.takeLinkLine(
      deviceLine({
        type: "value",
        ts_ms: 0,
        ecu: 0x7e8,
        pid: 0x10,
        key: "maf",
        name: "MAF",
        unit: "g/s",
        value: 10,
        min: 0,
        max: 655,
      }),
    );
    expect(h.shell.store.findReading("fuel_flow")?.value).toBeCloseTo(flow, 6);
  });
});
