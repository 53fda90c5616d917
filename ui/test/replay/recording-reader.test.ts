import { describe, expect, it } from "vitest";
import { RecordingIndex, RecordingReader } from "../../replay/recording-reader";
import { sampleTime } from "../../replay/sample-lines";
import { drive, FakeRecordings, REC_T0 } from "./fake-recordings";

const NAME = "zelk-obd-1.ndjson";

async function readAll(reader: RecordingReader): Promise<number[]> {
  const times: number[] = [];
  for (let sample = await reader.read(); sample !== null; sample = await reader.read()) times.push(sampleTime(sample)!);
  return times;
}

function folder(text: string, chunkBytes: number): FakeRecordings {
  const files = new FakeRecordings();
  files.add(NAME, text);
  files.chunkBytes = chunkBytes;
  return files;
}

const seconds = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => REC_T0 + (from + i) * 1000);

describe("reading a recording chunk by chunk", () => {
  // Chunk sizes around one line's length, so chunks end inside, at and across lines.
  const line = drive(1).length;
  it.each([1, line - 1, line, line + 1, 3 * line + 7, 1 << 20])(
    "reads every sample once, in order, with chunks of %i bytes",
    async (chunk) => {
      const files = folder(drive(12), chunk);
      expect(await readAll(new RecordingReader(files, NAME, new RecordingIndex(), REC_T0))).toEqual(seconds(0, 12));
    },
  );

  it("counts malformed lines and a cut-off last line once, however often a seek reads them again", async () => {
    const text = `${drive(2)}not json\n[1,2]\n{"timestamp_ms":"x"}\n${drive(3).split("\n").slice(2).join("\n")}{"cut`;
    const files = folder(text, 200);
    const index = new RecordingIndex();
    expect(await readAll(new RecordingReader(files, NAME, index, REC_T0))).toEqual(seconds(0, 3));
    expect(index.skipped).toBe(4);
    await readAll(new RecordingReader(files, NAME, index, REC_T0));
    expect(index.skipped).toBe(4);
  });

  it("starts a seek at an indexed chunk near its target and passes over the samples before it", async () => {
    const files = folder(drive(400), 64 * 1024);
    const index = new RecordingIndex();
    await readAll(new RecordingReader(files, NAME, index, REC_T0));
    const fromStart = files.reads.filter((offset) => offset <= 350 * drive(1).length).length;
    files.reads.length = 0;
    const target = REC_T0 + 350_000 + 200;
    const reader = new RecordingReader(files, NAME, index, target);
    expect(sampleTime(await reader.read())).toBe(REC_T0 + 351_000);
    expect(files.reads[0]).toBeGreaterThan(0);
    expect(files.reads.length).toBeLessThan(fromStart);
  });

  it("seeks back across index steps to the samples of that time", async () => {
    const text = drive(900);
    // Several index steps of 256 KiB.
    expect(text.length).toBeGreaterThan(3 * 256 * 1024);
    const files = folder(text, 64 * 1024);
    const index = new RecordingIndex();
    await readAll(new RecordingReader(files, NAME, index, REC_T0));
    // Forwards, then back across steps, then to the very start.
    for (const second of [890, 700, 450, 200, 120, 10, 0]) {
      const reader = new RecordingReader(files, NAME, index, REC_T0 + second * 1000);
      expect([second, sampleTime(await reader.read())]).toEqual([second, REC_T0 + second * 1000]);
    }
  });

  it("fails rather than reading the same offset for ever", async () => {
    const stuck = {
      readRecording: async () => ({ samples: [], next_offset: 0, size_bytes: 10, skipped: 0, done: false }),
    };
    await expect(new RecordingReader(stuck, NAME, new RecordingIndex(), REC_T0).read()).rejects.toThrow(
      "The recording could not be read past one line.",
    );
  });

  it("passes the backend's refusal on", async () => {
    const files = folder("", 100);
    await expect(new RecordingReader(files, "zelk-obd-2.ndjson", new RecordingIndex(), 0).read()).rejects.toBe(
      "Recording not found: zelk-obd-2.ndjson",
    );
  });
});
