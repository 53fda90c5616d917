// @vitest-environment happy-dom
// A recording played back in the real window frame with every real feature: it stands in for
// the link, the dashboard follows it, and nothing reaches the interface meanwhile.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { handleSerialEvent, refreshPorts, toggleConnection } from "../../shell/connection-bar";
import { assembleApp, createFeatures, type Features } from "../../shell/app";
import { REPLAY_REFUSAL } from "../../shell/replay-guard";
import type { Shell } from "../../shell/shell";
import { LINK_BUSY_TEXT, RUNS_BACKWARDS_TEXT } from "../../replay/index";
import type { RecordingEntry } from "../../kit/backend";
import { formatSize } from "../../replay/recording-facts";
import { PAGE_ROWS } from "../../replay/recordings-view";
import { FakeClock } from "../support/fake-clock";
import { button, FakeHost, text } from "../shell/harness";
import { answerListing, drive, FakeRecordings, REC_T0, second } from "./fake-recordings";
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
  answerListing(host, () => files.listRecordings());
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
const rowOf = (name: string) => rows().find((row) => (row as HTMLElement).dataset.name === name)!;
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
    const cells = (name: string) => [...rowOf(name).querySelectorAll("td")].slice(1, 5).map((c) => c.textContent);
    const size = formatSize(Buffer.byteLength(drive(10)));
    expect(cells(NAME)).toEqual(["2025-12-06 05:46:40", "0:09", size, "—"]);
    expect(cells(BROKEN)).toEqual(["—", "—", "9 B", "—"]);
    expect([replayButton(NAME).disabled, replayButton(BROKEN).disabled]).toEqual([false, true]);
  });

  // Both were once listed by the backend and left out of the list without a word.
  it("lists a recording from before 1970 and replays it, and says why one whose times run backwards cannot", async () => {
    const OLD = "zelk-obd-1765000000000000003.ndjson";
    const BACKWARDS = "zelk-obd-1765000000000000004.ndjson";
    const seconds = (times: number[]) => times.map((at) => `${second({ at, rpm: 900, speed: 0 })}\n`).join("");
    files.add(OLD, seconds([-3_600_000, -3_599_000, -3_598_000]));
    files.add(BACKWARDS, seconds([REC_T0, REC_T0 - 3_597_000]));
    await features.replay.refresh();
    shell.renderApp();
    const cells = (name: string) => [...rowOf(name).querySelectorAll("td")].slice(1, 3).map((c) => c.textContent);
    expect([cells(OLD), cells(BACKWARDS)]).toEqual([
      ["1969-12-31 23:00:00", "0:02"],
      ["2025-12-06 05:46:40", "-59:57"],
    ]);
    expect([replayButton(OLD).disabled, replayButton(BACKWARDS).disabled]).toEqual([false, false]);
    await replay(BACKWARDS);
    expect([text("notice"), host.commands("read_recording")]).toEqual([RUNS_BACKWARDS_TEXT, []]);
    await replay(OLD);
    expect(text("connection-pill")).toBe(`Replaying ${OLD}`);
  });

  it("says so when the recording cannot be read as it plays", async () => {
    host.failures.set("read_recording", "The recording could not be read: Input/output error");
    await replay(NAME);
    await settle();
    shell.renderApp();
    expect([text("notice"), document.getElementById("notice")!.classList.contains("error")]).toEqual([
      "The recording could not be read: Input/output error",
      true,
    ]);
  });

  it("says there is none yet instead of an empty table, and shows the table once there is one", async () => {
    const tableShown = () => !document.getElementById("recordings-table")!.hidden;
    expect(tableShown()).toBe(true);
    answerListing(host, () => []);
    await features.replay.refresh();
    shell.renderApp();
    expect([text("recordings-status"), tableShown()]).toEqual([
      "No recordings yet. Record to file while the interface is connected.",
      false,
    ]);
  });

  it("shows why the list could not be read", async () => {
    host.failures.set("list_recording_page", "Permission denied");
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

describe("finding and keeping recordings", () => {
  const entry = (n: number, extra: Partial<RecordingEntry> = {}): RecordingEntry => ({
    name: `zelk-obd-${n}.ndjson`,
    size_bytes: 1000,
    started_ms: n * 1000,
    duration_ms: 500,
    device_uuid: "lmq-1",
    samples: 1,
    firmware: "lomex 2.4",
    adapter: null,
    vehicle_name: null,
    continues: null,
    label: null,
    label_unreadable: false,
    ...extra,
  });
  const list = async (entries: RecordingEntry[]) => {
    answerListing(host, () => entries);
    await features.replay.refresh();
    shell.renderApp();
  };
  const titles = () => rows().map((row) => row.querySelector(".recording-label")?.textContent);
  const buttonOf = (name: string, label: string) =>
    [...rowOf(name).querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent === label)!;

  it("names each drive by its label, else its vehicle, with the interface, and searches them", async () => {
    await list([
      entry(3, { label: "Sunday, A40", adapter: "OBDII v1.5" }),
      entry(2, { vehicle_name: "Family estate" }),
      entry(1),
    ]);
    expect(titles()).toEqual(["Sunday, A40", "Family estate", "zelk-obd-1.ndjson"]);
    const device = (name: string) => rowOf(name).querySelector(".recording-device")?.textContent;
    // The adapter's name first; a file from before it was kept shows the rest.
    expect([device("zelk-obd-3.ndjson"), device("zelk-obd-2.ndjson")]).toEqual([
      "OBDII v1.5 · lomex 2.4 · lmq-1",
      "lomex 2.4 · lmq-1",
    ]);
    const search = document.getElementById("recordings-search") as HTMLInputElement;
    // A drive of one file says only its file; a readable name brings no warning.
    expect(rowOf("zelk-obd-2.ndjson").querySelector(".recording-name")?.textContent).toBe("zelk-obd-2.ndjson");
    expect(document.querySelectorAll(".recording-warning")).toHaveLength(0);
    search.value = "family";
    search.dispatchEvent(new Event("input"));
    shell.renderApp();
    expect([titles(), text("recordings-status")]).toEqual([["Family estate"], ""]);
    search.value = "nothing like it";
    search.dispatchEvent(new Event("input"));
    shell.renderApp();
    expect([titles(), text("recordings-status")]).toEqual([[], "No recording matches the search."]);
  });

  it("reads and draws a page of a long list at a time, more on demand, and all of it for a search", async () => {
    const pages: [number, number][] = [];
    const long = Array.from({ length: 2000 }, (_, i) => entry(2000 - i, i === 1990 ? { label: "Old run" } : {}));
    answerListing(host, () => long, pages);
    host.calls = [];
    await features.replay.refresh();
    shell.renderApp();
    const names = () => rows().map((row) => (row as HTMLElement).dataset.name);
    expect([names().length, names()[0]]).toEqual([PAGE_ROWS, "zelk-obd-2000.ndjson"]);
    const more = document.getElementById("recordings-more") as HTMLButtonElement;
    expect([more.hidden, more.textContent]).toEqual([false, "Show more (1,950 not shown)"]);
    more.click();
    await settle();
    shell.renderApp();
    expect([names().length, names()[PAGE_ROWS], more.textContent]).toEqual([
      2 * PAGE_ROWS,
      "zelk-obd-1950.ndjson",
      "Show more (1,900 not shown)",
    ]);
    expect(document.querySelectorAll("#recordings *").length).toBeLessThan(2000);
    // Only the rows shown were asked for.
    expect([pages, host.commands("list_recordings")]).toEqual([
      [
        [0, PAGE_ROWS],
        [0, 2 * PAGE_ROWS],
      ],
      [],
    ]);
    const search = document.getElementById("recordings-search") as HTMLInputElement;
    search.value = "old run";
    search.dispatchEvent(new Event("input"));
    await settle();
    shell.renderApp();
    expect([titles(), more.hidden, host.commands("list_recordings")]).toEqual([["Old run"], true, [{}]]);
  });

  it("shows a drive split by an unplug once, and exports and deletes all its parts", async () => {
    await list([entry(7, { continues: "zelk-obd-5.ndjson" }), entry(6), entry(5, { duration_ms: 1000 })]);
    expect(rows().map((row) => (row as HTMLElement).dataset.name)).toEqual(["zelk-obd-6.ndjson", "zelk-obd-5.ndjson"]);
    const split = rowOf("zelk-obd-5.ndjson");
    expect(split.querySelector(".recording-name")?.textContent).toBe("zelk-obd-5.ndjson · 2 parts (reconnected)");
    expect(split.querySelectorAll("td")[2]!.textContent).toBe("0:02");
    host.replies.set("choose_export_file", { token: "a1b2c3d4e5f60718293a4b5c6d7e8f90", path: "/tmp/drive.csv" });
    host.replies.set("export_recording_csv", { rows: 3, skipped: 0 });
    buttonOf("zelk-obd-5.ndjson", "Export CSV").click();
    await settle();
    expect(host.commands("export_recording_csv")).toEqual([
      {
        names: ["zelk-obd-5.ndjson", "zelk-obd-7.ndjson"],
        token: "a1b2c3d4e5f60718293a4b5c6d7e8f90",
        form: "every_reading",
      },
    ]);
    shell.renderApp();
    buttonOf("zelk-obd-5.ndjson", "Delete").click();
    shell.renderApp();
    expect(rowOf("zelk-obd-5.ndjson").querySelector(".recording-confirm")?.textContent).toBe(
      "Move all parts to trash?",
    );
    buttonOf("zelk-obd-5.ndjson", "Keep").click();
    shell.renderApp();
    expect(host.commands("trash_recording")).toEqual([]);
    buttonOf("zelk-obd-5.ndjson", "Delete").click();
    shell.renderApp();
    buttonOf("zelk-obd-5.ndjson", "Move to trash").click();
    await settle();
    expect(host.commands("trash_recording")).toEqual([{ name: "zelk-obd-5.ndjson" }, { name: "zelk-obd-7.ndjson" }]);
  });

  // Rows once were all drawn again whenever the list changed: a press on Rename just as the list
  // came back after the view opened was released on a copy of the button, and no click followed.
  it("keeps the rows a list read again leaves as they were, with a name being typed", async () => {
    await list([entry(3), entry(2)]);
    const row = rowOf("zelk-obd-2.ndjson");
    await list([entry(2)]);
    expect(rows()).toHaveLength(1);
    expect(rows()[0]).toBe(row);
    buttonOf("zelk-obd-2.ndjson", "Rename").click();
    shell.renderApp();
    const input = rowOf("zelk-obd-2.ndjson").querySelector("input")!;
    input.value = "Coast ro";
    await list([entry(4), entry(2), entry(1)]);
    expect(rows().map((r) => (r as HTMLElement).dataset.name)).toEqual([
      "zelk-obd-4.ndjson",
      "zelk-obd-2.ndjson",
      "zelk-obd-1.ndjson",
    ]);
    expect(rowOf("zelk-obd-2.ndjson").querySelector("input")).toBe(input);
    expect(input.value).toBe("Coast ro");
    await list([entry(4), entry(2, { duration_ms: 61_000 }), entry(1)]);
    expect(rowOf("zelk-obd-2.ndjson").querySelectorAll("td")[2]!.textContent).toBe("1:01");
  });

  it.each([
    ["Enter", [{ name: "zelk-obd-1.ndjson", label: "Coast road" }]],
    ["Escape", []],
  ])("keeps the name being typed until %s, and saves only then", async (key, renamed) => {
    await list([entry(1, { label: "Old name" })]);
    buttonOf("zelk-obd-1.ndjson", "Rename").click();
    shell.renderApp();
    const input = rowOf("zelk-obd-1.ndjson").querySelector("input")!;
    input.value = "";
    for (const letter of "Coast road") {
      input.dispatchEvent(new KeyboardEvent("keydown", { key: letter }));
      input.value += letter;
      input.dispatchEvent(new Event("input"));
    }
    await settle();
    expect([host.commands("rename_recording"), rowOf("zelk-obd-1.ndjson").querySelector("input")]).toEqual([[], input]);
    input.dispatchEvent(new KeyboardEvent("keydown", { key }));
    await settle();
    expect(host.commands("rename_recording")).toEqual(renamed);
  });

  it("renames with a label and shows the backend's refusal", async () => {
    await list([entry(1, { label_unreadable: true })]);
    expect(rowOf("zelk-obd-1.ndjson").querySelector(".recording-warning")?.textContent).toBe("Its name cannot be read");
    buttonOf("zelk-obd-1.ndjson", "Rename").click();
    shell.renderApp();
    const input = rowOf("zelk-obd-1.ndjson").querySelector("input")!;
    input.value = "Trip to the coast";
    host.failures.set(
      "rename_recording",
      "The name kept for zelk-obd-1.ndjson cannot be read (not a label); it was left as it is",
    );
    input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter" }));
    await settle();
    expect(host.commands("rename_recording")).toEqual([{ name: "zelk-obd-1.ndjson", label: "Trip to the coast" }]);
    expect(text("notice")).toBe(
      "The name kept for zelk-obd-1.ndjson cannot be read (not a label); it was left as it is",
    );
  });
});

describe("exporting from the recordings view", () => {
  const CSV = "/home/driver/Documents/drive.csv";
  const TOKEN = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
  const exportButton = () => rowOf(NAME).querySelectorAll<HTMLButtonElement>("button")[1]!;

  beforeEach(async () => {
    await features.replay.connectHost();
    host.replies.set("choose_export_file", { token: TOKEN, path: CSV });
  });

  it("follows the export with a progress bar and cancels it", async () => {
    host.hold.add("export_recording_csv");
    exportButton().click();
    await settle();
    expect(host.commands("choose_export_file")).toEqual([
      { suggested_name: "ZelkOBD drive 2025-12-06.csv", kind: "recording" },
    ]);
    expect(host.commands("export_recording_csv")).toEqual([{ names: [NAME], token: TOKEN, form: "every_reading" }]);
    host.emit("recording-export-progress", { name: NAME, bytes_done: 500, bytes_total: 1000, rows: 20 });
    shell.renderApp();
    const progress = document.getElementById("export-progress") as HTMLProgressElement;
    expect([text("export-text"), progress.value, progress.hidden, exportButton().disabled]).toEqual([
      `Exporting ${NAME} to ${CSV}… 20 rows`,
      0.5,
      false,
      true,
    ]);
    expect([document.getElementById("export-panel")!.hidden, button("export-cancel").hidden]).toEqual([false, false]);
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

  it("exports one row per second when the driver chooses that form", async () => {
    const form = document.getElementById("csv-form") as HTMLSelectElement;
    form.value = "one_row_per_second";
    form.dispatchEvent(new Event("change", { bubbles: true }));
    exportButton().click();
    await settle();
    expect(host.commands("export_recording_csv")).toEqual([
      { names: [NAME], token: TOKEN, form: "one_row_per_second" },
    ]);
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

  it("plays every part of a drive in order, with the gap between them shown", async () => {
    const LATER = "zelk-obd-1765000000000000002.ndjson";
    // The link was lost after 3 s and came back 5 s later: the second part runs 3 s from 8 s in.
    let later = "";
    for (let i = 0; i < 4; i += 1) later += `${second({ at: REC_T0 + 8000 + i * 1000, rpm: 3000 + 100 * i })}\n`;
    // Listed newest first.
    files.files.clear();
    files.add(LATER, later);
    files.add(NAME, drive(4));
    files.continues.set(LATER, NAME);
    await features.replay.refresh();
    shell.renderAll();
    expect(rowOf(NAME).querySelector(".recording-name")?.textContent).toBe(`${NAME} · 2 parts (reconnected)`);
    await replay();
    const seen: string[][] = [];
    for (let step = 0; step < 11; step += 1) {
      await clock.run(1000);
      shell.renderApp();
      seen.push([text("replay-time"), rpmMeter() ?? "", text("replay-gap")]);
    }
    const gap = "Link lost here: no readings for 0:05, until the next part";
    expect(seen).toEqual([
      ["0:01 / 0:11", "1,100 rpm", ""],
      ["0:02 / 0:11", "1,200 rpm", ""],
      ["0:03 / 0:11", "1,300 rpm", ""],
      ["0:04 / 0:11", "1,300 rpm", gap],
      ["0:05 / 0:11", "1,300 rpm", gap],
      ["0:06 / 0:11", "1,300 rpm", gap],
      ["0:07 / 0:11", "1,300 rpm", gap],
      ["0:08 / 0:11", "3,000 rpm", ""],
      ["0:09 / 0:11", "3,100 rpm", ""],
      ["0:10 / 0:11", "3,200 rpm", ""],
      ["0:11 / 0:11", "3,300 rpm", ""],
    ]);
  });

  it("refuses a drive whose later part starts before the one before it ended, and says why", async () => {
    const LATER = "zelk-obd-1765000000000000002.ndjson";
    // The clock was set back at the reconnect: the second part starts 2 s into the first.
    let later = "";
    for (let i = 0; i < 3; i += 1) later += `${second({ at: REC_T0 + 2000 + i * 1000, rpm: 3000 })}\n`;
    files.files.clear();
    files.add(LATER, later);
    files.add(NAME, drive(4));
    files.continues.set(LATER, NAME);
    await features.replay.refresh();
    shell.renderAll();
    expect(replayButton(NAME).disabled).toBe(false);
    await replay();
    expect([text("notice"), host.commands("read_recording")]).toEqual([RUNS_BACKWARDS_TEXT, []]);
  });

  it("names a recorded reading the catalogue knows by its name there, whatever the recording called it", async () => {
    const OLD_NAMES = "zelk-obd-1765000000000000005.ndjson";
    const renamed = (line: string) => {
      const sample = JSON.parse(line);
      for (const channel of sample.extras.obd.channels) channel.name = channel.key === "rpm" ? "RPM" : "Road speed";
      return JSON.stringify(sample);
    };
    files.add(
      OLD_NAMES,
      [0, 1, 2].map((i) => `${renamed(second({ at: REC_T0 + i * 1000, rpm: 900, speed: 5 }))}\n`).join(""),
    );
    await features.replay.refresh();
    shell.renderApp();
    await replay(OLD_NAMES);
    await clock.run(1_500);
    shell.navigate("trends");
    shell.renderAll();
    const names = [...document.querySelectorAll(".trend-choice-name")].map((e) => e.textContent);
    expect(names.slice(0, 2)).toEqual(["Engine speed", "Vehicle speed"]);
    shell.navigate("signals");
    shell.renderAll();
    expect(document.querySelector("#signals tbody")?.textContent).toContain("Engine speed");
    expect(document.querySelector("#signals tbody")?.textContent).not.toContain("RPM");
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
      host.calls
        .map(([command]) => command)
        .filter((c) => !["list_recordings", "list_recording_page", "read_recording"].includes(c)),
    ).toEqual([]);
    expect(shell.link).toMatchObject({ up: false, connecting: false, generation: 0 });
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
    await features.replay.startReplay([(await files.listRecordings())[0]!]);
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
