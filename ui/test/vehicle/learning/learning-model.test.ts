import { beforeEach, describe, expect, it } from "vitest";
import type { DeviceMessage } from "../../../protocol/messages";
import { ecu, metric, profile } from "../fixtures";
import { obd, session, supported, value } from "./messages";
import { ModelHarness } from "./model-harness";

// The texts as the user reads them, written out rather than taken from the code under test.
const MESSAGES = {
  saveFailed: "Progress could not be saved locally. Keep this window open and retry later.",
  loadFailed: "Saved learning data could not be loaded. It has been preserved; new progress will not overwrite it.",
  collecting: "Collecting another 60-second window. Learning continues across scans.",
  widgets: "Enabled dashboard widgets with documented decoded readings.",
};

const KEY_A = "zelk-obd-learning:p-a";
const A = profile({ id: "p-a", ecus: [ecu({ supported: [1, 12], observed: [12], metrics: [] })] });
const B = profile({ id: "p-b", name: "Second car", ecus: [ecu({ supported: [5], observed: [], metrics: [] })] });

let h: ModelHarness;

beforeEach(() => {
  h = new ModelHarness();
  h.active = A;
});

async function collecting(): Promise<void> {
  await h.model.collect();
  expect(h.model.collecting).toBe(true);
}

const rowOf = (e: number, p: number) => h.model.table.find(e, p);

describe("collecting", () => {
  it.each([
    [
      "never acknowledged",
      false,
      false,
      "The interface did not acknowledge START within 7 seconds. Check that it is powered and its firmware is running, then try again.",
    ],
    ["acknowledged", true, true, "Collecting another 60-second window. Learning continues across scans."],
  ])("ends the wait for a START %s within 7 s", async (_, acknowledged, still, said) => {
    await collecting();
    if (acknowledged) h.model.packet({ v: 1, type: "session", state: "started" });
    h.clock.advance(7000);
    h.model.tick();
    expect(h.model.collecting).toBe(true);
    h.clock.advance(1);
    h.model.tick();
    expect([h.model.collecting, h.model.statusText()]).toEqual([still, said]);
  });

  it("sends START, says so, and learns from the scan until it expires", async () => {
    await collecting();
    expect(h.sent).toEqual(["START"]);
    expect(h.model.statusText()).toBe(MESSAGES.collecting);
    h.model.packet(value(0x7e8, 12, 800, "rpm", "Engine speed", "rpm"));
    h.model.packet(session("expired"));
    h.model.packet(value(0x7e8, 12, 9000, "rpm", "Engine speed", "rpm"));
    expect(h.model.collecting).toBe(false);
    expect(rowOf(0x7e8, 12)).toMatchObject({ decoded: true, samples: 1, min: 800, max: 800 });
  });

  // Messages arriving while collecting is off leave the rows as they were.
  const evidence: DeviceMessage[] = [supported(0x7e9, 0, 0x80000000), obd(0x7e8, 1), value(0x7e8, 12, 1)];
  const ignored: [string, boolean, () => void][] = [
    ["before any scan from the panel", false, () => {}],
    ["while the wizard's discovery runs", true, () => (h.discovering = true)],
    ["while disconnected", true, () => (h.link = false)],
    ["after the panel's scan expired", true, () => h.model.packet(session("expired"))],
  ];
  it.each(ignored)("ignores evidence %s", async (_, scan, setUp) => {
    h.model.tick();
    if (scan) await collecting();
    setUp();
    const before = JSON.stringify(h.model.rows);
    for (const message of evidence) h.model.packet(message);
    expect(JSON.stringify(h.model.rows)).toBe(before);
  });

  it("learns supported, obd and value messages with collecting on", async () => {
    await collecting();
    for (const message of evidence) h.model.packet(message);
    expect(rowOf(0x7e9, 1)).toMatchObject({ supported: true, responding: false });
    expect(rowOf(0x7e8, 1)).toMatchObject({ supported: true, responding: true, decoded: false });
    expect(rowOf(0x7e8, 12)).toMatchObject({ responding: true, decoded: true, samples: 1 });
  });

  it("stops when the link drops or the wizard starts a discovery, seen at the next render", async () => {
    await collecting();
    h.link = false;
    h.model.tick();
    expect(h.model.collecting).toBe(false);
    h.link = true;
    await collecting();
    h.discovering = true;
    h.model.tick();
    expect(h.model.collecting).toBe(false);
  });

  it("does nothing without a profile, a link, or while discovering or recording", async () => {
    const setUps = [
      () => (h.active = null),
      () => (h.link = false),
      () => (h.discovering = true),
      () => (h.recordingNow = true),
    ];
    for (const setUp of setUps) {
      h = new ModelHarness();
      h.active = A;
      setUp();
      await h.model.collect();
      expect(h.sent).toEqual([]);
      expect(h.model.collecting).toBe(false);
    }
  });

  it("a failed START leaves collecting off and shows the backend's text", async () => {
    h.sendFailure = "Not connected";
    await h.model.collect();
    expect(h.model.collecting).toBe(false);
    expect(h.model.statusText()).toBe("Not connected");
  });

  it("ends when the profile changes", async () => {
    await collecting();
    h.active = B;
    h.model.packet(obd(0x7e8, 5));
    expect(h.model.collecting).toBe(false);
    expect(rowOf(0x7e8, 5)).toMatchObject({ responding: false });
  });
});

describe("stored progress per profile", () => {
  const refused: [string, string][] = [
    [
      "2049 rows",
      JSON.stringify({
        schema: 1,
        stage: 0,
        rows: Array.from({ length: 2049 }, () => ({
          ecu: 2024,
          pid: 12,
          supported: true,
          responding: true,
          decoded: false,
          name: "PID 0C",
          unit: "",
          samples: 0,
        })),
      }),
    ],
    [
      "a row for PID 0x40",
      '{"schema":1,"stage":0,"rows":[{"ecu":2024,"pid":64,"supported":true,"responding":false,"decoded":false,"name":"PID 40","unit":"","samples":0}]}',
    ],
    ["stage 4", '{"schema":1,"stage":4,"rows":[]}'],
    ["a value that is not JSON", "{schema:1"],
  ];
  it.each(refused)(
    "refuses %s, keeps the text, and saves nothing for that profile until another is current",
    async (_, text) => {
      h.store.setItem(KEY_A, text);
      h.store.writes = [];
      h.model.tick();
      expect(h.model.statusText()).toBe(MESSAGES.loadFailed);
      expect(h.model.rows.map((r) => r.pid)).toEqual([1, 12]); // the profile's own rows
      await collecting();
      h.model.packet(obd(0x7e8, 1));
      h.model.chooseStage(2);
      h.model.verify(0x7e8, 12);
      h.clock.advance(5000);
      h.model.tick();
      h.active = B;
      h.model.tick();
      expect(h.store.getItem(KEY_A)).toBe(text);
      expect(h.store.writes).toEqual([]);
      // Back to A, the refusal is repeated and the text still stands.
      h.active = A;
      h.model.chooseStage(1);
      expect(h.model.statusText()).toBe(MESSAGES.loadFailed);
      expect(h.store.getItem(KEY_A)).toBe(text);
    },
  );

  it("a stored value takes precedence over the rows derived from the profile", () => {
    h.store.setItem(
      KEY_A,
      '{"schema":1,"stage":3,"rows":[{"ecu":2025,"pid":5,"supported":false,"responding":true,"decoded":false,"name":"PID 05","unit":"","samples":0}]}',
    );
    h.model.tick();
    expect(h.model.stage).toBe(3);
    expect(h.model.rows.map((r) => [r.ecu, r.pid])).toEqual([[2025, 5]]);
    expect(h.model.statusText()).toBe("0 of 1 observed or advertised ECU/PIDs verified · progress saved per vehicle");
  });

  it("writes the old profile's pending evidence under its own key before switching", async () => {
    h.model.chooseStage(1);
    await collecting();
    h.model.packet(obd(0x7e9, 3));
    h.active = B;
    h.model.tick();
    expect(h.stored("p-a")).toMatchObject({ schema: 1, stage: 1 });
    expect((h.stored("p-a") as { rows: unknown[] }).rows).toContainEqual(
      expect.objectContaining({ ecu: 0x7e9, pid: 3, responding: true }),
    );
    expect(h.stored("p-b")).toBeNull();
    expect(h.model.stage).toBe(0);
    expect(h.model.rows.map((r) => r.pid)).toEqual([5]);
  });

  it("keeps the old profile's progress when its write fails on a switch, says so, and retries", async () => {
    h.model.tick();
    await collecting();
    h.model.packet(obd(0x7e9, 3));
    h.store.failWrites = true;
    h.active = B;
    h.model.tick();
    expect(h.model.statusText()).toBe(MESSAGES.saveFailed);
    expect(h.stored("p-a")).toBeNull();
    h.clock.advance(5000);
    h.model.tick();
    expect(h.model.statusText()).toBe(MESSAGES.saveFailed);
    h.store.failWrites = false;
    h.model.tick();
    expect((h.stored("p-a") as { rows: unknown[] }).rows).toContainEqual(
      expect.objectContaining({ ecu: 0x7e9, pid: 3, responding: true }),
    );
  });

  it("comes back to a profile whose write failed with its unsaved progress, not the stored one", async () => {
    h.model.chooseStage(1);
    await collecting();
    h.model.packet(obd(0x7e9, 3));
    h.store.failWrites = true;
    h.active = B;
    h.model.tick();
    h.active = A;
    h.model.tick();
    expect(h.model.stage).toBe(1);
    expect(rowOf(0x7e9, 3)).toMatchObject({ responding: true });
    h.store.failWrites = false;
    h.clock.advance(2001);
    h.model.tick();
    expect((h.stored("p-a") as { rows: unknown[] }).rows).toContainEqual(
      expect.objectContaining({ ecu: 0x7e9, pid: 3, responding: true }),
    );
  });

  it("survives a new model: rows, stage and the tick", async () => {
    await collecting();
    h.model.packet(value(0x7e8, 12, 800, "rpm", "Engine speed", "rpm"));
    h.model.verify(0x7e8, 12);
    h.model.chooseStage(2);
    const again = new ModelHarness();
    again.store.setItem(KEY_A, h.store.getItem(KEY_A)!);
    again.active = A;
    again.model.tick();
    expect(again.model.stage).toBe(2);
    expect(again.model.rows).toEqual(h.model.rows);
    expect(again.model.table.find(0x7e8, 12)?.verifiedAt).toBe(h.clock.now());
  });
});

describe("saving", () => {
  it("stage clicks and verifications save at once; scan evidence at most every 2 s", async () => {
    h.model.tick();
    await collecting();
    h.model.packet(value(0x7e8, 12, 800));
    h.model.tick(); // no save in the last 2 s, so this render writes the evidence
    expect(h.store.writes).toEqual([KEY_A]);
    h.model.packet(value(0x7e8, 12, 810));
    h.clock.advance(1000);
    h.model.tick();
    h.clock.advance(1000);
    h.model.tick();
    expect(h.store.writes).toHaveLength(1);
    h.model.chooseStage(1);
    expect(h.store.writes).toHaveLength(2);
    h.model.verify(0x7e8, 12);
    expect(h.store.writes).toHaveLength(3);
    expect(h.stored("p-a")).toMatchObject({ stage: 1 });
    expect(rowOf(0x7e8, 12)?.verifiedAt).toBe(h.clock.now());
    h.model.packet(value(0x7e8, 12, 820));
    h.clock.advance(2000);
    h.model.tick();
    expect(h.store.writes).toHaveLength(3);
    h.clock.advance(1);
    h.model.tick();
    expect(h.store.writes).toHaveLength(4);
    expect((h.stored("p-a") as { rows: { max?: number }[] }).rows).toContainEqual(
      expect.objectContaining({ max: 820 }),
    );
    h.clock.advance(10_000);
    h.model.tick();
    expect(h.store.writes).toHaveLength(4); // nothing new, nothing written
  });

  it("a failed write keeps the progress, shows the message and is retried", () => {
    h.model.tick();
    h.store.failWrites = true;
    h.model.chooseStage(3);
    expect(h.model.stage).toBe(3);
    expect(h.model.statusText()).toBe(MESSAGES.saveFailed);
    h.store.failWrites = false;
    h.clock.advance(2001);
    h.model.tick();
    expect(h.stored("p-a")).toMatchObject({ stage: 3 });
  });

  it("saves nothing without a profile", () => {
    h.active = null;
    h.model.chooseStage(2);
    h.model.tick();
    expect(h.model.stage).toBe(0);
    expect(h.store.writes).toEqual([]);
    expect(h.model.statusText()).toBe("Save or select a vehicle profile to begin.");
  });
});

describe("verify and widgets", () => {
  it("verifies only rows that are decoded and responding; a second press takes it back", async () => {
    await collecting();
    h.model.packet(supported(0x7e8, 0, 0x00100000)); // advertised only
    h.model.packet(obd(0x7e8, 1)); // raw only
    h.model.packet(value(0x7e8, 5, 90));
    h.model.verify(0x7e8, 1);
    h.model.verify(0x7e8, 12);
    h.model.verify(0x7e8, 5);
    const first = rowOf(0x7e8, 5)?.verifiedAt;
    expect(h.model.rows.filter((r) => r.verifiedAt !== undefined).map((r) => r.pid)).toEqual([5]);
    expect(first).toBe(h.clock.now());
    h.clock.advance(1000);
    h.model.verify(0x7e8, 5);
    expect(rowOf(0x7e8, 5)?.verifiedAt).toBeUndefined();
    h.model.verify(0x7e8, 5);
    expect(rowOf(0x7e8, 5)?.verifiedAt).toBe(h.clock.now());
    expect(h.model.statusText()).toBe(MESSAGES.collecting);
  });

  it("asks for the profile's metric keys first, then decoded rows' keys, each once", async () => {
    h.active = profile({
      id: "p-w",
      ecus: [
        ecu({ metrics: [metric({ key: "rpm" }), metric({ pid: 13, key: "speed", name: "Vehicle speed" })] }),
        ecu({ id: 0x7e9, metrics: [metric({ key: "rpm" })] }),
      ],
      primaryEcu: 0x7e8,
    });
    await collecting();
    h.model.packet(value(0x7e9, 5, 90, "coolant"));
    h.model.packet(value(0x7e8, 13, 20, "speed"));
    h.model.enableWidgets();
    expect(h.enabled).toEqual([["rpm", "speed", "coolant"]]);
    expect(h.model.statusText()).toBe(MESSAGES.widgets);
    h.active = null;
    h.model.enableWidgets();
    expect(h.enabled).toHaveLength(1);
  });
});
