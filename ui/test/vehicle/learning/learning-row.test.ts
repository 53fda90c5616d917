import { describe, expect, it } from "vitest";
import {
  learnFrom,
  RowTable,
  rowsFromProfile,
  visibleRows,
  type LearningRow,
} from "../../../vehicle/learning/learning-row";
import { ecu, metric, profile } from "../fixtures";
import { obd, session, supported, value } from "./messages";

const brief = (rows: readonly LearningRow[]) =>
  rows.map((r) => [r.ecu.toString(16), r.pid, r.supported, r.responding, r.decoded, r.name]);

describe("rows derived from a profile", () => {
  it("takes PIDs in order of first appearance per ECU: supported, observed, then metric PIDs", () => {
    const rows = rowsFromProfile(
      profile({
        primaryEcu: 0x7e9,
        ecus: [
          ecu({
            id: 0x7e9,
            supported: [13, 1],
            observed: [5, 13],
            metrics: [metric({ pid: 70, key: "ambient", name: "Ambient air", unit: "°C" })],
          }),
          ecu({ id: 0x7e8, supported: [12], observed: [], metrics: [] }),
        ],
      }),
    );
    expect(brief(rows)).toEqual([
      ["7e9", 13, true, true, false, "PID 0D"],
      ["7e9", 1, true, false, false, "PID 01"],
      ["7e9", 5, false, true, false, "PID 05"],
      ["7e9", 70, false, true, true, "Ambient air"],
      ["7e8", 12, true, false, false, "PID 0C"],
    ]);
  });

  it("fills the metric fields from the first metric of the PID", () => {
    const rows = rowsFromProfile(
      profile({
        ecus: [
          ecu({
            supported: [12],
            observed: [12],
            metrics: [
              metric({ pid: 12, samples: 9, observedMin: 700.5, observedMax: 2500 }),
              metric({ pid: 12, key: "other", name: "Second decoder", unit: "x" }),
            ],
          }),
        ],
      }),
    );
    expect(rows).toEqual([
      {
        ecu: 0x7e8,
        pid: 12,
        supported: true,
        responding: true,
        decoded: true,
        name: "Engine speed",
        key: "rpm",
        unit: "rpm",
        samples: 9,
        min: 700.5,
        max: 2500,
      },
    ]);
  });

  it("gives a PID without a metric an empty unit, no samples and no range", () => {
    const [row] = rowsFromProfile(profile({ ecus: [ecu({ supported: [12], observed: [], metrics: [] })] }));
    expect(row).toEqual({
      ecu: 0x7e8,
      pid: 12,
      supported: true,
      responding: false,
      decoded: false,
      name: "PID 0C",
      unit: "",
      samples: 0,
    });
  });
});

describe("learning from a message", () => {
  it("marks advertised PIDs, raw replies and decoded readings on existing or appended rows", () => {
    const table = new RowTable(
      rowsFromProfile(profile({ ecus: [ecu({ supported: [12], observed: [], metrics: [] })] })),
    );
    const changes = [
      supported(0x7e8, 0, 0x00180000), // PIDs 12 and 13
      obd(0x7e8, 12),
      obd(0x7e9, 0x20), // a bitmap page reply is not a data PID
      value(0x7e9, 5, 88),
      value(0x7e9, 5, 91.5),
      value(0x7e9, 5, 90),
      value(0x7e8, 0x40, 1), // a page PID never makes a row
      session("started"),
    ].map((message) => learnFrom(table, message));
    expect(changes).toEqual([true, true, false, true, true, true, false, false]);
    expect(brief(table.rows)).toEqual([
      ["7e8", 12, true, true, false, "PID 0C"],
      ["7e8", 13, true, false, false, "PID 0D"],
      ["7e9", 5, false, true, true, "Coolant temperature"],
    ]);
    expect(table.find(0x7e9, 5)).toMatchObject({ key: "coolant", unit: "°C", samples: 3, min: 88, max: 91.5 });
  });
});

describe("the filter", () => {
  const rows = new RowTable();
  for (const [e, p] of [
    [0x7e9, 0x0c],
    [0x7e8, 0x11],
    [0x7e8, 0x0c],
    [0x7ea, 0x05],
  ] as const)
    rows.row(e, p);
  rows.row(0x7ea, 0x05).name = "Sensor 0C bank";

  const cases: [string, string[]][] = [
    ["", ["7e8:12", "7e8:17", "7e9:12", "7ea:5"]],
    ["7e8", ["7e8:12", "7e8:17"]],
    ["0c", ["7e8:12", "7e9:12", "7ea:5"]],
    ["pid 11", ["7e8:17"]],
    ["zz", []],
  ];
  it.each(cases)("%j shows the rows sorted by ECU then PID", (filter, expected) => {
    expect(visibleRows(rows.rows, filter).map((r) => `${r.ecu.toString(16)}:${r.pid}`)).toEqual(expected);
  });
});
