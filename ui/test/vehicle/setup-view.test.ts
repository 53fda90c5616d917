// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryStore } from "../../kit/local-store";
import type { DeviceMessage } from "../../protocol/messages";
import { BANNER_MARKUP, SETUP_VIEW_MARKUP } from "../../vehicle/setup-markup";
import type { LinkAdapter } from "../../vehicle/link-texts";
import { VehicleSetupView } from "../../vehicle/setup-view";
import { FakeClock } from "../support/fake-clock";
import { catalogCloud, catalogRow, FakeAccount } from "./catalog-harness";
import { ecu, profile } from "./fixtures";
import { error, expired, obd, started, status, supported, value } from "./messages";
// The store key as it stands in the local store, written out.
const PROFILES_KEY = "zelkobd.vehicle-profiles.v1";

// The texts as the user reads them, written out rather than taken from the code under test.
const STILL_DISCOVERING = "This adapter is still discovering. Update the firmware to poll the saved PID list.";

// Page 0 advertising PIDs 1, 12 and 13.
const PAGE0 = 0x80180000;

interface Harness {
  view: VehicleSetupView;
  clock: FakeClock;
  store: MemoryStore;
  // Commands in the order their sends completed.
  sent: string[];
  failing: Map<string, string>;
  // Commands whose next send stays pending until `held` releases it.
  hold: Set<string>;
  held: Map<string, () => void>;
  navigated: string[];
  cleared: { count: number };
  link: { connected: boolean };
  account: FakeAccount;
  // How often the view told the window it changed.
  changes: { count: number };
}

function makeView(
  stored: string | null = null,
  connected = true,
  account = new FakeAccount(),
  vin: string | null = null,
  adapter: LinkAdapter | null = null,
): Harness {
  document.body.innerHTML = "";
  const clock = new FakeClock();
  const store = new MemoryStore();
  if (stored !== null) store.setItem(PROFILES_KEY, stored);
  const sent: string[] = [];
  const failing = new Map<string, string>();
  const hold = new Set<string>();
  const held = new Map<string, () => void>();
  const navigated: string[] = [];
  const cleared = { count: 0 };
  const link = { connected };
  const changes = { count: 0 };
  let ids = 0;
  const view = new VehicleSetupView({
    clock,
    store,
    linkUp: () => link.connected,
    send: async (command) => {
      if (hold.delete(command)) await new Promise<void>((release) => held.set(command, release));
      const failure = failing.get(command);
      if (failure !== undefined) throw failure;
      sent.push(command);
    },
    clearLive: () => (cleared.count += 1),
    navigate: (to) => navigated.push(to),
    newId: () => `id-${++ids}`,
    formatDate: () => "15/12/2026",
    cloud: catalogCloud(account, clock),
    vin: () => vin,
    adapter: () => adapter,
    changed: () => (changes.count += 1),
  });
  document.body.innerHTML = BANNER_MARKUP + SETUP_VIEW_MARKUP;
  view.attach();
  view.render();
  return { view, clock, store, sent, failing, hold, held, navigated, cleared, link, account, changes };
}

// A view whose catalog is signed in and lists one vehicle, c-1.
async function signedInView(stored: string | null = null): Promise<Harness> {
  const account = new FakeAccount();
  account.signedIn = "driver@example.test";
  account.answers.set("list_obd_vehicles", { data: [catalogRow()], error: null });
  const h = makeView(stored, true, account);
  await settle();
  h.view.render();
  return h;
}

const byId = <T extends HTMLElement = HTMLElement>(id: string) => document.getElementById(id) as T;
const text = (id: string) => byId(id).textContent ?? "";
const input = (id: string) => byId<HTMLInputElement>(id);
const button = (id: string) => byId<HTMLButtonElement>(id);
const state = (id: string) => {
  const b = button(id);
  return `${b.hidden ? "hidden" : "shown"} ${b.disabled ? "disabled" : "enabled"}`;
};
const buttons = () => ({
  back: state("learn-back"),
  finish: state("learn-finish"),
  save: state("learn-save"),
  cloud: state("learn-cloud"),
  start: state("learn-start"),
});
const message = () => [text("setup-message"), byId("setup-message").className];
const counts = () => [...document.querySelectorAll(".learn-counts strong")].map((n) => n.textContent);
const currentStep = () =>
  [...document.querySelectorAll<HTMLElement>(".setup-steps [data-step]")].map(
    (item) => `${item.className}|${item.getAttribute("aria-current") ?? ""}`,
  );

function feed(h: Harness, ...messages: DeviceMessage[]): void {
  for (const m of messages) h.view.packet(m, h.clock.now());
  h.view.render();
}

async function start(name = "Jaguar XF"): Promise<void> {
  input("vehicle-name").value = name;
  button("learn-start").click();
  await Promise.resolve();
  await Promise.resolve();
}

async function discovered(h: Harness, name = "Jaguar XF"): Promise<void> {
  await start(name);
  feed(h, started());
  h.clock.advance(12_000);
  feed(h, supported(0x7e8, 0, PAGE0), value({ value: 790 }), value({ value: 812.25 }), obd(0x7e9, 5), expired());
}

// Save on this computer, done once the dashboard opens: the vehicle is armed first.
async function saveHere(h: Harness): Promise<void> {
  const opened = h.navigated.length;
  button("learn-save").click();
  await vi.waitFor(() => expect(h.navigated).toHaveLength(opened + 1));
}

async function settle(): Promise<void> {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
}

const storedIds = (h: Harness) =>
  (JSON.parse(h.store.getItem(PROFILES_KEY) ?? "[]") as { id: string }[]).map((p) => p.id);
const useButtonsDisabled = () =>
  [...document.querySelectorAll<HTMLButtonElement>("[data-use-profile], [data-use-catalog]")].map((b) => b.disabled);

beforeEach(() => {
  document.body.innerHTML = "";
});

describe("wizard steps", () => {
  it("starts at step 1 with everything at rest", () => {
    makeView(null, false);
    expect(byId("setup-prepare").hidden).toBe(false);
    expect(byId("setup-results").hidden).toBe(true);
    expect(currentStep()).toEqual(["current|step", "|", "|"]);
    expect(text("setup-connection")).toBe("Connect your adapter above to continue");
    expect(buttons()).toEqual({
      back: "shown enabled",
      finish: "hidden disabled",
      save: "hidden disabled",
      cloud: "shown disabled",
      start: "shown disabled",
    });
    expect(text("learn-stage")).toBe("READY");
    expect(counts()).toEqual(["0", "0", "0", "0"]);
    expect(text("learn-summary")).toBe(
      "Discovery is read-only. No fault clearing, programming or actuator commands are used. You can finish early and keep a partial profile.",
    );
  });

  it("walks from waiting to discovering to review with the texts and buttons of each step", async () => {
    const h = makeView();
    expect(text("setup-connection")).toBe("Adapter connected · Ready to discover");
    expect(state("learn-start")).toBe("shown enabled");

    await start("  Jaguar XF  ");
    expect(h.sent).toEqual(["START"]);
    expect(h.cleared.count).toBe(1);
    expect(byId("setup-prepare").hidden).toBe(true);
    expect(currentStep()).toEqual(["complete|", "current|step", "|"]);
    expect([text("setup-step-label"), text("learn-stage"), text("setup-result-title")]).toEqual([
      "STEP 2 OF 3",
      "WAITING",
      "Getting to know your vehicle",
    ]);
    expect(message()).toEqual(["Waiting for the firmware to acknowledge discovery…", "setup-message muted"]);
    expect(text("learn-summary")).toBe("Waiting for START acknowledgement…");
    expect(buttons()).toEqual({
      back: "hidden enabled",
      finish: "shown disabled",
      save: "hidden disabled",
      cloud: "shown disabled",
      start: "shown disabled",
    });
    expect(input("vehicle-name").disabled).toBe(true);
    expect(input("vehicle-engine").disabled).toBe(true);

    feed(h, started());
    expect(text("learn-stage")).toBe("DISCOVERING");
    expect(message()[0]).toBe("Discovery acknowledged. Collecting vehicle capabilities for up to 60 seconds.");
    expect(state("learn-finish")).toBe("shown enabled");
    expect(text("learn-summary")).toContain("Reading supported PIDs and collecting actual replies…");

    h.clock.advance(12_400);
    // Named otherwise by the device, the reading is listed by the catalogue's name.
    feed(h, supported(0x7e8, 0, PAGE0), value({ value: 790, name: "RPM" }), value({ value: 812.25 }), obd(0x7e9, 5));
    expect(text("learn-progress").startsWith("12/ 60 seconds")).toBe(true);
    expect(counts()).toEqual(["2", "3", "2", "1"]);

    feed(h, expired());
    expect(currentStep()).toEqual(["complete|", "complete|", "current|step"]);
    expect([
      text("setup-step-label"),
      text("learn-stage"),
      text("setup-result-title"),
      text("setup-result-help"),
    ]).toEqual([
      "STEP 3 OF 3",
      "REVIEW",
      "Your vehicle profile is ready",
      "Review the signals found for Jaguar XF, then save to open your dashboard.",
    ]);
    expect(message()).toEqual([
      "Discovery finished. Review the available readings, then save this vehicle profile.",
      "setup-message muted",
    ]);
    expect(buttons()).toEqual({
      back: "shown enabled",
      finish: "hidden disabled",
      save: "shown enabled",
      cloud: "shown enabled",
      start: "shown enabled",
    });
    const blocks = [...document.querySelectorAll(".learn-ecu-list > li")].map((li) => li.textContent);
    expect(blocks).toEqual([
      "ECU 7E83 advertised · 1 observed · 1 decodedEngine speed 790–812 rpm",
      "ECU 7E90 advertised · 1 observed · 0 decodedRaw payloads only so far",
    ]);
    expect(document.querySelector(".learn-summary > p")?.textContent).toBe("60-second discovery completed");
  });

  it("goes back to step 1, focusing the name, and keeps the ended session", async () => {
    const h = makeView();
    await discovered(h);
    button("learn-back").click();
    expect(byId("setup-prepare").hidden).toBe(false);
    expect(document.activeElement).toBe(input("vehicle-name"));
    expect(message()[0]).toBe("");
    expect(h.view.session?.ended).toBe(true);
    expect(text("learn-stage")).toBe("REVIEW");
  });

  it.each([
    ["an empty name", "  ", "8000", "240", true, "Give this vehicle a name before starting discovery.", "vehicle-name"],
    [
      "RPM 999",
      "Car",
      "999",
      "240",
      true,
      "Choose RPM 1,000–20,000 and speed 20–400 for the display ceilings.",
      "rpm-limit",
    ],
    [
      "RPM 20001",
      "Car",
      "20001",
      "240",
      true,
      "Choose RPM 1,000–20,000 and speed 20–400 for the display ceilings.",
      "rpm-limit",
    ],
    [
      "an empty speed",
      "Car",
      "8000",
      "",
      true,
      "Choose RPM 1,000–20,000 and speed 20–400 for the display ceilings.",
      "speed-limit",
    ],
    [
      "speed 401",
      "Car",
      "8000",
      "401",
      true,
      "Choose RPM 1,000–20,000 and speed 20–400 for the display ceilings.",
      "speed-limit",
    ],
    ["no link", "Car", "8000", "240", false, "Connect the serial interface first.", null],
  ])("refuses to start with %s", async (_, name, rpm, speed, connected, refusal, field) => {
    const h = makeView(null, connected);
    input("rpm-limit").value = rpm;
    input("speed-limit").value = speed;
    input("vehicle-name").value = name;
    await h.view.startDiscovery();
    expect(message()).toEqual([refusal, "setup-message setup-error"]);
    expect(h.sent).toEqual([]);
    expect(h.view.step).toBe(1);
    // The field to mend has the focus, and its reason beside it; the others carry none.
    const shown = [...document.querySelectorAll<HTMLElement>(".field-error:not([hidden])")];
    expect(shown.map((e) => [e.id, e.textContent])).toEqual(field ? [[`${field}-error`, refusal]] : []);
    if (field)
      expect([document.activeElement, input(field).getAttribute("aria-invalid")]).toEqual([input(field), "true"]);
  });

  it("clears a field's error once the start goes ahead", async () => {
    makeView();
    await start("");
    expect(document.querySelectorAll(".field-error:not([hidden])")).toHaveLength(1);
    await start("Car");
    expect([
      document.querySelectorAll(".field-error:not([hidden])").length,
      input("vehicle-name").hasAttribute("aria-invalid"),
    ]).toEqual([0, false]);
  });

  it("accepts ceilings off the input steps and hands them to the session", async () => {
    const h = makeView();
    input("rpm-limit").value = "8050";
    input("speed-limit").value = "255";
    await start();
    expect([h.view.session?.rpmMax, h.view.session?.speedMax]).toEqual([8050, 255]);
  });

  it("hands the chosen fuel to the session, petrol unless diesel is chosen", async () => {
    const h = makeView();
    await start();
    expect(h.view.session?.fuel).toBe("petrol");
    const other = makeView();
    document.querySelector<HTMLInputElement>('#vehicle-fuel input[value="diesel"]')!.checked = true;
    await start();
    expect(other.view.session?.fuel).toBe("diesel");
  });
});

describe("live readings", () => {
  it("ask for drawing only while a discovery collects them", async () => {
    const h = makeView();
    const changesFromReadings = () => {
      const before = h.changes.count;
      feed(h, value({ value: 800 }), obd(0x7e8, 12));
      return h.changes.count - before;
    };
    expect(changesFromReadings()).toBe(0);
    await start();
    feed(h, started());
    expect(changesFromReadings()).toBe(2);
    feed(h, expired());
    expect(changesFromReadings()).toBe(0);
  });
});

describe("acknowledgement limit", () => {
  it("ends an unacknowledged discovery once more than 7 s passed, then ignores a late started", async () => {
    const h = makeView();
    await start();
    h.clock.advance(7000);
    h.view.render();
    expect(h.view.running()).toBe(true);
    h.clock.advance(1);
    h.view.render();
    expect(h.view.running()).toBe(false);
    expect(h.view.session?.reason).toBe("Firmware did not acknowledge START");
    expect(message()).toEqual([
      "No discovery acknowledgement. Reconnect the device and check the firmware version, then retry.",
      "setup-message setup-error",
    ]);
    expect([text("setup-result-title"), text("setup-result-help")]).toEqual([
      "We couldn’t discover this vehicle",
      "Check the connection and adapter switches, then return to preparation to try again.",
    ]);
    expect(byId("learn-summary").querySelector("p")?.className).toBe("setup-error");
    // One cause, one text: nothing about supported PID lists.
    expect(text("learn-summary")).not.toContain("No supported PID list");
    expect(text("learn-summary")).toContain("Firmware did not acknowledge START");
    expect([state("learn-save"), state("learn-cloud")]).toEqual(["hidden disabled", "shown disabled"]);
    // The interface that scans all the same is told to stop.
    await Promise.resolve();
    expect(h.sent).toEqual(["START", "PAUSE"]);

    feed(h, started());
    expect(h.view.session?.armed).toBe(false);
    expect(text("learn-stage")).toBe("REVIEW");
  });

  it("runs on its own, with no render, while another view is shown", async () => {
    const h = makeView(JSON.stringify([profile()]));
    await h.view.useProfile("p-1");
    byId("vehicle-banner").hidden = true;
    await start();
    h.clock.advance(7001);
    expect(h.view.session?.reason).toBe("Firmware did not acknowledge START");
    h.view.renderAlways();
    expect(byId("vehicle-banner").hidden).toBe(false);
  });

  it("does not apply once the firmware acknowledged", async () => {
    const h = makeView();
    await start();
    feed(h, started());
    h.clock.advance(30_000);
    h.view.render();
    expect(h.view.running()).toBe(true);
  });

  it("stops the progress clock at the end time and never passes 60", async () => {
    const h = makeView();
    await start();
    feed(h, started());
    h.clock.advance(75_000);
    h.view.render();
    expect(text("learn-progress").startsWith("60/ 60 seconds")).toBe(true);
    const h2 = makeView();
    await start();
    feed(h2, started());
    h2.clock.advance(20_500);
    h2.view.interrupted("Interface closed during discovery");
    h2.clock.advance(10_000);
    h2.view.render();
    expect(text("learn-progress").startsWith("20/ 60 seconds")).toBe(true);
    expect(byId<HTMLProgressElement>("learn-progress").querySelector("progress")?.value).toBe(20.5);
  });
});

describe("ending a discovery", () => {
  it("reports a START that could not be sent", async () => {
    const h = makeView();
    h.failing.set("START", "Not connected");
    await start();
    h.view.render();
    expect(h.view.session?.reason).toBe("Could not start discovery");
    expect(message()).toEqual(["Not connected", "setup-message setup-error"]);
    expect(h.view.step).toBe(3);
  });

  it("finishes early with what arrived and can save it", async () => {
    const h = makeView();
    await start();
    feed(h, started(), supported(0x7e8, 0, PAGE0));
    await h.view.finishEarly();
    expect(h.sent).toEqual(["START", "PAUSE"]);
    expect(h.view.session?.reason).toBe("Finished early: unobserved readings may still be available");
    expect(text("setup-result-title")).toBe("Your vehicle profile is ready");
    expect(state("learn-save")).toBe("shown enabled");
  });

  it.each([
    [
      "with a supported list",
      true,
      "Discovery finished early. Review the readings found so far, then save this vehicle profile.",
      false,
    ],
    [
      "before any list",
      false,
      "Discovery finished early, before any supported PID list arrived. Return to preparation to try again.",
      true,
    ],
  ])("says it finished early %s, no longer that it collects", async (_, listed, said, error) => {
    const h = makeView();
    await start();
    feed(h, started());
    if (listed) feed(h, supported(0x7e8, 0, PAGE0));
    await h.view.finishEarly();
    h.view.render();
    expect(message()).toEqual([said, error ? "setup-message setup-error" : "setup-message muted"]);
  });

  it("counts a window the firmware ended as the full 60 seconds", async () => {
    const h = makeView();
    await start();
    feed(h, started());
    h.clock.advance(59_700);
    feed(h, supported(0x7e8, 0, PAGE0), expired());
    h.view.render();
    expect(text("learn-progress").startsWith("60/ 60 seconds")).toBe(true);
  });

  it("keeps the paused reason when the paused status beats the PAUSE send", async () => {
    const h = makeView();
    await start();
    feed(h, started());
    const finishing = h.view.finishEarly();
    expect(state("learn-finish")).toBe("shown disabled");
    feed(h, status({ paused: true }));
    await finishing;
    expect(h.view.session?.reason).toBe("Capture paused before the full discovery window finished");
  });

  it("says so when PAUSE could not be sent", async () => {
    const h = makeView();
    await start();
    feed(h, started());
    h.failing.set("PAUSE", "Serial write failed: Input/output error");
    await h.view.finishEarly();
    expect(h.view.session?.reason).toBe("Capture interrupted while stopping");
    expect(message()).toEqual(["Serial write failed: Input/output error", "setup-message setup-error"]);
  });

  it("ends on a lost link with the partial-profile hint, and only while running", async () => {
    const h = makeView();
    h.view.interrupted("Interface closed during discovery");
    expect(message()[0]).toBe("");
    await start();
    feed(h, started(), supported(0x7e8, 0, PAGE0));
    h.view.interrupted("Interface disconnected during discovery");
    h.view.render();
    expect(message()).toEqual([
      "Interface disconnected during discovery. You can save received capabilities as a partial profile or retry.",
      "setup-message setup-error",
    ]);
    expect(h.view.session?.reason).toBe("Interface disconnected during discovery");
    expect(state("learn-save")).toBe("shown enabled");
  });

  it("shows each warning in error style", async () => {
    const h = makeView();
    await start();
    feed(h, started(), error("Bus off <b>now</b>"), status({ tx_errors: 2 }));
    const warnings = [...byId("learn-summary").querySelectorAll("p.setup-error")].map((p) => p.textContent);
    expect(warnings).toEqual(["Bus off <b>now</b>", "CAN errors occurred during discovery"]);
  });

  it("answers a later scan's expired by the old session's result", async () => {
    const h = makeView();
    await start();
    feed(h, started());
    h.view.interrupted("Interface closed during discovery");
    feed(h, expired());
    expect(message()).toEqual([
      "No supported PID list was received. Check ignition, CAN0 RW and protocol compatibility before retrying.",
      "setup-message setup-error",
    ]);
  });

  it.each([
    [
      "the interface",
      null,
      "No supported PID list was received. Check ignition, CAN0 RW and protocol compatibility before retrying.",
      "No supported PID list was received. Check ignition and CAN0 RW, then retry. Another vehicle may use an unsupported protocol.",
      "Check the connection and adapter switches, then return to preparation to try again.",
    ],
    [
      "an ELM327",
      { device: "ELM327 v1.5", protocol: null },
      "No supported PID list was received. Check ignition and that the adapter is plugged in before retrying; the ELM327 v1.5 finds the vehicle’s protocol itself.",
      "No supported PID list was received. Check ignition and that the adapter is plugged in, then retry. The ELM327 v1.5 finds the vehicle’s protocol itself.",
      "Check the connection and that the adapter is plugged into the vehicle with the ignition on, then return to preparation to try again.",
    ],
  ])("over %s, a scan that found no supported list says what to check", async (_, adapter, line, lead, help) => {
    const h = makeView(null, true, new FakeAccount(), null, adapter);
    await start();
    feed(h, started(), obd(0x7e8, 12), expired());
    expect(message()).toEqual([line, "setup-message setup-error"]);
    expect(byId("learn-summary").querySelector("p.setup-error")?.textContent).toBe(lead);
    expect([text("setup-result-title"), text("setup-result-help")]).toEqual([
      "We couldn’t discover this vehicle",
      help,
    ]);
  });
});

describe("saving on this computer", () => {
  it("stores the profile first in the list, makes it active and opens the dashboard", async () => {
    const h = makeView(JSON.stringify([profile({ id: "old", name: "Old car" })]));
    await discovered(h);
    await saveHere(h);
    const stored = JSON.parse(h.store.getItem(PROFILES_KEY)!) as { id: string; name: string }[];
    expect(stored.map((p) => [p.id, p.name])).toEqual([
      ["id-1", "Jaguar XF"],
      ["old", "Old car"],
    ]);
    expect(h.view.profile()?.id).toBe("id-1");
    expect(h.navigated).toEqual(["overview"]);
    expect(message()).toEqual(["Saved Jaguar XF on this computer.", "setup-message muted"]);
    // Armed before the dashboard opens: it opens on live data, not on the discovery's pause.
    expect(h.sent).toEqual(["START", "CLEAR", "MASK 7E8 0 2149056512", "POLL"]);
    expect(byId("vehicle-banner").hidden).toBe(false);
    expect(text("vehicle-banner")).toBe(
      "Jaguar XF · saved full-window profile · ECU 7E8 · Showing discovered sensors; live replies remain authoritative.",
    );
  });

  it("keeps the saved vehicle and the driver on this view when it cannot be armed", async () => {
    const h = makeView();
    await discovered(h);
    h.failing.set("POLL", "The interface did not answer");
    button("learn-save").click();
    await vi.waitFor(() => expect(message()[1]).toBe("setup-message setup-error"));
    expect([storedIds(h), h.view.profile()?.id, h.navigated]).toEqual([["id-1"], "id-1", []]);
    expect(message()[0]).toBe("This adapter is still discovering. Update the firmware to poll the saved PID list.");
  });

  it("keeps the VIN the vehicle reported as its identity, unless the driver declines it", async () => {
    const storedVin = () => (JSON.parse(h.store.getItem(PROFILES_KEY)!) as { vin?: string }[])[0]?.vin;
    let h = makeView(null, true, new FakeAccount(), "1M8GDM9AXKP042788");
    await discovered(h);
    expect([byId("vehicle-vin-offer").hidden, text("vehicle-vin")]).toEqual([false, "1M8GDM9AXKP042788"]);
    button("learn-save").click();
    expect(storedVin()).toBe("1M8GDM9AXKP042788");

    h = makeView(null, true, new FakeAccount(), "1M8GDM9AXKP042788");
    await discovered(h);
    input("vehicle-use-vin").checked = false;
    button("learn-save").click();
    expect(storedVin()).toBeUndefined();
  });

  it("reports the limit of 50 and leaves the stored list as it was", async () => {
    const full = JSON.stringify(Array.from({ length: 50 }, (_, i) => profile({ id: `p-${i}` })));
    const h = makeView(full);
    await discovered(h);
    button("learn-save").click();
    expect(message()).toEqual([
      "Profile could not be saved: Error: The local profile limit of 50 has been reached.",
      "setup-message setup-error",
    ]);
    expect(h.store.getItem(PROFILES_KEY)).toBe(full);
    expect(h.view.profile()).toBeNull();
    expect(h.navigated).toEqual([]);
  });

  it("keeps an unreadable list untouched and saving disabled, saying so", async () => {
    const h = makeView("{not json");
    expect(h.view.initialView()).toBe("vehicle");
    const [line, style] = message();
    expect(line).toMatch(
      /^Local profiles could not be loaded: (?!Error: ).+\. Existing storage has not been overwritten\. Profile storage could not be loaded; saving is disabled to preserve the existing data\.$/,
    );
    expect(style).toBe("setup-message setup-error");
    await discovered(h);
    expect([state("learn-save"), state("learn-cloud")]).toEqual(["shown disabled", "shown enabled"]);
    await h.view.saveLocally();
    expect(h.store.getItem(PROFILES_KEY)).toBe("{not json");
    expect(text("setup-message")).toContain(" Profile storage could not be loaded; saving is disabled");
  });

  it.each([
    [null, "vehicle"],
    ["[]", "vehicle"],
    [JSON.stringify([profile()]), "overview"],
    [JSON.stringify({}), "vehicle"],
  ])("opens on the right view for a stored %s", (stored, view) => {
    expect(makeView(stored).view.initialView()).toBe(view);
  });
});

describe("saved vehicles", () => {
  const two = JSON.stringify([
    profile({ id: "a", name: "Jaguar XF", ecus: [ecu({ pages: [0, 32], supported: [1, 12, 13, 33] })] }),
    profile({ id: "b", name: "Golf", complete: false, ecus: [ecu(), ecu({ id: 0x7e9 })] }),
  ]);
  const cards = () =>
    [...document.querySelectorAll("#profile-list .profile-card")].map((card) => [
      card.querySelector("h3")?.textContent,
      card.querySelector(".profile-facts")?.textContent,
    ]);

  it("shows the empty state without profiles", () => {
    makeView();
    expect(text("profile-list")).toBe(
      "No saved vehicles yet. Run discovery and review the results to create your first profile.",
    );
    expect(byId("profile-list").firstElementChild?.className).toBe("card empty-state");
  });

  it("lists each profile newest first with its facts and the selected badge", async () => {
    const h = makeView(two);
    expect(cards()).toEqual([
      ["Jaguar XF", "1 ECU · 4 advertised ECU/PIDs · Full discovery window · 15/12/2026"],
      ["Golf", "2 ECUs · 6 advertised ECU/PIDs · Partial discovery · 15/12/2026"],
    ]);
    expect(document.querySelector("#profile-list .footnote")?.textContent).toBe(
      "500 kbit/s · 11-bit CAN · saved on this computer",
    );
    const use = document.querySelector<HTMLButtonElement>('[data-use-profile="b"]')!;
    expect(use.textContent).toBe("I connected this vehicle · Use profile");
    use.click();
    await settle();
    expect(cards()[1]?.[0]).toBe("Golf SELECTED");
    expect(document.querySelector(".protocol-badge")?.textContent).toBe("SELECTED");
    expect(h.view.profile()?.id).toBe("b");
  });

  it("replaces the markup only when it changed", async () => {
    const h = makeView(two);
    const first = byId("profile-list").firstElementChild;
    h.clock.advance(500);
    h.view.render();
    expect(byId("profile-list").firstElementChild).toBe(first);
    await start();
    expect(byId("profile-list").firstElementChild).not.toBe(first);
    expect([...document.querySelectorAll<HTMLButtonElement>("[data-use-profile]")].every((b) => b.disabled)).toBe(true);
  });

  it("uses a profile: clears the live data, arms it and opens the dashboard", async () => {
    const h = makeView(two);
    h.view.mismatch = true;
    await h.view.useProfile("a");
    expect(h.cleared.count).toBe(1);
    expect(h.sent).toEqual(["CLEAR", "MASK 7E8 0 2149056512", "MASK 7E8 1 2147483648", "POLL"]);
    expect(message()).toEqual([
      "Using Jaguar XF. The adapter will poll this vehicle’s saved PIDs.",
      "setup-message muted",
    ]);
    expect(h.navigated).toEqual(["overview"]);
    expect(h.view.mismatch).toBe(false);
  });

  it("uses a profile while disconnected without sending anything", async () => {
    const h = makeView(two, false);
    await h.view.useProfile("b");
    expect(h.sent).toEqual([]);
    expect(h.view.profile()?.id).toBe("b");
    expect(message()[0]).toBe("Using Golf. The adapter will poll this vehicle’s saved PIDs.");
  });

  it("does nothing for an unknown id or while a discovery runs", async () => {
    const h = makeView(two);
    await h.view.useProfile("zzz");
    await start();
    await h.view.useProfile("a");
    expect(h.view.profile()).toBeNull();
    expect(h.sent).toEqual(["START"]);
  });

  it("arms the active profile for a recording, at once without one", async () => {
    const h = makeView(two);
    await h.view.armActive();
    expect(h.sent).toEqual([]);
    await h.view.useProfile("b");
    h.sent.length = 0;
    await h.view.armActive();
    expect(h.sent).toEqual(["CLEAR", "MASK 7E8 0 2149056512", "MASK 7E9 0 2149056512", "POLL"]);
  });

  it("says once that the adapter is still discovering when pages keep coming after POLL", async () => {
    const h = makeView(two);
    await h.view.useProfile("a");
    feed(h, supported(0x7e8, 0, PAGE0));
    expect(message()).toEqual([STILL_DISCOVERING, "setup-message setup-error"]);
    h.view.back();
    feed(h, supported(0x7e8, 0, PAGE0));
    expect(message()[0]).toBe("");
  });
});

describe("vehicle banner", () => {
  it("turns to the warning when the vehicle advertises more, and back when a profile is chosen", async () => {
    const h = makeView(JSON.stringify([profile({ id: "a", complete: false, primaryEcu: 0x7e8 })]));
    expect(byId("vehicle-banner").hidden).toBe(true);
    await h.view.useProfile("a");
    feed(h, supported(0x7e8, 0, 0x00100000));
    expect(byId("vehicle-banner").classList.contains("setup-error")).toBe(false);
    feed(h, supported(0x7e9, 0, 0x00100000));
    expect(text("vehicle-banner")).toBe(
      "Jaguar XF · saved partial profile · ECU 7E8 · New capabilities differ from this profile; confirm the connected vehicle or run onboarding again.",
    );
    expect(byId("vehicle-banner").classList.contains("setup-error")).toBe(true);
    await h.view.useProfile("a");
    expect(byId("vehicle-banner").classList.contains("setup-error")).toBe(false);
    expect(text("vehicle-banner")).toContain("Showing discovered sensors; live replies remain authoritative.");
  });
});

describe("text from outside", () => {
  it("shows markup in names and readings as text everywhere", async () => {
    const name = `<img src=x onerror="alert(1)"> & 'Jag'`;
    const h = makeView();
    await start(name);
    feed(
      h,
      started(),
      supported(0x7e8, 0, PAGE0),
      value({ key: "maker_rpm", name: "<script>x</script>", unit: "<b>u</b>" }),
      expired(),
    );
    expect(text("setup-result-help")).toBe(`Review the signals found for ${name}, then save to open your dashboard.`);
    button("learn-save").click();
    expect(document.querySelector("#profile-list h3")?.textContent).toBe(`${name} SELECTED`);
    expect(text("vehicle-banner").startsWith(name)).toBe(true);
    expect(text("learn-summary")).toContain("<script>x</script> 800 <b>u</b>");
    expect(document.querySelectorAll("img, script, b").length).toBe(0);
  });
});

describe("choosing a vehicle while the firmware is being armed", () => {
  const two = JSON.stringify([
    profile({ id: "a", name: "Jaguar XF", ecus: [ecu({ pages: [0, 32], supported: [1, 12, 13, 33] })] }),
    profile({ id: "b", name: "Golf" }),
  ]);
  const ARMED_A = ["CLEAR", "MASK 7E8 0 2149056512", "MASK 7E8 1 2147483648", "POLL"];
  const ARMED_CATALOG = ["CLEAR", "MASK 7E8 0 2149056512", "POLL"];

  async function tryDiscover(h: Harness): Promise<void> {
    input("vehicle-name").value = "Another car";
    await h.view.startDiscovery();
  }

  it("Use profile holds Discover, Use and Start until armed, and no discovery hears the sequence", async () => {
    const h = makeView(two);
    h.hold.add("CLEAR");
    const using = h.view.useProfile("a");
    await settle();
    expect([h.view.busy, h.view.holdsScan(), state("learn-start")]).toEqual([true, true, "shown disabled"]);
    expect(useButtonsDisabled()).toEqual([true, true]);
    await tryDiscover(h);
    await h.view.useProfile("b");
    h.held.get("CLEAR")!();
    await using;
    expect(h.sent).toEqual(ARMED_A);
    expect([h.view.session, h.view.profile()?.id, h.navigated]).toEqual([null, "a", ["overview"]]);
    expect([h.view.busy, h.view.holdsScan(), state("learn-start")]).toEqual([false, false, "shown enabled"]);
    expect(useButtonsDisabled()).toEqual([false, false]);
  });

  it("Use on a catalog vehicle holds them across select_obd_vehicle and arming", async () => {
    const h = await signedInView(two);
    h.account.hold.add("select_obd_vehicle");
    document.querySelector<HTMLButtonElement>('[data-use-catalog="c-1"]')!.click();
    await settle();
    expect(h.account.holding).toBe(1);
    expect(state("learn-start")).toBe("shown disabled");
    expect(useButtonsDisabled()).toEqual([true, true, true]);
    await tryDiscover(h);
    await h.view.useProfile("a");
    h.hold.add("CLEAR");
    h.account.release();
    await settle();
    expect([h.view.busy, state("learn-start")]).toEqual([true, "shown disabled"]);
    await tryDiscover(h);
    h.held.get("CLEAR")!();
    await settle();
    expect(h.sent).toEqual(ARMED_CATALOG);
    expect([h.view.session, h.view.profile()?.id, h.navigated]).toEqual([null, "c-1", ["overview"]]);
    expect([h.view.busy, state("learn-start")]).toEqual([false, "shown enabled"]);
  });

  it("a recording's arming holds Discover too", async () => {
    const h = makeView(two);
    await h.view.useProfile("b");
    h.sent.length = 0;
    h.hold.add("CLEAR");
    const arming = h.view.armActive();
    h.view.render();
    expect(state("learn-start")).toBe("shown disabled");
    await tryDiscover(h);
    h.held.get("CLEAR")!();
    await arming;
    expect(h.sent).toEqual(["CLEAR", "MASK 7E8 0 2149056512", "POLL"]);
  });

  it.each([
    ["a saved vehicle", "MASK 7E8 0 2149056512", (h: Harness) => h.view.useProfile("a")],
    [
      "a catalog vehicle",
      "MASK 7E8 0 2149056512",
      async () => {
        document.querySelector<HTMLButtonElement>('[data-use-catalog="c-1"]')!.click();
        await settle();
      },
    ],
  ])("a failed arming of %s stays on the message line as an error", async (_, failingCommand, use) => {
    const h = await signedInView(two);
    h.failing.set(failingCommand, "Not connected");
    await use(h);
    expect(message()).toEqual([STILL_DISCOVERING, "setup-message setup-error"]);
    expect(h.navigated).toEqual([]);
    expect(h.sent).toEqual(["CLEAR"]);
  });
});

describe("saving one discovery twice", () => {
  async function saveToCatalog(): Promise<void> {
    for (const [id, text] of [
      ["vehicle-make", "Skoda"],
      ["vehicle-model", "Octavia"],
      ["vehicle-year", "2015"],
    ] as const) {
      input(id).value = text;
    }
    button("learn-cloud").click();
    await settle();
  }

  it.each([
    ["Save, then Save again", ["local", "local"], "id-1", "Jaguar XF"],
    ["Save to catalog, then Save on this computer", ["catalog", "local"], "c-9", "Jaguar XF (2)"],
    ["Save on this computer, then Save to catalog", ["local", "catalog"], "c-9", "Jaguar XF (2)"],
  ])("%s keeps one local profile", async (_, saves, id, name) => {
    const h = await signedInView(JSON.stringify([profile({ id: "old", name: "Old car" })]));
    h.account.answers.set("save_obd_vehicle", { data: [{ id: "c-9", name: "Jaguar XF (2)" }], error: null });
    await discovered(h);
    for (const save of saves) {
      h.view.render();
      if (save === "local") await saveHere(h);
      else await saveToCatalog();
    }
    expect(storedIds(h)).toEqual([id, "old"]);
    expect(h.view.profiles.map((p) => [p.id, p.name])).toEqual([
      [id, name],
      ["old", "Old car"],
    ]);
    expect(h.view.profile()?.id).toBe(id);
  });

  it("a new discovery saves a new profile", async () => {
    const h = makeView();
    await discovered(h);
    await saveHere(h);
    button("learn-back").click();
    await discovered(h, "Golf");
    await saveHere(h);
    expect(storedIds(h)).toEqual(["id-2", "id-1"]);
  });
});

describe("a send that fails after the link dropped", () => {
  const HINT =
    "Interface disconnected during discovery. You can save received capabilities as a partial profile or retry.";

  it.each([
    ["START", () => start()],
    [
      "PAUSE",
      async (h: Harness) => {
        await start();
        feed(h, started(), supported(0x7e8, 0, PAGE0));
        return h.view.finishEarly();
      },
    ],
  ])("keeps the partial-profile hint when %s fails", async (command, act) => {
    const h = makeView();
    h.hold.add(command);
    const acting = act(h);
    await settle();
    expect(h.held.has(command)).toBe(true);
    h.view.interrupted("Interface disconnected during discovery");
    h.failing.set(command, "Not connected");
    h.held.get(command)!();
    await acting;
    await settle();
    h.view.render();
    expect(message()).toEqual([HINT, "setup-message setup-error"]);
    expect(h.view.session?.reason).toBe("Interface disconnected during discovery");
  });
});

describe("the catalog", () => {
  const LIST = "list_obd_vehicles";
  const titles = () => [...document.querySelectorAll("#catalog-list .profile-title")].map((t) => t.textContent);

  async function search(h: Harness, text: string): Promise<void> {
    h.account.hold.add(LIST);
    input("catalog-search").value = text;
    button("catalog-find").click();
    await settle();
  }

  it.each([
    ["a list", { data: [catalogRow(), catalogRow({ id: "c-3" })], error: null }],
    ["a failure", { data: null, error: { message: "TypeError: Load failed" } }],
  ])("applies only the answer to the latest search when the older one, %s, comes last", async (_, older) => {
    const h = await signedInView();
    await search(h, "octa");
    await search(h, "golf");
    expect(h.account.calls.slice(-2).map(([, params]) => params.p_search)).toEqual(["octa", "golf"]);
    h.account.answers.set(LIST, { data: [catalogRow({ id: "c-2", name: "Golf" })], error: null });
    h.account.release(1);
    await settle();
    h.account.answers.set(LIST, older);
    h.account.release(0);
    await settle();
    expect(titles()).toEqual(["Golf"]);
    expect(message()).toEqual(["Found 1 vehicle.", "setup-message muted"]);
  });

  it("a used catalog vehicle already saved here moves to the front of the stored list, made anew", async () => {
    const stored = [profile({ id: "older", name: "Older" }), profile({ id: "c-1", name: "Kept copy", createdAt: 1 })];
    const h = await signedInView(JSON.stringify(stored));
    document.querySelector<HTMLButtonElement>('[data-use-catalog="c-1"]')!.click();
    await settle();
    const list = JSON.parse(h.store.getItem(PROFILES_KEY) ?? "[]") as { id: string; name: string; createdAt: number }[];
    expect(list.map((p) => [p.id, p.name, p.createdAt])).toEqual([
      ["c-1", "Blue estate", h.clock.now()],
      ["older", "Older", stored[0]!.createdAt],
    ]);
    expect(h.view.profiles.map((p) => p.id)).toEqual(["c-1", "older"]);
  });
});
