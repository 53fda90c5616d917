import { describe, expect, it } from "vitest";
import { HISTORY_SPAN_MS, ReadingSeries } from "../../protocol/reading-history";
import { plotColumns, TrendTimeline } from "../../trends/trend-model";

const T0 = 1_700_000_000_000;

function series(samples: [number, number][]): ReadingSeries {
  const s = new ReadingSeries();
  for (const [dt, v] of samples) s.add({ t: T0 + dt, v });
  return s;
}

describe("plot columns", () => {
  it.each([
    [
      "one sample per column",
      [
        [100, 1],
        [200, 2],
        [300, 3],
        [400, 4],
      ],
      [1, 2, 3, 4],
    ],
    [
      "the last of several in a column",
      [
        [10, 1],
        [20, 2],
        [90, 3],
      ],
      [3, null, null, null],
    ],
    [
      "gaps as nulls",
      [
        [150, 1],
        [350, 2],
      ],
      [null, 1, null, 2],
    ],
    [
      "nothing before the window",
      [
        [-50, 9],
        [400, 4],
      ],
      [null, null, null, 4],
    ],
    ["a sample at the window's start in the first column", [[0, 5]], [5, null, null, null]],
    [
      "nothing after the window's end",
      [
        [400, 4],
        [450, 9],
      ],
      [null, null, null, 4],
    ],
  ] as const)("keeps %s", (_, samples, expected) => {
    const columns = plotColumns([series(samples as unknown as [number, number][])], T0 + 400, 400, 4);
    expect(columns.x).toEqual([T0 + 100, T0 + 200, T0 + 300, T0 + 400]);
    expect(columns.ys[0]).toEqual(expected);
    expect([columns.min, columns.max]).toEqual([T0, T0 + 400]);
  });

  it("gives a reading without history an empty column", () => {
    expect(plotColumns([undefined], T0, 400, 2).ys).toEqual([[null, null]]);
  });
});

describe("the shown stretch of time", () => {
  const LATEST = T0 + HISTORY_SPAN_MS;

  it.each([
    ["back half a window", [-1], LATEST - 30_000],
    ["no further back than the history reaches", Array(40).fill(-1), T0 + 60_000],
    ["no further forward than the newest sample", [-1, 1, 1, 1], LATEST],
  ] as const)("scrolls %s", (_, steps, end) => {
    const timeline = new TrendTimeline();
    for (const step of steps) timeline.scroll(step, LATEST);
    expect([timeline.paused, timeline.end(LATEST)]).toEqual([true, end]);
  });

  it("follows the newest sample until paused, then holds", () => {
    const timeline = new TrendTimeline();
    expect(timeline.end(LATEST)).toBe(LATEST);
    timeline.pause(LATEST);
    expect(timeline.end(LATEST + 5000)).toBe(LATEST);
    timeline.follow();
    expect(timeline.end(LATEST + 5000)).toBe(LATEST + 5000);
  });

  it.each([
    ["from the window's end", [-0.25], LATEST - 15_000],
    ["not past the window's end", [0.5], LATEST],
    ["not before the window's start", [-0.75, -0.75], LATEST - 60_000],
  ] as const)("moves the cursor %s", (_, moves, at) => {
    const timeline = new TrendTimeline();
    for (const move of moves) timeline.moveCursor(move, LATEST);
    expect(timeline.cursor).toBe(at);
  });

  // The window is a minute: a step of a quarter is 15 s.
  it.each([
    ["ArrowLeft", true, LATEST - 15_000, LATEST],
    ["ArrowRight", true, LATEST, LATEST],
    ["Home", true, LATEST - 60_000, LATEST],
    ["End", true, LATEST, LATEST],
    ["PageUp", true, null, LATEST - 30_000],
    ["PageDown", true, null, LATEST],
    ["Escape", true, null, LATEST],
    ["a", false, null, LATEST],
  ] as const)("takes %s on the plot", (key, taken, cursor, end) => {
    const timeline = new TrendTimeline();
    expect(timeline.key(key, 0.25, LATEST)).toBe(taken);
    expect([timeline.cursor, timeline.end(LATEST)]).toEqual([cursor, end]);
  });
});
