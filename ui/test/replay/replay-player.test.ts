import { beforeEach, describe, expect, it } from "vitest";
import { createLiveStore, type LiveStore } from "../../protocol/live-store";
import { ReplayPlayer } from "../../replay/replay-player";
import { FakeClock } from "../support/fake-clock";
import { drive, FakeRecordings, REC_T0 } from "./fake-recordings";

const NAME = "zelk-obd-1.ndjson";
// A drive of one part.
const single = (name: string, start: number, duration: number) => ({
  name,
  start,
  duration,
  parts: [{ name, start, duration }],
});
const TEN_SECONDS = single(NAME, REC_T0, 9000);

let clock: FakeClock;
let files: FakeRecordings;
let store: LiveStore;
let player: ReplayPlayer;
let failures: string[];
// Every engine speed the store took in, with the store's time as it took it.
let rpm: { value: number; received: number }[];

beforeEach(() => {
  clock = new FakeClock();
  files = new FakeRecordings();
  files.add(NAME, drive(10));
  failures = [];
  rpm = [];
  store = createLiveStore({ showingData: () => true, now: () => player.now() });
  store.subscribe((message) => {
    if (message?.type === "value" && message.key === "rpm")
      rpm.push({ value: message.value, received: message.received });
  });
  player = new ReplayPlayer({
    source: files,
    clock,
    store,
    changed: () => undefined,
    failed: (text) => failures.push(text),
  });
});

const latest = () => store.findReading("rpm")?.value;
const values = () => rpm.map((r) => r.value);

describe("playing a recording into the live store", () => {
  it("moves at the chosen speed and hands over each recorded value at its recorded time, in order", async () => {
    expect(await player.load(TEN_SECONDS)).toBe(true);
    expect([player.name(), player.playing(), player.elapsed(), values()]).toEqual([NAME, false, 0, [1000]]);
    player.setSpeed(4);
    player.play();
    await clock.run(1000);
    // 1 s of wall time at 4× is 4 s of the recording: the value received 3.5 s in is the latest.
    expect(player.elapsed()).toBe(4000);
    expect(store.now()).toBe(REC_T0 + 4000);
    expect(latest()).toBe(1400);
    expect(store.findReading("rpm")!.received).toBe(REC_T0 + 3500);
    expect(store.isStale(store.findReading("rpm")!)).toBe(false);
    await clock.run(2000);
    expect(values()).toEqual([1000, 1100, 1200, 1300, 1400, 1500, 1600, 1700, 1800, 1900]);
    expect(rpm.map((r) => r.received)).toEqual(rpm.map((_, i) => REC_T0 + i * 1000 - 500));
    // The end stops the clock.
    expect([player.playing(), player.elapsed()]).toEqual([false, 9000]);
  });

  it.each([1, 4, 16] as const)("at %i× covers that many recorded seconds per second", async (speed) => {
    await player.load(TEN_SECONDS);
    player.setSpeed(speed);
    player.play();
    await clock.run(500);
    expect(player.elapsed()).toBe(Math.min(9000, 500 * speed));
  });

  it("holds the playhead and the store's time while paused", async () => {
    await player.load(TEN_SECONDS);
    player.play();
    await clock.run(2000);
    player.pause();
    const held = [player.elapsed(), store.now(), values().length];
    await clock.run(3000);
    expect([player.elapsed(), store.now(), values().length]).toEqual(held);
  });

  it("rebuilds the store at the moment a seek lands on, backwards and forwards", async () => {
    await player.load(TEN_SECONDS);
    await player.seek(6200);
    expect([latest(), store.now()]).toEqual([1600, REC_T0 + 6200]);
    await player.seek(2000);
    expect([latest(), store.now()]).toEqual([1200, REC_T0 + 2000]);
    // rpm, speed and the trip distance computed from speed.
    expect(store.readings.size).toBe(3);
    await player.seek(60_000);
    expect(player.elapsed()).toBe(9000);
    await player.seek(-5);
    expect([player.elapsed(), latest()]).toEqual([0, 1000]);
  });

  it("plays again from the start once it has reached the end", async () => {
    await player.load(TEN_SECONDS);
    await player.seek(9000);
    rpm = [];
    player.play();
    await clock.run(1500);
    expect(values()).toEqual([1000, 1100, 1200]);
  });

  it("reads the file as it plays, not ahead of it", async () => {
    files.chunkBytes = drive(1).length;
    await player.load(TEN_SECONDS);
    player.play();
    await clock.run(2000);
    expect(files.reads.length).toBeLessThanOrEqual(4);
  });

  it("gives the link back when the recording cannot be read", async () => {
    expect(await player.load(single("zelk-obd-2.ndjson", REC_T0, 9000))).toBe(false);
    expect([player.name(), failures]).toEqual([null, ["Recording not found: zelk-obd-2.ndjson"]]);
  });

  it("empties the store when it stops", async () => {
    await player.load(TEN_SECONDS);
    player.play();
    await clock.run(500);
    player.stop();
    expect([player.name(), player.playing(), store.readings.size, clock.pending]).toEqual([null, false, 0, 0]);
  });
});
