import { describe, expect, it } from "vitest";
import { armingCommands } from "../../protocol/commands";
import { expandSupportedMask, pageMask } from "../../protocol/parse";
import { differsFromProfile, mismatchesProfile, ProfileArming } from "../../vehicle/arming";
import { ecu, profile } from "./fixtures";
import { obd, started, status, supported, value } from "./messages";

// The texts as the user reads them, written out rather than taken from the code under test.
const STILL_DISCOVERING = "This adapter is still discovering. Update the firmware to poll the saved PID list.";
const ALL_PAGE0 = Array.from({ length: 31 }, (_, i) => i + 1);

describe("pageMask", () => {
  it.each([
    [0, [1, 12, 13, 31], 2149056514],
    [32, [33, 47], 2147614720],
    [0, ALL_PAGE0, 4294967294],
    [0, [0, 32, 33, 64, 255], 0],
    [64, [1, 12], 0],
    [224, [225, 255], 0x80000002],
  ])("page %i with %j gives %i", (page, pids, mask) => {
    expect(pageMask(page, pids)).toBe(mask);
  });

  it("inverts expandSupportedMask for every page", () => {
    for (let page = 0; page <= 224; page += 32) {
      const pids = expandSupportedMask(page, 0xfffffffe);
      expect(expandSupportedMask(page, pageMask(page, pids))).toEqual(pids);
    }
  });
});

describe("armingCommands", () => {
  it.each([
    [
      "two pages of one ECU",
      [ecu({ pages: [0, 32], supported: [1, 12, 13, 31, 33, 47] })],
      ["CLEAR", "MASK 7E8 0 2149056514", "MASK 7E8 1 2147614720", "POLL"],
    ],
    ["a page with no PIDs in it", [ecu({ pages: [64], supported: [1] })], ["CLEAR", "MASK 7E8 2 0", "POLL"]],
    [
      "two ECUs in the profile's order, a page listed twice",
      [ecu({ id: 0x7e9, pages: [0, 0], supported: [1] }), ecu({ id: 0x7e8, pages: [32], supported: [33] })],
      ["CLEAR", "MASK 7E9 0 2147483648", "MASK 7E9 0 2147483648", "MASK 7E8 1 2147483648", "POLL"],
    ],
    ["no pages", [ecu({ pages: [] })], ["CLEAR"]],
    [
      "the longest command",
      [ecu({ id: 0x7ef, pages: [224], supported: Array.from({ length: 31 }, (_, i) => 225 + i) })],
      ["CLEAR", "MASK 7EF 7 4294967294", "POLL"],
    ],
    ["entries no valid profile holds", [ecu({ id: 0x7e0, pages: [0] }), ecu({ pages: [16, 256] })], ["CLEAR"]],
    [
      "a valid ECU and one above the range",
      [ecu({ pages: [0], supported: [1] }), ecu({ id: 0x7f0, pages: [0], supported: [1] })],
      ["CLEAR", "MASK 7E8 0 2147483648", "POLL"],
    ],
  ])("%s", (_, ecus, commands) => {
    expect(armingCommands({ ecus })).toEqual(commands);
  });
});

describe("ProfileArming", () => {
  function harness(connected = true, failOn: string | null = null) {
    const sent: string[] = [];
    const errors: string[] = [];
    const arming = new ProfileArming({
      linkUp: () => connected,
      send: async (command) => {
        if (command === failOn) throw "Not connected";
        sent.push(command);
      },
      showError: (text) => errors.push(text),
    });
    return { arming, sent, errors };
  }
  const armed = profile({ ecus: [ecu({ pages: [0], supported: [1, 12] })] });

  it("sends the list in order and then expects polling", async () => {
    const { arming, sent, errors } = harness();
    expect(await arming.armProfile(armed)).toBe(true);
    expect(sent).toEqual(["CLEAR", "MASK 7E8 0 2148532224", "POLL"]);
    expect(arming.pollExpected).toBe(true);
    expect(errors).toEqual([]);
  });

  it("runs a second arming only after the first has finished", async () => {
    const sent: string[] = [];
    const release: (() => void)[] = [];
    const arming = new ProfileArming({
      linkUp: () => true,
      send: (command) =>
        new Promise<void>((done) => {
          sent.push(command);
          release.push(done);
        }),
      showError: () => undefined,
    });
    const first = arming.armProfile(armed);
    const second = arming.armProfile(profile({ ecus: [ecu({ id: 0x7e9, pages: [32], supported: [33] })] }));
    expect(arming.inProgress).toBe(true);
    // Let every pending step settle, then complete the one send that is waiting.
    const settle = () => new Promise((done) => setTimeout(done, 0));
    for (await settle(); release.length > 0; await settle()) {
      expect(release).toHaveLength(1);
      release.shift()!();
    }
    await Promise.all([first, second]);
    expect(sent).toEqual(["CLEAR", "MASK 7E8 0 2148532224", "POLL", "CLEAR", "MASK 7E9 1 2147483648", "POLL"]);
    expect(arming.inProgress).toBe(false);
  });

  it("sends nothing and keeps the flag while disconnected", async () => {
    const { arming, sent } = harness(false);
    arming.pollExpected = true;
    expect(await arming.armProfile(armed)).toBe(true);
    expect(sent).toEqual([]);
    expect(arming.pollExpected).toBe(true);
  });

  it("stops at the first failed send and says the adapter is still discovering", async () => {
    const { arming, sent, errors } = harness(true, "MASK 7E8 0 2148532224");
    expect(await arming.armProfile(armed)).toBe(false);
    expect(sent).toEqual(["CLEAR"]);
    expect(arming.pollExpected).toBe(false);
    expect(errors).toEqual([STILL_DISCOVERING]);
  });

  it("clears the flag when the list holds no POLL", async () => {
    const { arming } = harness();
    arming.pollExpected = true;
    await arming.armProfile(profile({ ecus: [ecu({ pages: [] })] }));
    expect(arming.pollExpected).toBe(false);
  });

  it.each([
    ["a status", status()],
    ["a session start", started()],
    ["a raw reply", obd(0x7e8, 12)],
    ["a value", value()],
  ])("after POLL, %s raises no still-discovering error", async (_, message) => {
    const { arming, errors } = harness();
    await arming.armProfile(armed);
    arming.checkStillDiscovering(message);
    expect([errors, arming.pollExpected]).toEqual([[], true]);
  });

  it.each([
    ["alone", false],
    ["after an arming that ended in POLL", true],
  ])("an arming without POLL, %s, takes the next supported page as no sign of discovering", async (_, before) => {
    const { arming, errors } = harness();
    if (before) await arming.armProfile(armed);
    await arming.armProfile(profile({ ecus: [ecu({ pages: [] })] }));
    arming.checkStillDiscovering(supported(0x7e8, 0, 1));
    expect(errors).toEqual([]);
  });

  it("arms a profile chosen while disconnected once the interface says hello, if it is still the active one", async () => {
    let connected = false;
    const sent: string[] = [];
    const arming = new ProfileArming({
      linkUp: () => connected,
      send: async (command) => void sent.push(command),
      showError: () => undefined,
    });
    const other = profile({ id: "p-2" });
    await arming.armProfile(armed);
    expect([sent, arming.waiting]).toEqual([[], "link"]);
    connected = true;
    expect(await arming.greeted(other)).toBe(false);
    expect(sent).toEqual([]);
    connected = false;
    await arming.armProfile(armed);
    connected = true;
    expect(await arming.greeted(armed)).toBe(true);
    expect([sent, arming.waiting]).toEqual([["CLEAR", "MASK 7E8 0 2148532224", "POLL"], "readings"]);
    arming.checkStillDiscovering(value());
    expect(arming.waiting).toBe(null);
    // One hello arms once.
    expect(await arming.greeted(armed)).toBe(false);
  });

  it("reports a supported page after POLL once per arming", async () => {
    const { arming, errors } = harness();
    await arming.armProfile(armed);
    arming.checkStillDiscovering({ v: 1, type: "session", state: "started" });
    arming.checkStillDiscovering(supported(0x7e8, 0, 1));
    arming.checkStillDiscovering(supported(0x7e8, 0, 1));
    expect(errors).toEqual([STILL_DISCOVERING]);
    await arming.armProfile(armed);
    arming.checkStillDiscovering(supported(0x7e8, 32, 1));
    expect(errors).toEqual([STILL_DISCOVERING, STILL_DISCOVERING]);
  });
});

describe("capability mismatch", () => {
  const active = profile({ ecus: [ecu({ supported: Array.from({ length: 13 }, (_, i) => i + 1) })] });

  it.each([
    ["0x7E8 advertising only PID 12", supported(0x7e8, 0, 1 << 20), false],
    ["the same page from 0x7E9", supported(0x7e9, 0, 1 << 20), true],
    ["0x7E8 advertising 12 and 14", supported(0x7e8, 0, (1 << 20) | (1 << 18)), true],
    ["0x7E8 advertising nothing", supported(0x7e8, 0, 1), false],
  ])("%s", (_, message, differs) => {
    expect(mismatchesProfile(active, message)).toBe(differs);
  });

  it("differsFromProfile ignores PIDs the profile has but the vehicle no longer advertises", () => {
    expect(differsFromProfile(active, 0x7e8, [])).toBe(false);
    expect(differsFromProfile(active, 0x7e8, [1, 13])).toBe(false);
    expect(differsFromProfile(active, 0x7e8, [14])).toBe(true);
  });
});
