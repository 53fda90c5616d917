import { beforeEach, describe, expect, it } from "vitest";
import type { Port } from "../../kit/backend";
import type { HelloMessage, SessionMessage } from "../../protocol/messages";
import { AutoReconnect, type ReconnectDeps } from "../../shell/reconnect";
import { FakeClock } from "../support/fake-clock";

// The texts as the driver reads them, written out rather than taken from the module.
const RECONNECTED_NOTICE = "Interface reconnected.";
const RESUMED_SCAN_NOTICE = "Interface reconnected. Scanning again.";
const RESUMED_POLLING_NOTICE = "Interface reconnected. The adapter polls the active vehicle’s saved PIDs again.";
const RESUMED_RECORDING_NOTICE = "Interface reconnected. Recording again, in a new file.";
const waitingNotice = (reason: string, delayMs: number) =>
  `${reason} · Reconnecting automatically when the interface is back (next try in ${delayMs / 1000} s)…`;

const HELLO: HelloMessage = { v: 1, type: "hello", device: "Lomex", firmware: "2.3.1", device_uuid: "lmq-1" };
const EXPIRED: SessionMessage = { v: 1, type: "session", state: "expired" };
const ADAPTER: Port = { path: "/dev/ttyACM0", label: "Lomex · /dev/ttyACM0", serial: "A1" };
const BACK: Port = { path: "/dev/ttyACM1", label: "Lomex · /dev/ttyACM1", serial: "A1" };

// A world around the reconnect: a port list the test sets, a link that opens, and a log of what
// the reconnect did, in order.
class World {
  readonly clock = new FakeClock();
  enabled = true;
  recordingNow = false;
  ports: unknown = [];
  openFailure: string | null = null;
  // The reopened link's reader ends before its open returns.
  openDrops = false;
  // Whether a resumed recording starts.
  recordStarts = true;
  // The interface answers so fast that its hello comes before the open returns.
  helloDuringOpen = false;
  // What the driver does while the port list is being read.
  duringList: (() => void) | null = null;
  readonly log: string[] = [];
  readonly notices: { text: string; error: boolean }[] = [];
  readonly reconnect: AutoReconnect;

  constructor() {
    const deps: ReconnectDeps = {
      clock: this.clock,
      enabled: () => this.enabled,
      linkedPort: () => ({ path: ADAPTER.path, serial: "A1" }),
      recording: () => this.recordingNow,
      listPorts: async () => {
        this.log.push("list");
        this.duringList?.();
        return this.ports;
      },
      open: async (port) => {
        this.log.push(`open ${port.path}`);
        if (this.openFailure) throw this.openFailure;
        if (this.helloDuringOpen) this.reconnect.message(HELLO);
        if (this.openDrops) return false;
        this.reconnect.linkOpened();
        return true;
      },
      showNotice: (text, error = false) => this.notices.push({ text, error }),
      record: async () => {
        this.log.push("record");
        return this.recordStarts;
      },
      armActive: async () => {
        this.log.push("arm");
      },
      startScan: async () => {
        this.log.push("START");
        this.reconnect.sent("START");
      },
    };
    this.reconnect = new AutoReconnect(deps);
  }

  get notice(): { text: string; error: boolean } | undefined {
    return this.notices.at(-1);
  }
}

let w: World;
beforeEach(() => {
  w = new World();
});

describe("waiting for the adapter", () => {
  it("looks at the port list on the backoff schedule and says so in the notice", async () => {
    w.reconnect.sent("START");
    w.reconnect.lost("Device disconnected");
    expect(w.notice).toEqual({ text: waitingNotice("Device disconnected", 1000), error: true });
    await w.clock.run(990);
    expect(w.log).toEqual([]);
    await w.clock.run(6_100);
    expect(w.log).toEqual(["list", "list", "list"]);
    expect(w.notice?.text).toBe(
      "Device disconnected · Reconnecting automatically when the interface is back (next try in 8 s)…",
    );
  });

  it("opens the adapter when it is back under another path, and resumes the scan at its hello", async () => {
    w.reconnect.sent("START");
    w.reconnect.lost("Device disconnected");
    w.ports = [{ path: "/dev/ttyS0", label: "/dev/ttyS0" }, BACK];
    await w.clock.run(1_000);
    expect(w.log).toEqual(["list", "open /dev/ttyACM1"]);
    expect(w.notice).toEqual({ text: RECONNECTED_NOTICE, error: false });
    w.reconnect.message(HELLO);
    await w.clock.run(10);
    expect(w.log).toEqual(["list", "open /dev/ttyACM1", "START"]);
    expect(w.notice).toEqual({ text: RESUMED_SCAN_NOTICE, error: false });
    // Done: nothing more is tried.
    await w.clock.run(60_000);
    expect(w.log).toHaveLength(3);
  });

  it("a failed open is shown and tried again later", async () => {
    w.reconnect.lost("Device disconnected");
    w.ports = [ADAPTER];
    w.openFailure = "Cannot open /dev/ttyACM0: Device or resource busy";
    await w.clock.run(1_000);
    expect(w.notice).toEqual({
      text: waitingNotice("Cannot open /dev/ttyACM0: Device or resource busy", 2000),
      error: true,
    });
    w.openFailure = null;
    await w.clock.run(2_000);
    expect(w.log).toEqual(["list", "open /dev/ttyACM0", "list", "open /dev/ttyACM0"]);
  });

  it("a listing that cannot be read counts as not back yet", async () => {
    w.reconnect.lost("Device disconnected");
    w.ports = [{ path: 7 }];
    await w.clock.run(1_000);
    expect(w.log).toEqual(["list"]);
    expect(w.reconnect.waiting).toBe(true);
  });
});

describe("what ran comes back", () => {
  it.each<[string, string[], boolean, string[], string | null]>([
    ["a scan", ["START"], false, ["START"], RESUMED_SCAN_NOTICE],
    ["a scan that expired", ["START", "expired"], false, [], null],
    ["a paused scan", ["START", "PAUSE"], false, [], null],
    ["an armed profile", ["CLEAR", "MASK 7E8 0 1", "POLL"], false, ["arm"], RESUMED_POLLING_NOTICE],
    ["an arming without pages", ["CLEAR"], false, [], null],
    [
      "a recording on a scan, no profile armed",
      ["START", "RECORD"],
      true,
      ["START", "record"],
      RESUMED_RECORDING_NOTICE,
    ],
    // The recording armed the profile over the scan: starting it again arms it again.
    [
      "a recording on an armed profile",
      ["START", "CLEAR", "POLL", "RECORD"],
      true,
      ["record"],
      RESUMED_RECORDING_NOTICE,
    ],
    ["nothing", [], false, [], null],
  ])("%s", async (_name, before, recording, resumed, notice) => {
    for (const step of before) {
      if (step === "expired") w.reconnect.message(EXPIRED);
      else w.reconnect.sent(step);
    }
    w.recordingNow = recording;
    w.reconnect.lost("Device disconnected");
    w.recordingNow = false;
    w.ports = [ADAPTER];
    await w.clock.run(1_000);
    w.reconnect.message(HELLO);
    await w.clock.run(10);
    expect(w.log).toEqual(["list", "open /dev/ttyACM0", ...resumed]);
    expect(w.notice).toEqual({ text: notice ?? RECONNECTED_NOTICE, error: false });
  });

  it("a hello that came before the open returned still resumes", async () => {
    w.reconnect.sent("START");
    w.reconnect.lost("Device disconnected");
    w.ports = [ADAPTER];
    w.helloDuringOpen = true;
    await w.clock.run(1_010);
    expect(w.log).toEqual(["list", "open /dev/ttyACM0", "START"]);
  });

  it("a second loss before the hello keeps what the first left to resume", async () => {
    w.reconnect.sent("START");
    w.reconnect.lost("Device disconnected");
    w.ports = [ADAPTER];
    await w.clock.run(1_000);
    w.reconnect.lost("Device disconnected");
    await w.clock.run(1_000);
    w.reconnect.message(HELLO);
    await w.clock.run(10);
    expect(w.log).toEqual(["list", "open /dev/ttyACM0", "list", "open /dev/ttyACM0", "START"]);
  });
});

describe("the driver decides", () => {
  it.each([
    ["Device disconnected", "Device disconnected."],
    ["Serial read failed: Input/output error.", "Serial read failed: Input/output error."],
  ])("with the setting off, a loss starts nothing and tells what to do: %s", async (reason, said) => {
    w.enabled = false;
    w.reconnect.lost(reason);
    await w.clock.run(120_000);
    expect(w.log).toEqual([]);
    expect(w.notices).toEqual([
      { text: `${said} Plug it back in and press Connect, or turn on Reconnect automatically.`, error: true },
    ]);
  });

  it.each([
    ["during the wait", 500],
    ["between two looks", 2_000],
  ])("cancelled %s, nothing more is listed or opened", async (_name, after) => {
    w.reconnect.lost("Device disconnected");
    await w.clock.run(after);
    w.reconnect.cancel();
    w.ports = [ADAPTER];
    await w.clock.run(120_000);
    expect(w.log).toEqual(after < 1_000 ? [] : ["list"]);
    expect(w.reconnect.waiting).toBe(false);
  });

  it("cancelled while the port list is read, the returned adapter is not opened", async () => {
    w.reconnect.lost("Device disconnected");
    w.ports = [ADAPTER];
    w.duringList = () => w.reconnect.cancel();
    await w.clock.run(120_000);
    expect(w.log).toEqual(["list"]);
    expect(w.reconnect.waiting).toBe(false);
  });

  it("cancelled after the reopen, the hello resumes nothing", async () => {
    w.reconnect.sent("START");
    w.reconnect.lost("Device disconnected");
    w.ports = [ADAPTER];
    await w.clock.run(1_000);
    w.reconnect.cancel();
    w.reconnect.message(HELLO);
    await w.clock.run(10);
    expect(w.log).toEqual(["list", "open /dev/ttyACM0"]);
  });
});

// What the driver reads, written out in full rather than taken from the module.
describe("what the notice line says", () => {
  const RECONNECTED = "Interface reconnected.";

  it("a reopened link that drops at once is not reconnected, and the looks go on", async () => {
    w.reconnect.sent("START");
    w.reconnect.lost("Device disconnected");
    w.ports = [ADAPTER];
    w.openDrops = true;
    await w.clock.run(1_000);
    expect(w.notices.map((n) => n.text)).not.toContain(RECONNECTED);
    expect(w.reconnect.waiting).toBe(true);
    w.openDrops = false;
    await w.clock.run(2_000);
    expect(w.log).toEqual(["list", "open /dev/ttyACM0", "list", "open /dev/ttyACM0"]);
    expect(w.notice).toEqual({ text: RECONNECTED, error: false });
  });

  it("a second loss after everything was resumed resumes what ran then, not the first loss's plan", async () => {
    w.reconnect.sent("START");
    w.reconnect.lost("Device disconnected");
    w.ports = [ADAPTER];
    await w.clock.run(1_000);
    w.reconnect.message(HELLO);
    await w.clock.run(10);
    expect(w.notice?.text).toBe("Interface reconnected. Scanning again.");
    // The driver paused the scan the reconnect brought back; then the adapter went again.
    w.reconnect.sent("PAUSE");
    w.reconnect.lost("Device disconnected");
    await w.clock.run(1_000);
    w.reconnect.message(HELLO);
    await w.clock.run(10);
    expect(w.log).toEqual(["list", "open /dev/ttyACM0", "START", "list", "open /dev/ttyACM0"]);
    expect(w.notice).toEqual({ text: RECONNECTED, error: false });
  });

  it.each([
    [true, "Interface reconnected. Recording again, in a new file."],
    [false, RECONNECTED],
  ])("a recording that starts again (%s) says so, and only then", async (starts, said) => {
    w.reconnect.sent("START");
    w.reconnect.sent("RECORD");
    w.recordingNow = true;
    w.recordStarts = starts;
    w.reconnect.lost("Device disconnected");
    w.recordingNow = false;
    w.ports = [ADAPTER];
    await w.clock.run(1_000);
    w.reconnect.message(HELLO);
    await w.clock.run(10);
    expect(w.log).toEqual(["list", "open /dev/ttyACM0", "START", "record"]);
    expect(w.notice).toEqual({ text: said, error: false });
  });

  it.each([
    [true, ["Automatic reconnection stopped for the replay. Connect again when it ends."]],
    [false, []],
  ])("a replay that starts while a reconnect waits (%s) says it ended the wait", (waiting, said) => {
    if (waiting) w.reconnect.lost("Device disconnected");
    const before = w.notices.length;
    w.reconnect.replayStarted();
    expect(w.notices.slice(before).map((n) => n.text)).toEqual(said);
    expect(w.reconnect.waiting).toBe(false);
  });
});
