// What is plotted, as a file: the visible span's samples of the shown series as CSV, one row per
// sample in time order, as a spreadsheet reads them. Readings are named as a recording's CSV
// names them: ECU, PID and the reading's own key.
import type { AppContext } from "../kit/feature";
import { failureText } from "../kit/failure";
import type { ChosenReading, PlotSeries } from "./trend-model";
import type { TimeSpan } from "./trend-zoom";

export const TREND_CSV_HEADER = "time,time_ms,ecu,pid,key,name,unit,value";

// RFC 4180 quoting; text a spreadsheet would run as a formula stays text.
export function csvField(text: string): string {
  const formula = /^[=+\-@\t\r]/.test(text) && !/^-?\d+(\.\d+)?([eE][+-]?\d+)?$/.test(text);
  const field = formula ? `'${text}` : text;
  return formula || /[",\r\n]/.test(field) ? `"${field.replace(/"/g, '""')}"` : field;
}

interface Row {
  readonly t: number;
  readonly text: string;
}

export function trendCsv(
  // Each series with the conversion of its values to the unit it is shown in.
  shown: readonly { reading: ChosenReading; series: PlotSeries | undefined; shown: (v: number) => number }[],
  span: TimeSpan,
): { text: string; rows: number } {
  const rows: Row[] = [];
  for (const { reading, series, shown: convert } of shown) {
    if (!series) continue;
    for (let i = series.firstFrom(span.start); i < series.size; i++) {
      const sample = series.at(i)!;
      if (sample.t > span.end) break;
      const fields = [
        new Date(sample.t).toISOString(),
        String(sample.t),
        reading.ecu,
        reading.pid,
        reading.readingKey,
        reading.name,
        reading.unit,
      ];
      rows.push({ t: sample.t, text: `${fields.map(csvField).join(",")},${convert(sample.v)}` });
    }
  }
  // Stable: samples of one time keep the series' order.
  rows.sort((a, b) => a.t - b.t);
  return { text: [TREND_CSV_HEADER, ...rows.map((r) => r.text)].join("\r\n") + "\r\n", rows: rows.length };
}

export interface TrendFile {
  readonly extension: string;
  readonly text: string;
  readonly encoding: "utf8" | "base64";
  // The notice once saved, before " to <path>".
  readonly done: string;
}

// To a file chosen in the dialog, named by the start of the span shown; a failure is a notice.
export async function saveTrendFile(ctx: AppContext, startMs: number, file: TrendFile): Promise<void> {
  try {
    const stamp = new Date(startMs).toISOString().replace(/[:.]/g, "-");
    const chosen = await ctx.backend.chooseExportFile(
      `zelk-obd-trends-${stamp}.${file.extension}`,
      file.extension === "png" ? "chart" : "trends",
    );
    if (chosen === null) return;
    const { path, token } = chosen;
    await ctx.backend.saveFile(token, file.text, file.encoding);
    ctx.showNotice(`${file.done} to ${path}`);
  } catch (failure) {
    ctx.showNotice(failureText(failure), true);
  }
}
