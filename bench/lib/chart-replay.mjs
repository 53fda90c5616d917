// A recording of what the Trends view hands uPlot, and a bare page that hands the same to uPlot
// alone. Recording: while the view builds its chart, accessors on Object.prototype catch the
// options of a uPlot being built (its `opts.mode` is read first), the chart itself (its first own
// property) and the end of its building (`pub`, set after its methods), where each method the
// view calls is wrapped to note the call, its arguments and its time. The accessors' names are
// none of uPlot's hook names, which it looks up with `in`. Calls uPlot makes itself (hooks, inner
// redraws) are not noted, as the replayed uPlot makes them too. The replay page
// (chart-replay-page.mjs, bundled with uPlot as the program's build is) builds the chart with the
// same options and makes the same calls at their times, over and over, and after its first round
// says how many of its chart's pixels differ from what our chart showed when the recording ended.
import { build } from "esbuild";
import { fileURLToPath } from "node:url";
import { styleElements } from "./page-replay.mjs";

// Runs in the program's page, before the chart is built; `window.__chartRecording()` ends it.
export const RECORD_CHART = `
  const METHODS = ["batch", "setData", "setScale", "setSize", "setCursor", "setSeries", "setSelect"];
  const t0 = performance.now();
  const now = () => Math.round(performance.now() - t0);
  const entries = [];
  const charts = new Map();
  const originals = [];
  let options = null;
  let depth = 0;
  let collector = null;
  const plain = (value, path) => {
    if (typeof value === "function") return { $fn: path };
    if (value === null || typeof value !== "object") return value;
    if (ArrayBuffer.isView(value)) return Array.from(value);
    if (value instanceof Node) return null;
    if (Array.isArray(value)) return value.map((v, i) => plain(v, path + "." + i));
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, plain(v, path ? path + "." + k : k)]));
  };
  const own = (object, name, value) =>
    Object.defineProperty(object, name, { value, writable: true, enumerable: true, configurable: true });
  const wrap = (chart, name, method) =>
    function (...args) {
      if (depth > 0 || !charts.has(chart)) return method.apply(this, args);
      const entry = charts.get(chart);
      if (entry.data === undefined) {
        entry.data = plain(chart.data, "data");
        const box = chart.root.parentElement;
        entry.container = { id: box?.id ?? "", className: box?.className ?? "" };
      }
      const call = [now(), entry.chart, name, name === "batch" ? [] : plain(args, "")];
      (collector ?? entries).push(call);
      depth += 1;
      try {
        if (name !== "batch") return method.apply(this, args);
        const [fn, ...rest] = args;
        return method.call(this, (...inner) => {
          const outer = [collector, depth];
          collector = call[3];
          depth = 0;
          try {
            return fn(...inner);
          } finally {
            [collector, depth] = outer;
          }
        }, ...rest);
      } finally {
        depth -= 1;
      }
    };
  const accessor = (name, get, set) =>
    Object.defineProperty(Object.prototype, name, { get, set, configurable: true });
  accessor("mode", function () { options = this; }, function (value) { own(this, "mode", value); });
  accessor("valToPosH", undefined, function (value) {
    own(this, "valToPosH", value);
    if (options === null) return;
    const entry = { t: now(), chart: charts.size, options: plain(options, ""), data: undefined, container: null };
    charts.set(this, entry);
    entries.push([entry.t, entry.chart, "create", entry]);
    options = null;
  });
  accessor("pub", undefined, function (value) {
    own(this, "pub", value);
    if (!charts.has(this)) return;
    for (const name of METHODS) {
      const method = this[name];
      if (typeof method !== "function") continue;
      originals.push([this, name, method]);
      own(this, name, wrap(this, name, method));
    }
  });
  window.__chartRecording = () => {
    for (const name of ["mode", "valToPosH", "pub"]) delete Object.prototype[name];
    for (const [chart, name, method] of originals) own(chart, name, method);
    const end = now();
    // The chart the view keeps: the last one built and still shown; what came before it is the
    // view settling on its readings.
    const [chart, kept] = [...charts.entries()].filter(([c]) => c.root.isConnected).at(-1) ?? [];
    if (!kept) return JSON.stringify({ entries: [], duration: 0 });
    const from = kept.t;
    const calls = entries.filter((e) => e[1] === kept.chart && e[0] >= from).map(([t, c, name, args]) => [t - from, c, name, args]);
    // What the chart shows now, which the replay's first round is to end with too.
    return JSON.stringify({ entries: calls, duration: end - from, end: chart.ctx.canvas.toDataURL() });
  };`;

const PAGE_SCRIPT = fileURLToPath(new URL("./chart-replay-page.mjs", import.meta.url));

// The replay page for `recording` (what `__chartRecording` returned), with the program's style
// sheets `css` (their files found in `assets`, as `styleElements` does) and root attributes
// `root` ([name, value] pairs).
export async function chartReplayPage(recording, css, root, assets = "") {
  // As the program's bundle is built (scripts/build-ui.mjs).
  const bundle = await build({
    entryPoints: [PAGE_SCRIPT],
    bundle: true,
    minify: true,
    target: "safari16",
    format: "iife",
    write: false,
    logLevel: "warning",
  });
  const script = bundle.outputFiles[0].text.replace(/<\/script/gi, "<\\/script");
  const styles = styleElements(css, assets);
  const attributes = root.map(([name, value]) => ` ${name}="${value.replace(/&/g, "&amp;").replace(/"/g, "&quot;")}"`).join("");
  const data = recording.replace(/</g, "\\u003c");
  return `<!doctype html><html${attributes}><head><meta charset="utf-8">${styles}</head><body>
<script type="application/json" id="recording">${data}</script>
<script>${script}</script></body></html>`;
}

// Runs in the program's page: its style sheets and root attributes, for the replay page.
export const PAGE_LOOK = `
  return {
    css: [...document.styleSheets].map((sheet) => [...sheet.cssRules].map((rule) => rule.cssText).join("\\n")),
    root: [...document.documentElement.attributes].map((a) => [a.name, a.value]),
  };`;
