import { describe, expect, it } from "vitest";
import { ReadingSeries } from "../../protocol/reading-history";
import { plotColumns } from "../../trends/trend-model";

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
