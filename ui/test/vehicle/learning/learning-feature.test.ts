// @vitest-environment happy-dom
// The panel registered with the shell inside a vehicle view: where it is drawn, which messages
// reach it and when it renders.
import { afterEach, describe, expect, it } from "vitest";
import type { AppContext, Feature } from "../../../kit/feature";
import { type KeyValueStore, MemoryStore } from "../../../kit/local-store";
import type { DeviceMessage } from "../../../protocol/messages";
import { createFeatures, startApp } from "../../../shell/app";
import { handleSerialEvent } from "../../../shell/connection-bar";
import type { Shell } from "../../../shell/shell";
import { LearningFeature } from "../../../vehicle/learning/learning-feature";
import type { VehicleProfile } from "../../../vehicle/profile";
import { deviceLine, FakeHost } from "../../shell/harness";
import { FakeClock } from "../../support/fake-clock";
import { ecu, profile } from "../fixtures";

// Stands in for the vehicle setup view: its section, its active profile and its message slot.
class VehicleStandIn implements Feature {
  active: VehicleProfile | null = profile({ id: "p-f", ecus: [ecu({ supported: [5], observed: [], metrics: [] })] });
  discovering = false;
  readonly seen: string[] = [];
  readonly views = [
    {
      id: "vehicle",
      title: "Vehicle setup",
      icon: "M4 4h16v16H4z",
      section: "workspace" as const,
      position: 40,
      markup: '<section id="vehicle" class="view" hidden><p class="setup-heading">Vehicle</p></section>',
      render: () => undefined,
    },
  ];
  readonly consumer = {
    slot: "setup" as const,
    consumer: { packet: (m: DeviceMessage) => void this.seen.push(`setup:${m.type}`) },
  };
}

let shell: Shell | null = null;
afterEach(() => shell?.stopRenderTimer());

function start(): { vehicle: VehicleStandIn } {
  document.body.innerHTML = '<div id="app"></div>';
  const vehicle = new VehicleStandIn();
  shell = startApp(document.getElementById("app"), {
    host: new FakeHost(),
    desktop: true,
    clock: new FakeClock(),
    store: new MemoryStore(),
    features: (ctx: AppContext, s: KeyValueStore) => {
      const learning = new LearningFeature({
        clock: ctx.clock,
        store: s,
        profile: () => vehicle.active,
        connected: () => ctx.connected(),
        running: () => vehicle.discovering,
        send: (command) => ctx.send(command),
        enable: () => undefined,
        container: () => document.getElementById("vehicle")!,
      });
      return [...createFeatures(ctx, s).list, vehicle, learning];
    },
  });
  return { vehicle };
}

describe("the learning feature", () => {
  it("draws the panel at the end of the vehicle view once that view is shown", () => {
    start();
    const section = document.getElementById("vehicle")!;
    expect(section.lastElementChild?.className).toBe("card learning-panel");
    shell!.navigate("vehicle");
    expect(document.querySelector('#learning-rows tr[data-row="2024:5"]')).not.toBeNull();
  });

  it("learns from device messages after the setup view has seen them", async () => {
    const { vehicle } = start();
    shell!.navigate("vehicle");
    shell!.link.connected = true;
    shell!.renderApp();
    document.getElementById("learning-scan")!.click();
    await expect.poll(() => document.getElementById("learning-message")?.textContent).toBe(
      "Collecting another 60-second window. Learning continues across scans.",
    );
    const line = deviceLine({ type: "value", ts_ms: 0, ecu: 2024, pid: 5, key: "coolant", name: "Coolant", unit: "°C", value: 80, min: -40, max: 215 });
    handleSerialEvent(shell!, { connection: shell!.link.generation, kind: "line", line });
    shell!.renderApp();
    expect(vehicle.seen).toEqual(["setup:value"]);
    expect(document.querySelector('#learning-rows tr[data-row="2024:5"]')?.textContent).toContain(
      "80.0–80.0 °C · 1 samples",
    );
  });
});
