// The Trends yardstick's page: uPlot alone, built with the options the Trends view gave its chart
// and handed the same calls at their recorded times, over and over (chart-replay.mjs records them
// and bundles this script). The options' functions cannot be recorded; each is one the view's
// chart has, doing what it does without the view behind it.
import uPlot from "uplot";
import { clockText } from "../../ui/trends/trend-model.ts";

const FUNCTIONS = [
  [/^axes\.\d+\.values$/, () => (_, splits) => splits.map(clockText)],
  // A dragged span is handed on as a zoom, and the selection not kept.
  [
    /^hooks\.setSelect\.\d+$/,
    () => (u) => {
      const { left, width } = u.select;
      if (width > 0) u.posToVal(left + width, "x");
      u.setSelect({ left: 0, top: 0, width: 0, height: 0 }, false);
    },
  ],
  // The time under the pointer is handed on.
  [/^hooks\.setCursor\.\d+$/, () => (u) => u.posToVal(u.cursor.left ?? -1, "x")],
];

function revive(value) {
  if (value === null || typeof value !== "object") return value;
  if (typeof value.$fn === "string") {
    const known = FUNCTIONS.find(([path]) => path.test(value.$fn));
    if (!known) throw new Error(`the chart's options hold a function this page does not know: ${value.$fn}`);
    return known[1]();
  }
  if (Array.isArray(value)) return value.map(revive);
  return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, revive(v)]));
}

const { entries, duration } = JSON.parse(document.getElementById("recording").textContent);
const charts = new Map();

function call(chart, [, , name, args]) {
  if (name === "batch") {
    chart.batch(() => {
      for (const inner of args) call(chart, inner);
    });
  } else chart[name](...args);
}

function apply(entry) {
  const [, id, name, args] = entry;
  if (name === "create") {
    if (charts.has(id)) return;
    const box = document.createElement("div");
    box.id = args.container?.id ?? "";
    box.className = args.container?.className ?? "";
    document.body.append(box);
    charts.set(id, new uPlot(revive(args.options), args.data ?? [[]], box));
    return;
  }
  const chart = charts.get(id);
  if (!chart) return;
  call(chart, entry);
  if (name === "destroy") charts.delete(id);
}

let index = 0;
let start = performance.now();
function step() {
  const t = performance.now() - start;
  while (index < entries.length && entries[index][0] <= t) apply(entries[index++]);
  if (index === entries.length) {
    setTimeout(
      () => {
        index = 0;
        start = performance.now();
        step();
      },
      Math.max(0, duration - t),
    );
    return;
  }
  setTimeout(step, Math.max(0, entries[index][0] - (performance.now() - start)));
}
step();
