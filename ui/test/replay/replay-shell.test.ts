// @vitest-environment happy-dom
// A recording played back in the real window frame with every real feature: it stands in for
// the link, the dashboard follows it, and nothing reaches the interface meanwhile.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { handleSerialEvent, refreshPorts, toggleConnection } from "../../shell/connection-bar";
import { assembleApp, createFeatures, type Features } from "../../shell/app";
import { REPLAY_REFUSAL } from "../../shell/replay-guard";
import type { Shell } from "../../shell/shell";
import { LINK_BUSY_TEXT } from "../../replay/index";
import { formatSize } from "../../replay/recording-facts";
import { FakeClock } from "../support/fake-clock";
import { button, FakeHost, text } from "../shell/harness";
import { drive, FakeRecordings, REC_T0 } from "./fake-recordings";
import type { Link } from "../../shell/link";
import { setLinkUp } from "../support/link";

const REPLAY_ENDED_WAIT_NOTICE = "Automatic reconnection stopped for the replay. Connect again when it ends.";
const NAME = "zelk-obd-1765000000000000000.ndjson";
const BROKEN = "zelk-obd-1765000000000000001.ndjson";

let shell: Shell;
let host: FakeHost;
let clock: FakeClock;
let files: FakeRecordings;
let features: Features;

beforeEach(async () => {
  localStorage.clear();
  process.env.TZ = "UTC";
  document.body.innerHTML = '<div id="app"></div>';
  host = new FakeHost();
  clock = new FakeClock();
  files = new FakeRecordings();
  files.add(NAME, drive(10));
  files.add(BROKEN, "not json\n");
  host.replies.set("list_recordings", () => files.listRecordings());
  host.replies.set("read_recording", (args: Record<string, unknown>) =>
    files.readRecording(String(args.name), Number(args.offset)),
  );
  shell = assembleApp(document.getElementById("app")!, {
    host,
    desktop: true,
    clock,
    features: (ctx, store) => {
      const made = createFeatures(ctx, store);
      features = made;
      return made.list;
    },
  });
  await features.replay.refresh();
  shell.navigate("recordings");
});

afterEach(() => features.replay.player.stop());

const settle = () => clock.run(0);
const rows = () => [...document.querySelectorAll("#recording-rows tr")];
const rowOf = (name: string) => rows().find((row) => row.querySelector(".recording-name")?.textContent === name)!;
const replayButton = (name: string) => rowOf(name).querySelector<HTMLButtonElement>("button")!;
const rpmMeter = () =>
  document.querySelector('.widget-card[data-key="rpm"] [role="meter"]')?.getAttribute("aria-valuetext");

async function replay(name = NAME): Promise<void> {
  replayButton(name).click();
  await settle();
  shell.renderApp();
}

describe("the recordings view", () => {
  it("lists each recording's facts, and offers replay only for one whose times could be read", () => {
    const cells = (name: string) => [...rowOf(name).querySelectorAll("td")].slice(0, 5).map((c) => c.textContent);
    const size = formatSize(Buffer.byteLength(drive(10)));
    expect(cells(NAME)).toEqual([NAME, size, "2025-12-06 05:46:40", "0:09", "—"]);
    expect(cells(BROKEN)).toEqual([BROKEN, "9 B", "—", "—", "—"]);
    expect([replayButton(NAME).disabled, replayButton(BROKEN).disabled]).toEqual([false, true]);
  });

  it("says there is none yet instead of an empty table, and shows the table once there is one", async () => {
    const tableShown = () => !document.getElementById("recordings-table")!.hidden;
    expect(tableShown()).toBe(true);
    host.replies.set("list_recordings", () => []);
    await features.replay.refresh();
    shell.renderApp();
    expect([text("recordings-status"), tableShown()]).toEqual([
      "No recordings yet. Record to file while the interface is connected.",
      false,
    ]);
  });

  it("shows why the list could not be read", async () => {
    host.failures.set("list_recordings", "Permission denied");
    await features.replay.refresh();
    shell.renderApp();
    expect([
      text("recordings-status"),
      document.getElementById("recordings-status")!.classList.contains("error"),
    ]).toEqual(["Permission denied", true]);
  });

  it("lists again each time it is opened", async () => {
    files.add("zelk-obd-1765000000000000002.ndjson", drive(2));
    shell.navigate("overview");
    shell.navigate("recordings");
    await settle();
    shell.renderApp();
    expect(rows()).toHaveLength(3);
  });
});

describe("exporting from the recordings view", () => {
  const CSV = "/home/driver/Documents/drive.csv";
  const exportButton = () => rowOf(NAME).querySelectorAll<HTMLButtonElement>("button")[1]!;

  beforeEach(async () => {
    await features.replay.connectHost();
    host.replies.set("choose_export_file", CSV);
  });

  it("follows the export with a progress bar and cancels it", async () => {
    host.hold.add("export_recording_csv");
    exportButton().click();
    await settle();
    expect(host.commands("choose_export_file")).toEqual([{ suggested_name: "zelk-obd-1765000000000000000.csv" }]);
    expect(host.commands("export_recording_csv")).toEqual([{ name: NAME, path: CSV }]);
    host.emit("recording-export-progress", { name: NAME, bytes_done: 500, bytes_total: 1000, rows: 20 });
    shell.renderApp();
    const progress = document.getElementById("export-progress") as HTMLProgressElement;
    expect([text("export-text"), progress.value, progress.hidden, exportButton().disabled]).toEqual([
      `Exporting ${NAME} to ${CSV}… 20 rows`,
      0.5,
      false,
      true,
    ]);
    button("export-cancel").click();
    await settle();
    expect(host.commands("cancel_recording_export")).toEqual([{}]);
    host.failures.set("export_recording_csv", "Export cancelled");
    host.held.get("export_recording_csv")!();
    await settle();
    shell.renderApp();
    expect([text("export-text"), document.getElementById("export-text")!.classList.contains("error")]).toEqual([
      "Export cancelled",
      true,
    ]);
    expect([progress.hidden, button("export-cancel").hidden, exportButton().disabled]).toEqual([true, true, false]);
  });

  it("shows the rows written", async () => {
    host.replies.set("export_recording_csv", { rows: 30, skipped: 0 });
    exportButton().click();
    await settle();
    shell.renderApp();
    expect(text("export-text")).toBe(`Exported 30 rows to ${CSV}`);
  });

  it("does nothing when the dialog is cancelled", async () => {
    host.replies.set("choose_export_file", null);
    exportButton().click();
    await settle();
    shell.renderApp();
    expect([host.commands("export_recording_csv"), document.getElementById("export-panel")!.hidden]).toEqual([
      [],
      true,
    ]);
  });
});

describe("a replay in place of the link", () => {
  it("names the recording in the pill and rests the connection controls and Record", async () => {
    await replay();
    expect(text("connection-pill")).toBe(`Replaying ${NAME}`);
    expect(shell.currentView()).toBe("overview");
    for (const id of ["connect", "port", "refresh", "start", "pause", "record"])
      expect([id, button(id).disabled]).toEqual([id, true]);
    expect(document.getElementById("replay-bar")!.hidden).toBe(false);
  });

  it("shows the recorded values on the dashboard in their order at 4×", async () => {
    await replay();
    expect(rpmMeter()).toBe("1,000 rpm");
    document.querySelector<HTMLButtonElement>('.replay-speed[data-speed="4"]')!.click();
    const shown: string[] = [];
    for (let step = 0; step < 9; step += 1) {
      await clock.run(250);
      shell.renderApp();
      shown.push(rpmMeter() ?? "");
    }
    expect(shown).toEqual(
      ["1,100", "1,200", "1,300", "1,400", "1,500", "1,600", "1,700", "1,800", "1,900"].map((v) => `${v} rpm`),
    );
    // The end stops the replay there.
    await clock.run(500);
    shell.renderApp();
    expect([text("replay-time"), text("replay-play"), rpmMeter()]).toEqual(["0:09 / 0:09", "Play", "1,900 rpm"]);
  });

  it("claims nothing is live while it plays, and holds the readings once it ends", async () => {
    const claims = () => {
      shell.navigate("trends");
      const trends = text("trend-caption");
      shell.navigate("overview");
      const card = document.querySelector('.widget-card[data-key="rpm"]');
      return [
        card?.querySelector(".widget-badge")?.textContent,
        card?.querySelector(".rg-status tspan")?.textContent,
        text("session-text"),
        trends,
        text("health-caption"),
      ];
    };
    await replay();
    await clock.run(300);
    expect(claims()).toEqual(["REPLAY", "REPLAY READING", "Replay", "REPLAY", "REPLAY"]);
    await clock.run(10_000);
    expect(text("replay-play")).toBe("Play");
    expect(claims()).toEqual(["HELD", "LAST READING", "Replay paused · readings held", "HELD", "REPLAY"]);
  });

  it("pauses a playing replay from its button, which says what it does next", async () => {
    await replay();
    await clock.run(1_000);
    shell.renderApp();
    expect(text("replay-play")).toBe("Pause");
    button("replay-play").click();
    shell.renderApp();
    const held = text("replay-time");
    await clock.run(3_000);
    shell.renderApp();
    expect([text("replay-play"), text("replay-time")]).toEqual(["Play", held]);
    button("replay-play").click();
    await clock.run(2_000);
    shell.renderApp();
    expect(text("replay-play")).toBe("Pause");
    expect(text("replay-time")).not.toBe(held);
  });

  it("sends nothing to the interface, whoever asks", async () => {
    await replay();
    await expect(shell.send("START")).rejects.toBe(REPLAY_REFUSAL);
    await expect(shell.backend.sendCommand("PAUSE")).rejects.toBe(REPLAY_REFUSAL);
    await expect(shell.backend.connectSerial("/dev/ttyUSB0", 1)).rejects.toBe(REPLAY_REFUSAL);
    await expect(shell.backend.startTelemetryLog()).rejects.toBe(REPLAY_REFUSAL);
    await toggleConnection(shell);
    await clock.run(6000);
    expect(
      host.calls.map(([command]) => command).filter((c) => !["list_recordings", "read_recording"].includes(c)),
    ).toEqual([]);
    expect(shell.link).toMatchObject({ connected: false, connecting: false, generation: 0 });
  });

  it("counts the replies per second on the recording's clock", async () => {
    await replay();
    await clock.run(1200);
    shell.renderApp();
    expect(text("recording-status")).toBe(
      "Target 40 Hz · Received: RPM 1 Hz / Speed 0 Hz · Local recording, no desktop cloud upload",
    );
  });

  it("leaves vehicle discovery waiting for the link", async () => {
    await replay();
    shell.navigate("vehicle");
    expect([text("setup-connection"), button("learn-start").disabled]).toEqual([
      "Connect your adapter above to continue",
      true,
    ]);
  });

  it.each([
    ["connected", (link: Link) => setLinkUp(link, true)],
    ["connecting", (link: Link) => link.begin()],
  ])("is refused while the link is %s, with the reason", async (_, bring) => {
    bring(shell.link);
    shell.renderAll();
    expect(replayButton(NAME).disabled).toBe(true);
    expect(text("recordings-status")).toBe(LINK_BUSY_TEXT);
    await features.replay.startReplay((await files.listRecordings())[0]!);
    expect([text("notice"), host.commands("read_recording")]).toEqual([LINK_BUSY_TEXT, []]);
  });

  it("ends a reconnect that waits for the adapter, and says so", async () => {
    const adapter = { path: "/dev/ttyACM0", label: "Lomex · /dev/ttyACM0", serial: "A1" };
    button("auto-reconnect").click();
    host.replies.set("list_ports", [adapter]);
    await refreshPorts(shell);
    shell.picker.setPorts([...shell.picker.ports], adapter.path);
    await toggleConnection(shell);
    for (const kind of ["error", "closed"])
      handleSerialEvent(shell, { connection: shell.link.generation, kind, line: "Device disconnected" });
    expect(text("notice")).toContain("Reconnecting automatically");
    shell.navigate("recordings");
    await replay();
    await clock.run(120_000);
    expect([text("notice"), host.commands("connect_serial")]).toEqual([
      REPLAY_ENDED_WAIT_NOTICE,
      [{ path: adapter.path, connection: 1 }],
    ]);
  });

  it("gives the link back when it stops, with nothing of the recording kept", async () => {
    await replay();
    button("replay-stop").click();
    shell.renderApp();
    expect(text("connection-pill")).toBe("Not connected");
    expect([button("connect").disabled, button("port").disabled, button("refresh").disabled]).toEqual([
      false,
      false,
      false,
    ]);
    expect([shell.store.readings.size, document.getElementById("replay-bar")!.hidden]).toEqual([0, true]);
    await expect(shell.backend.sendCommand("PING")).resolves.toBeUndefined();
  });

  it("seeks from the labelled time bar and shows elapsed and total time", async () => {
    await replay();
    const seek = document.querySelector<HTMLInputElement>('input[type="range"][aria-label="Replay position"]')!;
    seek.value = "6000";
    seek.dispatchEvent(new Event("input"));
    seek.dispatchEvent(new Event("change"));
    await settle();
    shell.renderApp();
    expect([text("replay-time"), seek.getAttribute("aria-valuetext"), rpmMeter()]).toEqual([
      "0:06 / 0:09",
      "0:06 of 0:09",
      "1,600 rpm",
    ]);
    expect(shell.store.now()).toBe(REC_T0 + 6000);
  });

  it("counts the lines it could not read", async () => {
    files.add(NAME, `${drive(3)}{"torn`);
    await replay();
    await features.replay.player.seek(9000);
    shell.renderApp();
    expect(text("replay-skipped")).toBe("1 unreadable line skipped");
  });
});
