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

const { entries, duration, end } = JSON.parse(document.getElementById("recording").textContent);
const charts = new Map();

// The pixels of a PNG data URL; both charts are read through the same encoding.
async function pixels(url) {
  const image = new Image();
  image.src = url;
  await image.decode();
  const canvas = document.createElement("canvas");
  canvas.width = image.width;
  canvas.height = image.height;
  const context = canvas.getContext("2d");
  context.drawImage(image, 0, 0);
  return { width: image.width, height: image.height, data: context.getImageData(0, 0, image.width, image.height).data };
}

// A difference of a pixel's channel beyond this is more than edge smoothing.
const FAR = 32;

// Says how many of the chart's pixels differ from what our chart showed when the recording ended.
async function compareWithRecorded() {
  const chart = [...charts.values()].at(-1);
  if (!chart || !end) return;
  // Taken now: the next round starts while the images decode.
  const shown = chart.ctx.canvas.toDataURL();
  const ours = await pixels(end);
  const replayed = await pixels(shown);
  if (ours.data.length !== replayed.data.length) {
    console.log(`replay's chart is ${replayed.width} x ${replayed.height}, ours was ${ours.width} x ${ours.height}`);
    return;
  }
  let differ = 0;
  let far = 0;
  const box = { left: ours.width, top: ours.height, right: -1, bottom: -1 };
  for (let i = 0; i < ours.data.length; i += 4) {
    if (ours.data.slice(i, i + 4).every((v, k) => v === replayed.data[i + k])) continue;
    differ += 1;
    if (ours.data.slice(i, i + 4).some((v, k) => Math.abs(v - replayed.data[i + k]) > FAR)) far += 1;
    const [x, y] = [(i / 4) % ours.width, Math.floor(i / 4 / ours.width)];
    Object.assign(box, {
      left: Math.min(box.left, x),
      top: Math.min(box.top, y),
      right: Math.max(box.right, x),
      bottom: Math.max(box.bottom, y),
    });
  }
  const where = differ ? `, within x ${box.left}–${box.right}, y ${box.top}–${box.bottom}` : "";
  console.log(
    `replay's chart ends with ${differ} of ${ours.width * ours.height} pixels other than ours, ` +
      `${far} by more than ${FAR} of 255${where}`,
  );
}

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
let rounds = 0;
function step() {
  const t = performance.now() - start;
  while (index < entries.length && entries[index][0] <= t) apply(entries[index++]);
  if (index === entries.length) {
    setTimeout(
      () => {
        if (rounds++ === 0) compareWithRecorded();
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
